// The hardware profile over stand-in profile scripts (shell scripts with
// the names the library starts) in a temporary share directory whose path
// holds a blank and a ";", and identifier files in a temporary
// configuration directory. No profile server is ever reached.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include "housekeepingtesthelpers.h"
#include "envguard.h"
#include "sockettesthelpers.h"
#include "tempdir.h"
#include "dates/zorvdate.h"
#include "housekeeping/hardwareprofile.h"
#include "system/zorvdirs.h"

namespace
{
// What the stand-in scripts do is set through the environment:
//   ZORV_TEST_PROFILE_LOG     file that gets one line per call
//   ZORV_TEST_PROFILE_NEW     identifier "-p" leaves in hw-uuid when absent
//   ZORV_TEST_PROFILE_PUBLIC  public identifier a sending adds to uuiddb.cfg
//   ZORV_TEST_PROFILE_STATUS  exit status of sending and deleting
const char kSendScript[] = R"SH(#!/bin/sh
dir="$ZORVCONFDIR/HardwareProfile"
echo "send $*" >> "$ZORV_TEST_PROFILE_LOG"
case "$1" in
-p)
    [ -f "$dir/hw-uuid" ] || printf '%s' "$ZORV_TEST_PROFILE_NEW" > "$dir/hw-uuid"
    echo "cpu: test"
    echo "uuid: $(cat "$dir/hw-uuid")"
    ;;
--submitOnly)
    [ "$ZORV_TEST_PROFILE_STATUS" = 0 ] || exit "$ZORV_TEST_PROFILE_STATUS"
    printf '%s = %s\n' "$(cat "$dir/hw-uuid")" "$ZORV_TEST_PROFILE_PUBLIC" >> "$dir/uuiddb.cfg"
    ;;
esac
exit 0
)SH";

const char kDeleteScript[] = R"SH(#!/bin/sh
echo "delete $*" >> "$ZORV_TEST_PROFILE_LOG"
exit "$ZORV_TEST_PROFILE_STATUS"
)SH";

const QStringList kKeys {"HardwareProfileEnabled", "HardwareProfileUUID",
                         "HardwareProfilePublicUUID", "HardwareProfileServer"};

class HardwareProfileTest : public HouseKeepingDBTest
{
  protected:
    static void SetUpTestSuite()
    {
        HouseKeepingDBTest::SetUpTestSuite();
        StartTestConsoleLog(VB_GENERAL);
    }

    void SetUp() override
    {
        HouseKeepingDBTest::SetUp();
        if (!m_ready)
            return;
        m_prefix = m_tmp.FilePath("install dir;x");
        qputenv("ZORVTVDIR", QFile::encodeName(m_prefix));
        qputenv("ZORVCONFDIR", QFile::encodeName(m_tmp.FilePath("conf")));
        qputenv("ZORV_TEST_PROFILE_LOG", QFile::encodeName(m_tmp.FilePath("calls")));
        qputenv("ZORV_TEST_PROFILE_NEW", "new-private-1");
        qputenv("ZORV_TEST_PROFILE_PUBLIC", "public-1");
        qputenv("ZORV_TEST_PROFILE_STATUS", "0");
        InitializeZorvDirs();
        WriteScript("hardwareprofile/sendProfile.py", kSendScript);
        WriteScript("hardwareprofile/deleteProfile.py", kDeleteScript);
        QDir().mkpath(ProfileDir());
        ClearSettings();
    }

    void TearDown() override
    {
        if (m_ready)
            ClearSettings();
        HouseKeepingDBTest::TearDown();
    }

    void WriteScript(const QString &name, const char *text)
    {
        const QString path = m_prefix + "/share/zorvtv/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    static void ClearSettings(void)
    {
        for (const QString &key : kKeys)
            Exec(QString("DELETE FROM settings WHERE value = '%1'").arg(key));
        gCoreContext->ClearSettingsCache();
    }

    // The rows of a setting as "host=data" ("NULL=data" for the global
    // row), sorted.
    static QStringList SettingRows(const QString &key)
    {
        QStringList rows;
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT hostname, data FROM settings WHERE value = :KEY");
        query.bindValue(":KEY", key);
        if (!query.exec())
            return {"query failed"};
        while (query.next())
        {
            rows << (query.value(0).isNull() ? QString("NULL")
                                             : query.value(0).toString()) +
                        "=" + query.value(1).toString();
        }
        rows.sort();
        return rows;
    }

    QString ProfileDir(void) const { return m_tmp.FilePath("conf/HardwareProfile"); }

    void WriteProfileFile(const QString &name, const QByteArray &data)
    {
        m_tmp.WriteFile("conf/HardwareProfile/" + name, data);
    }

    QByteArray ProfileFile(const QString &name) const
    {
        QFile f(ProfileDir() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }

    QStringList Calls(void) const
    {
        QFile f(m_tmp.FilePath("calls"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Destroyed last, after the guards have put the variables back.
    struct DirsReset
    {
        ~DirsReset() { InitializeZorvDirs(); }
    } m_dirsReset;
    EnvGuard m_envPrefix {"ZORVTVDIR"};
    EnvGuard m_envConf {"ZORVCONFDIR"};
    EnvGuard m_envLog {"ZORV_TEST_PROFILE_LOG"};
    EnvGuard m_envNew {"ZORV_TEST_PROFILE_NEW"};
    EnvGuard m_envPublic {"ZORV_TEST_PROFILE_PUBLIC"};
    EnvGuard m_envStatus {"ZORV_TEST_PROFILE_STATUS"};
    TempDir  m_tmp;
    QString  m_prefix;
};
}

TEST_F(HardwareProfileTest, GenerateUUIDsReconcilesSettingAndFile)
{
    struct Case
    {
        const char *name;
        QString     setting;        // "HardwareProfileUUID"
        QByteArray  file;           // hw-uuid, null for none
        QString     expected;       // private identifier afterwards
        QByteArray  fileAfter;
        int         scriptRuns;
    };
    const Case cases[] = {
        {"neither: the script makes one", "", QByteArray(), "new-private-1",
         "new-private-1", 1},
        {"setting only: written to the file", "set-private", QByteArray(),
         "set-private", "set-private", 0},
        {"file only: taken from it", "", "file-private\n", "file-private",
         "file-private\n", 0},
        {"both: the setting wins", "set-private", "file-private", "set-private",
         "file-private", 0},
    };
    for (const Case &c : cases)
    {
        QDir(ProfileDir()).removeRecursively();
        QFile::remove(m_tmp.FilePath("calls"));
        if (!c.file.isNull())
            WriteProfileFile("hw-uuid", c.file);
        gCoreContext->SaveSetting("HardwareProfileUUID", c.setting);

        HardwareProfile profile;
        QByteArray log = LoggedDuring([&] { profile.GenerateUUIDs(); });
        EXPECT_EQ(profile.GetPrivateUUID(), c.expected) << c.name;
        EXPECT_EQ(ProfileFile("hw-uuid"), c.fileAfter) << c.name;
        EXPECT_EQ(Calls().size(), c.scriptRuns) << c.name;
        EXPECT_FALSE(log.contains(c.expected.toUtf8())) << c.name << log.constData();
        // Nothing goes to the settings here.
        EXPECT_EQ(SettingRows("HardwareProfileUUID"),
                  QStringList{Host() + "=" + c.setting}) << c.name;
    }
}

TEST_F(HardwareProfileTest, PublicIdentifierAndProfileAddress)
{
    WriteProfileFile("hw-uuid", "priv-9");
    WriteProfileFile("uuiddb.cfg", "other-1 = not-ours\n"
                                   "priv-9 = first-public\n"
                                   "priv-9=  second-public  \n"
                                   "other-2 = also-not-ours\n");
    gCoreContext->SaveSetting("HardwareProfileServer", "https://profiles.example.net/");

    HardwareProfile profile;
    profile.GenerateUUIDs();
    EXPECT_EQ(profile.GetPublicUUIDFromFile(), "second-public");
    EXPECT_EQ(profile.GetPublicUUID(), "second-public");
    EXPECT_FALSE(profile.NeedsUpdate());

    // Address and password need the identifier in the settings.
    WriteProfileFile("token-profiles.example.net", "s3cret\nmore\n");
    EXPECT_EQ(profile.GetProfileURL(), QString());
    EXPECT_EQ(profile.GetAdminPasswordFromFile(), QString());
    gCoreContext->SaveSetting("HardwareProfileUUID", "priv-9");
    EXPECT_EQ(profile.GetProfileURL(),
              "https://profiles.example.net/client/show/?uuid=second-public");
    EXPECT_EQ(profile.GetAdminPasswordFromFile(), "s3cret");

    // Enabling needs a private identifier; disabling always writes "0".
    gCoreContext->SaveSetting("HardwareProfileUUID", "");
    HardwareProfile empty;
    empty.Enable();
    EXPECT_EQ(SettingRows("HardwareProfileEnabled"), QStringList());
    empty.Disable();
    EXPECT_EQ(SettingRows("HardwareProfileEnabled"), QStringList{"NULL=0"});
    EXPECT_FALSE(empty.SubmitProfile());
    EXPECT_FALSE(empty.DeleteProfile());
    EXPECT_EQ(Calls(), QStringList());
    profile.Enable();
    EXPECT_EQ(SettingRows("HardwareProfileEnabled"), QStringList{"NULL=1"});

    // The private identifier is written without a line end.
    EXPECT_TRUE(profile.WritePrivateUUIDToFile("written"));
    EXPECT_EQ(ProfileFile("hw-uuid"), "written");
}

TEST_F(HardwareProfileTest, NeedsUpdateAfterAMonth)
{
    gCoreContext->SaveSettingOnHost("HardwareProfileEnabled", "1", QString());
    gCoreContext->SaveSetting("HardwareProfileUUID", "priv-1");
    struct Case { int daysAgo; bool needs; };
    for (const Case &c : {Case{40, true}, Case{10, false}})
    {
        ASSERT_TRUE(Exec("DELETE FROM housekeeping"));
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("INSERT INTO housekeeping (tag, hostname, lastrun) "
                      "VALUES ('HardwareProfiler', :HOST, :TIME)");
        query.bindValue(":HOST", Host());
        query.bindValue(":TIME", ZorvDate::current().addDays(-c.daysAgo));
        ASSERT_TRUE(query.exec());

        HardwareProfile profile;
        EXPECT_TRUE(profile.GetLastUpdate().isValid());
        EXPECT_EQ(profile.NeedsUpdate(), c.needs) << c.daysAgo;
    }
}

TEST_F(HardwareProfileTest, SubmitRecordsOneRowAndMasksTheIdentifier)
{
    // A row left by an earlier sending is updated, not inserted again.
    ASSERT_TRUE(Exec(QString("INSERT INTO housekeeping (tag, hostname, lastrun) "
                             "VALUES ('HardwareProfiler', '%1', "
                             "'2020-01-01 00:00:00')").arg(Host())));

    HardwareProfile profile;
    profile.GenerateUUIDs();
    ASSERT_EQ(profile.GetPrivateUUID(), "new-private-1");

    bool ok = false;
    QByteArray log = LoggedDuring([&] { ok = profile.SubmitProfile(true); });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(log.contains("Submitting the following hardware profile:  ")) << log.constData();
    EXPECT_TRUE(log.contains("uuid: [hidden]")) << log.constData();
    EXPECT_FALSE(log.contains("new-private-1")) << log.constData();
    EXPECT_FALSE(log.contains("DB Error")) << log.constData();

    EXPECT_EQ(SettingRows("HardwareProfileEnabled"), QStringList{"NULL=1"});
    EXPECT_EQ(SettingRows("HardwareProfileUUID"), QStringList{Host() + "=new-private-1"});
    EXPECT_EQ(SettingRows("HardwareProfilePublicUUID"), QStringList{Host() + "=public-1"});
    EXPECT_EQ(profile.GetPublicUUID(), "public-1");

    const QDateTime beforeSecond = ZorvDate::current(true);
    ASSERT_TRUE(profile.SubmitProfile(true));
    QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 1) << rows.join("\n").toStdString();
    EXPECT_TRUE(rows[0].startsWith("HardwareProfiler|" + Host() + "|"));
    auto *task = new HardwareProfileTask();
    EXPECT_GE(task->QueryLastRun(), beforeSecond);
    task->DecrRef();
    EXPECT_EQ(TakeRunningMessages().size(), 2);
    EXPECT_EQ(Calls(), (QStringList{"send -p", "send --submitOnly -a",
                                    "send --submitOnly -a"}));
}

TEST_F(HardwareProfileTest, FailingScriptsChangeNothing)
{
    WriteProfileFile("hw-uuid", "priv-2");
    HardwareProfile profile;
    profile.GenerateUUIDs();
    qputenv("ZORV_TEST_PROFILE_STATUS", "1");

    EXPECT_FALSE(profile.SubmitProfile(true));
    EXPECT_EQ(SettingRows("HardwareProfileEnabled"), QStringList());
    EXPECT_EQ(SettingRows("HardwareProfileUUID"), QStringList());
    EXPECT_EQ(Rows(), QStringList());

    gCoreContext->SaveSetting("HardwareProfileUUID", "priv-2");
    gCoreContext->SaveSettingOnHost("HardwareProfileEnabled", "1", QString());
    EXPECT_FALSE(profile.DeleteProfile());
    EXPECT_EQ(SettingRows("HardwareProfileUUID"), QStringList{Host() + "=priv-2"});
    EXPECT_EQ(SettingRows("HardwareProfileEnabled"), QStringList{"NULL=1"});

    // Deleted: both identifiers forgotten, sending off, files kept.
    qputenv("ZORV_TEST_PROFILE_STATUS", "0");
    QByteArray log;
    bool ok = false;
    log = LoggedDuring([&] { ok = profile.DeleteProfile(); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log.contains("Deleting the following hardware profile: [hidden]"))
        << log.constData();
    EXPECT_FALSE(log.contains("priv-2")) << log.constData();
    EXPECT_EQ(SettingRows("HardwareProfileUUID"), QStringList{Host() + "="});
    EXPECT_EQ(SettingRows("HardwareProfilePublicUUID"), QStringList{Host() + "="});
    EXPECT_EQ(SettingRows("HardwareProfileEnabled"), QStringList{"NULL=0"});
    EXPECT_EQ(ProfileFile("hw-uuid"), "priv-2");
}

TEST_F(HardwareProfileTest, SwitchedOffTaskSendsNothing)
{
    gCoreContext->SaveSetting("HardwareProfileUUID", "priv-3");
    gCoreContext->SaveSettingOnHost("HardwareProfileEnabled", "0", QString());
    WriteProfileFile("hw-uuid", "priv-3");

    auto *task = new HardwareProfileTask();
    EXPECT_FALSE(task->DoCheckRun(ZorvDate::current().addYears(1)));

    // The start-up run still comes (it is queued whatever the setting),
    // but sends nothing and leaves sending off.
    auto *hk = new HouseKeeper();
    hk->RegisterTask(task);
    QByteArray log = LoggedDuring([&] {
        hk->Start();
        WaitFor([&] {
            for (const QString &m : m_messages.Messages())
                if (m.startsWith("HOUSE_KEEPER_RUNNING " + Host() + " HardwareProfiler "))
                    return true;
            return false;
        });
        // Waits for the worker, which finishes the run first.
        delete hk;
    });
    EXPECT_TRUE(log.contains("HouseKeeperTask 'HardwareProfiler' Finished "
                             "Successfully.")) << log.constData();
    EXPECT_FALSE(log.contains("priv-3")) << log.constData();
    EXPECT_EQ(Calls(), QStringList());
    EXPECT_EQ(SettingRows("HardwareProfileEnabled"), QStringList{"NULL=0"});
    EXPECT_EQ(Rows().size(), 1);
}
