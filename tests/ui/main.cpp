// gtest main of the UI tests: widgets and the main window need a
// QApplication, here on the offscreen platform so no display is needed.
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
    logStop();
    return result;
}
