// gtest main of the suites that draw with a real GL context: a QApplication
// on the X display that scripts/test.sh starts (ZORV_TEST_DISPLAY), with
// Mesa's software rasteriser, so that results do not depend on a graphics
// card. Without that display the suite runs on the offscreen platform and
// its display tests skip (see displaytest.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "logger/logcontrol.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    QByteArray display = qgetenv("ZORV_TEST_DISPLAY");
    if (!display.isEmpty())
    {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        qputenv("GALLIUM_DRIVER", "llvmpipe");
    }
    else
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("zorvtests");
    int result = RUN_ALL_TESTS();
    logStop();
    return result;
}
