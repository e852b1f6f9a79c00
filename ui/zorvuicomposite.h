#ifndef ZORVUICOMPOSITE_H
#define ZORVUICOMPOSITE_H

#include <QHash>
#include <QString>

#include "zorvuitype.h"

using InfoMap = QHash<QString, QString>;

// A widget that hands a map of named texts down to the text widgets
// beneath it, so code fills a whole screen or button in one call.
class ZUI_PUBLIC ZorvUIComposite : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIComposite(QObject *parent, const QString &name);

    virtual void SetTextFromMap(const InfoMap &infoMap);
    virtual void ResetMap(const InfoMap &infoMap);
};

#endif // ZORVUICOMPOSITE_H
