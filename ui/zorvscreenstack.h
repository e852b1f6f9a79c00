#ifndef ZORVSCREENSTACK_H
#define ZORVSCREENSTACK_H

#include <QObject>
#include <QString>
#include <QVector>

#include "zorvuiexp.h"

class ZorvMainWindow;
class ZorvPainter;
class ZorvScreenType;

// A named stack of screens inside the main window. It decides which of its
// screens are drawn and in which order, gives keys to the top screen, fades
// screens in and out when the painter can, deletes popped screens once
// they have faded, and runs the top screen's Init shortly after it is on
// top and loaded. The stack owns its screens.
class ZUI_PUBLIC ZorvScreenStack : public QObject
{
    Q_OBJECT

  public:
    ZorvScreenStack(ZorvMainWindow *parent, const QString &name,
                    bool mainstack = false);
    ~ZorvScreenStack() override;

    virtual void AddScreen(ZorvScreenType *screen, bool allowFade = true);
    virtual void PopScreen(ZorvScreenType *screen = nullptr,
                           bool allowFade = true, bool deleteScreen = true);
    virtual ZorvScreenType *GetTopScreen(void) const;
    virtual void RecalculateDrawOrder(void);

    int TotalScreens(void) const { return m_children.size(); }
    void GetDrawOrder(QVector<ZorvScreenType *> &screens);
    void GetScreenList(QVector<ZorvScreenType *> &screens);

    // Once per frame, after the screens were pulsed.
    void ScheduleInitIfNeeded(void);
    void AllowReInit(void) { m_doInit = true; }

    void EnableEffects(void);
    void DisableEffects(void) { m_doTransitions = false; }

    QString GetLocation(bool fullPath) const;
    static ZorvPainter *GetPainter(void);

  public slots:
    void doInit(void);

  signals:
    void topScreenChanged(ZorvScreenType *screen);

  private:
    void DoNewFadeTransition(void);
    void CheckNewFadeTransition(void);
    void CheckDeletes(bool force = false);
    ZorvMainWindow *Window(void) const;

    QVector<ZorvScreenType *> m_children;
    QVector<ZorvScreenType *> m_drawOrder;

    ZorvScreenType *m_topScreen {nullptr};

    bool m_doTransitions {false};
    bool m_doInit {false};
    bool m_initTimerStarted {false};
    bool m_inNewTransition {false};
    ZorvScreenType *m_newTop {nullptr};

    QVector<ZorvScreenType *> m_toDelete;
};

#endif // ZORVSCREENSTACK_H
