#include "screensaver.h"

const QEvent::Type ScreenSaverEvent::kEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());

ScreenSaverControl *GetScreenSaverControl(void)
{
    static ScreenSaverControl *s_control = new ScreenSaverNull();
    return s_control;
}
