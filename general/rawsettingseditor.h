#ifndef RAWSETTINGSEDITOR_H
#define RAWSETTINGSEDITOR_H

#include <QMap>
#include <QObject>
#include <QString>

#include "zorvexp.h"

class ZorvScreenStack;

// A screen that edits a fixed set of settings of this host by key. Until
// the screen classes exist it holds only what presets fill in: the title
// and the keys with their labels.
class ZORV_PUBLIC RawSettingsEditor : public QObject
{
    Q_OBJECT

  public:
    RawSettingsEditor(ZorvScreenStack *parent, const char *name = nullptr);
    ~RawSettingsEditor() override;

    ZorvScreenStack *GetScreenStack(void) const { return m_screenStack; }
    const QString &GetTitle(void) const { return m_screenTitle; }
    // Sorted by key, the order in which the list shows them.
    const QMap<QString, QString> &GetSettingLabels(void) const
    {
        return m_settingLabels;
    }

  protected:
    QString                m_screenTitle;
    QMap<QString, QString> m_settingLabels;

  private:
    ZorvScreenStack       *m_screenStack {nullptr};
};

#endif // RAWSETTINGSEDITOR_H
