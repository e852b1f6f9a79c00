#ifndef ZORVSCREENSTACK_H
#define ZORVSCREENSTACK_H

#include <QObject>
#include <QString>
#include <QVector>

#include "zorvuiexp.h"

class ZorvMainWindow;
class ZorvUIType;

// A named stack of screens, drawn bottom first. For now it holds root
// widgets in the order they were added and nothing more: screens with
// their fades, deletion and initialisation come with the screen classes.
class ZUI_PUBLIC ZorvScreenStack : public QObject
{
    Q_OBJECT

  public:
    ZorvScreenStack(ZorvMainWindow *parent, const QString &name,
                    bool mainstack = false);

    virtual void AddScreen(ZorvUIType *screen, bool allowFade = true);
    int TotalScreens(void) const { return m_children.size(); }
    void GetDrawOrder(QVector<ZorvUIType *> &screens);
    void ScheduleInitIfNeeded(void);

  private:
    QVector<ZorvUIType *> m_children;
};

#endif // ZORVSCREENSTACK_H
