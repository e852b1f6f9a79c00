// gtest main shared by every test executable: a QCoreApplication exists for
// the whole run so that event loops, timers and threads behave as in a host
// program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zorvtests");
    int result = RUN_ALL_TESTS();
    // A test may have started the logger; it must be gone before the
    // process-wide logging state is destroyed at exit.
    logStop();
    return result;
}
