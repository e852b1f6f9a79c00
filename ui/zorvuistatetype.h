#ifndef ZORVUISTATETYPE_H
#define ZORVUISTATETYPE_H

#include "zorvuicomposite.h"

// A widget that shows one of several named states; the states arrive with the themed widgets.
class ZUI_PUBLIC ZorvUIStateType : public ZorvUIComposite
{
    Q_OBJECT

  public:
    ZorvUIStateType(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUISTATETYPE_H
