#ifndef ZORVSCREENSAVER_H
#define ZORVSCREENSAVER_H

#include <QEvent>

#include "zorvuiexp.h"

// Keeps the desktop's screensaver out of the way while the UI plays.
class ZUI_PUBLIC ScreenSaverControl
{
  public:
    ScreenSaverControl() = default;
    virtual ~ScreenSaverControl() = default;
    ScreenSaverControl(const ScreenSaverControl &) = delete;
    ScreenSaverControl &operator=(const ScreenSaverControl &) = delete;

    virtual void Disable(void) = 0;
    virtual void Restore(void) = 0;
    virtual void Reset(void) = 0;
    virtual bool Asleep(void) = 0;
};

// This platform has no screensaver to talk to.
class ZUI_PUBLIC ScreenSaverNull : public ScreenSaverControl
{
  public:
    void Disable(void) override {}
    void Restore(void) override {}
    void Reset(void) override {}
    bool Asleep(void) override { return false; }
};

// The process's controller, made on first use and kept for good.
ZUI_PUBLIC ScreenSaverControl *GetScreenSaverControl(void);

// Asks the main window to act on the screensaver on the UI thread.
class ZUI_PUBLIC ScreenSaverEvent : public QEvent
{
  public:
    enum ScreenSaverEventKind
    {
        ssetDisable = 0,
        ssetRestore = 1,
        ssetReset = 2,
    };

    explicit ScreenSaverEvent(ScreenSaverEventKind kind)
        : QEvent(kEventType), m_kind(kind) {}

    ScreenSaverEventKind GetKind(void) const { return m_kind; }

    static const Type kEventType;

  private:
    ScreenSaverEventKind m_kind;
};

#endif // ZORVSCREENSAVER_H
