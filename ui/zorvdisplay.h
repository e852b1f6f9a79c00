#ifndef ZORVDISPLAY_H
#define ZORVDISPLAY_H

#include <QRect>
#include <QSize>
#include <QVector>

#include "zorvuiexp.h"

// The screens of the desktop as the UI sees them. The default source asks
// Qt; a program (or a test) may put another in its place.
class ZUI_PUBLIC ZorvScreenSource
{
  public:
    virtual ~ZorvScreenSource() = default;

    virtual int Count(void) const = 0;
    virtual int Primary(void) const = 0;
    virtual QRect Geometry(int screen) const = 0;
    virtual QRect AvailableGeometry(int screen) const = 0;
    // The whole desktop, every screen together.
    virtual QRect Desktop(void) const = 0;
    // Millimetres; empty when the screen does not say.
    virtual QSize PhysicalSize(int /*screen*/) const { return {}; }
    // Hertz; 0 when unknown.
    virtual double RefreshRate(int /*screen*/) const { return 0.0; }
};

// What the primary screen reports of itself.
struct ZUI_PUBLIC DisplayInfo
{
    QSize  size;  // physical, millimetres; empty when unknown
    QSize  res;   // pixels
    double rate {0.0};
};

class ZUI_PUBLIC ZorvDisplay
{
  public:
    static int GetNumberXineramaScreens(void);
    // The rate a video would want is not used: modes are never switched.
    static DisplayInfo GetDisplayInfo(int video_rate = 0);

    static ZorvScreenSource *Screens(void);
    // Null restores the source that asks Qt; the caller keeps ownership.
    static void SetScreens(ZorvScreenSource *source);
};

#endif // ZORVDISPLAY_H
