#ifndef BENCHDISPLAY_H
#define BENCHDISPLAY_H

#include <cstdio>

#include <QByteArray>
#include <QtGlobal>

// The display a GL benchmark draws on: ZORV_TEST_DISPLAY (what the test
// script's Xvfb sets) or else DISPLAY, made the one Qt's xcb platform
// opens. Empty, with the reason printed, when there is none. Call it
// before the QApplication is made.
inline QByteArray UseBenchDisplay(const char *program)
{
    QByteArray display = qgetenv("ZORV_TEST_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    if (display.isEmpty())
    {
        fprintf(stderr, "%s: needs a display with GL; set "
                        "ZORV_TEST_DISPLAY or DISPLAY (Xvfb will do)\n", program);
        return display;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return display;
}

#endif // BENCHDISPLAY_H
