// gtest main of the test programs that need widgets: a QApplication on the
// offscreen platform, so no display server is needed. A program that needs
// more set-up registers a ::testing::Environment of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "logger/logcontrol.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("zorvtests");
    int result = RUN_ALL_TESTS();
    // A test may have started the logger; it must be gone before the
    // process-wide logging state is destroyed at exit.
    logStop();
    return result;
}
