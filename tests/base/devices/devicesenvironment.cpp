// Set-up of the device tests around the shared widget main: an install
// prefix of the tests' own, where the LCD server program may be put, and
// settings from session overrides only.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "database/zorvdb.h"
#include "devicetesthelpers.h"
#include "system/zorvdirs.h"
#include "system/zorvsystemlegacy.h"

namespace
{
QString s_prefix;

class DevicesEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        m_prefix = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + "/zorvtest-prefix-XXXXXX");
        ASSERT_TRUE(m_prefix->isValid());
        s_prefix = m_prefix->path();
        QDir().mkpath(s_prefix + "/bin");
        qputenv("ZORVTVDIR", QFile::encodeName(s_prefix));

        InitializeZorvDirs();
        GetZorvDB()->IgnoreDatabase(true);
    }

    void TearDown() override
    {
        ShutdownZorvSystemLegacy();
        m_prefix.reset();
    }

  private:
    std::unique_ptr<QTemporaryDir> m_prefix;
};

// gtest owns the environment once it is registered.
::testing::Environment *const s_environment =
    ::testing::AddGlobalTestEnvironment(new DevicesEnvironment);
} // namespace

QString TestInstallPrefix(void)
{
    return s_prefix;
}
