// gtest main of the device tests: a QApplication on the offscreen platform,
// since the LCD client posts its keys to the active window, and an install
// prefix of the tests' own, where the LCD server program may be put.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "devicetesthelpers.h"
#include "database/zorvdb.h"
#include "system/zorvdirs.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"
#include "system/zorvsystemlegacy.h"

namespace
{
QString s_prefix;
}

QString TestInstallPrefix(void)
{
    return s_prefix;
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir prefix(QDir::tempPath() + "/zorvtest-prefix-XXXXXX");
    if (!prefix.isValid())
        return 1;
    s_prefix = prefix.path();
    QDir().mkpath(s_prefix + "/bin");
    qputenv("ZORVTVDIR", QFile::encodeName(s_prefix));

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("zorvtests");

    InitializeZorvDirs();
    // Settings come from session overrides only.
    GetZorvDB()->IgnoreDatabase(true);

    int result = RUN_ALL_TESTS();

    ShutdownZorvSystemLegacy();
    logStop();
    return result;
}
