// Single steps of the old chain on made-up databases at their start
// version: key bindings, programme ids, the group password, Ceton device
// names, backend addresses, live-TV order, the deleted-recording age and
// the default template rule.

#include <gtest/gtest.h>

#include "dbcheckold.h"
#include "oldschemautil.h"
#include "storage/storagegroup.h"
#include "storagegroupurl.h"

using namespace oldschema;

namespace
{
class OldStepTest : public OldSchemaTestBase
{
  protected:
    void SetUp(void) override
    {
        OldSchemaTestBase::SetUp();
        if (!Available())
            return;
        // Steps read settings by name; rows a test writes must be seen.
        gCoreContext->ActivateSettingsCache(false);
    }
    void TearDown(void) override
    {
        if (Available())
            gCoreContext->ActivateSettingsCache(true);
        OldSchemaTestBase::TearDown();
    }

    // A made-up database at version; dbver holds it.
    void Make(int version)
    {
        ASSERT_EQ(MakeOldTVDatabase(version), QString());
        m_dbver = QString::number(version);
    }

    static QString StoredVersion(void)
    {
        return Value("SELECT data FROM settings WHERE value = 'DBSchemaVer' "
                     "AND hostname IS NULL");
    }

    static void Setting(const QString &name, const QString &data,
                        const QString &host = QString())
    {
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO settings (value, data, hostname) "
                  "VALUES (:NAME, :DATA, :HOST)");
        q.bindValue(":NAME", name);
        q.bindValue(":DATA", data);
        q.bindValue(":HOST", host.isEmpty() ? QVariant(QVariant::String)
                                            : QVariant(host));
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    static void Binding(const QString &host, const QString &context,
                        const QString &action, const QString &keys)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("REPLACE INTO keybindings (context, action, description, "
                  "keylist, hostname) VALUES (:CONTEXT, :ACTION, '', :KEYS, "
                  ":HOST)");
        q.bindValue(":CONTEXT", context);
        q.bindValue(":ACTION", action);
        q.bindValue(":KEYS", keys);
        q.bindValue(":HOST", host);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    static QString Keys(const QString &host, const QString &context,
                        const QString &action)
    {
        return Value(QString("SELECT keylist FROM keybindings "
                             "WHERE hostname = '%1' AND context = '%2' "
                             "AND action = '%3'")
                         .arg(host, context, action));
    }

    QString m_dbver;
};

// ---------------------------------------------------------------------
// Bookmark times

TEST_F(OldStepTest, BookmarkTimeIsOneSecondAfterTheLastChange)
{
    Make(1246);
    // At :59 seconds adding 1 to the number form of the time would make
    // no valid time at all.
    ASSERT_TRUE(Exec("INSERT INTO recorded (chanid, starttime, bookmark, "
                     "lastmodified) VALUES "
                     "(1, '2012-01-01 10:00:00', 1, '2012-01-01 10:00:59'), "
                     "(1, '2012-01-01 11:00:00', 1, '2012-01-01 11:30:00'), "
                     "(1, '2012-01-01 12:00:00', 0, '2012-01-01 12:30:00')"));
    ASSERT_TRUE(RunOldStepsUntil(1247, m_dbver));
    EXPECT_EQ(Rows("SELECT CAST(bookmarkupdate AS CHAR) FROM recorded "
                   "ORDER BY starttime"),
              (QStringList{"2012-01-01 10:01:00", "2012-01-01 11:30:01",
                           "2012-01-01 12:30:00"}));
}

// ---------------------------------------------------------------------
// Key bindings

TEST_F(OldStepTest, StickyKeysMoveTheSeekKeysAndLeaveChangedBindings)
{
    Make(1249);
    const char *const kPlayback = "TV Playback";
    // Host a: sticky keys on, defaults. Host b: on, but changed by the
    // user. Host c: off.
    for (const char *host : {"a", "c"})
    {
        Binding(host, kPlayback, "SEEKFFWD", "Right");
        Binding(host, kPlayback, "SEEKRWND", "Left");
        Binding(host, kPlayback, "FFWDSTICKY", ">,.");
        Binding(host, kPlayback, "RWNDSTICKY", ",,<");
    }
    Binding("b", kPlayback, "SEEKFFWD", "Right,F");
    Binding("b", kPlayback, "SEEKRWND", "Q");
    Binding("b", kPlayback, "FFWDSTICKY", ">");
    Binding("b", kPlayback, "RWNDSTICKY", ",,<,Left");
    Setting("StickyKeys", "1", "a");
    Setting("StickyKeys", "1", "b");
    Setting("StickyKeys", "0", "c");

    ASSERT_TRUE(RunOldStepsUntil(1250, m_dbver));
    // Between the two steps the sticky actions carry the arrow keys.
    EXPECT_EQ(Keys("a", kPlayback, "FFWDSTICKY"), ">,.,Right");
    EXPECT_EQ(Keys("a", kPlayback, "RWNDSTICKY"), ",,<,Left");

    ASSERT_TRUE(RunOldStepsUntil(1253, m_dbver));
    EXPECT_EQ(StoredVersion(), "1253");

    struct Expect { const char *host, *action, *keys; };
    const Expect kExpected[] = {
        {"a", "SEEKFFWD", ""},       {"a", "SEEKRWND", ""},
        {"a", "FFWDSTICKY", ">,."},  {"a", "RWNDSTICKY", ",,<"},
        {"b", "SEEKFFWD", "Right,F"}, {"b", "SEEKRWND", "Q"},
        {"b", "FFWDSTICKY", ">"},
        // Left as the user had it, even though it looks like the value
        // the first step writes.
        {"b", "RWNDSTICKY", ",,<"},
        {"c", "SEEKFFWD", "Right"},  {"c", "SEEKRWND", "Left"},
        {"c", "FFWDSTICKY", ">,."},  {"c", "RWNDSTICKY", ",,<"},
    };
    for (const auto &e : kExpected)
    {
        SCOPED_TRACE(std::string(e.host) + " " + e.action);
        EXPECT_EQ(Keys(e.host, kPlayback, e.action), e.keys);
    }
}

TEST_F(OldStepTest, GuideDigitKeysGoOnEveryHostOnceOneHostJumpsToChannels)
{
    struct Case
    {
        const char *name;
        const char *jumpA;
        const char *jumpB;
        bool        removed;
    };
    const Case kCases[] = {
        {"on for one host", "0", "1", true},
        {"off everywhere", "0", "0", false},
        {"no setting", nullptr, nullptr, false},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.name);
        Make(1259);
        if (c.jumpA)
            Setting("EPGEnableJumpToChannel", c.jumpA, "a");
        if (c.jumpB)
            Setting("EPGEnableJumpToChannel", c.jumpB, "b");
        Binding("a", "TV Frontend", "DAYLEFT", "Left,4,Home,12");
        Binding("b", "TV Playback", "DAYRIGHT", "Right,,6");
        Binding("c", "TV Frontend", "TOGGLEEPGORDER", "0,,Z");
        Binding("a", "TV Frontend", "CHANNELUP", "Up,4");
        Binding("a", "Global", "DAYLEFT", "Left,4");
        Binding("a", "TV Frontend", "PAGEUP", "PgUp");
        Binding("a", "TV Frontend", "PAGEDOWN", "PgDown");
        Binding("a", "TV Playback", "PAGEUP", "PgUp");

        ASSERT_TRUE(RunOldStepsUntil(1260, m_dbver));
        EXPECT_EQ(StoredVersion(), "1260");

        EXPECT_EQ(Keys("a", "TV Frontend", "DAYLEFT"),
                  c.removed ? "Left,Home" : "Left,4,Home,12");
        // The empty piece between two commas stays.
        EXPECT_EQ(Keys("b", "TV Playback", "DAYRIGHT"),
                  c.removed ? "Right," : "Right,,6");
        EXPECT_EQ(Keys("c", "TV Frontend", "TOGGLEEPGORDER"),
                  c.removed ? ",Z" : "0,,Z");
        // Other actions and contexts keep their digits.
        EXPECT_EQ(Keys("a", "TV Frontend", "CHANNELUP"), "Up,4");
        EXPECT_EQ(Keys("a", "Global", "DAYLEFT"), "Left,4");
        // The page keys of the guide go in every case.
        EXPECT_EQ(Rows("SELECT context FROM keybindings "
                       "WHERE action IN ('PAGEUP', 'PAGEDOWN')"),
                  QStringList{"TV Playback"});
    }
}

TEST_F(OldStepTest, NitFixSettingDecidesWhetherTheColumnIsAdded)
{
    struct Case { const char *value; bool added; };
    const Case kCases[] = {{"1", false}, {"2", true}, {nullptr, true}};
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.value ? c.value : "absent");
        Make(1253);
        if (c.value)
            Setting("have-nit-fix", c.value);
        LogCapture logs;
        ASSERT_TRUE(RunOldStepsUntil(1254, m_dbver));
        QByteArray log = logs.Finish();
        EXPECT_EQ(StoredVersion(), "1254");
        EXPECT_EQ(log.count("Upgrading to ZorvTV schema version 1254"), 1)
            << log.toStdString();
        EXPECT_EQ(Value("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS "
                        "WHERE TABLE_SCHEMA = DATABASE() "
                        "AND TABLE_NAME = 'videosource' "
                        "AND COLUMN_NAME = 'dvb_nit_id'"),
                  c.added ? "1" : "0");
    }
}

TEST_F(OldStepTest, ExitAndMuteBindingsFollowTheHostsSettings)
{
    Make(1255);
    Setting("AllowQuitShutdown", "1", "a");
    Setting("AllowQuitShutdown", "4", "b");
    Setting("AllowQuitShutdown", "7", "c");
    Binding("b", "Main Menu", "EXIT", "X");
    Setting("IndividualMuteControl", "1", "a");
    Setting("IndividualMuteControl", "0", "b");
    for (const char *host : {"a", "b"})
    {
        Binding(host, "TV Playback", "MUTE", "M");
        Binding(host, "TV Playback", "CYCLEAUDIOCHAN", "+");
        Binding(host, "TV Frontend", "MUTE", "M");
    }

    ASSERT_TRUE(RunOldStepsUntil(1259, m_dbver));
    EXPECT_EQ(Rows("SELECT hostname, keylist, description FROM keybindings "
                   "WHERE context = 'Main Menu' AND action = 'EXIT' "
                   "ORDER BY hostname"),
              (QStringList{"a|Ctrl+Esc|System Exit", "b|Esc|",
                           "c||System Exit"}));
    EXPECT_EQ(Rows("SELECT context, action, keylist, description "
                   "FROM keybindings WHERE hostname = 'a' "
                   "AND context LIKE 'TV %' ORDER BY context, action"),
              (QStringList{"TV Frontend|CYCLEAUDIOCHAN|M|Cycle audio channels",
                           "TV Frontend|MUTE||Mute",
                           "TV Playback|CYCLEAUDIOCHAN|M|Cycle audio channels",
                           "TV Playback|MUTE||Mute"}));
    EXPECT_EQ(Rows("SELECT context, action, keylist FROM keybindings "
                   "WHERE hostname = 'b' AND context LIKE 'TV %' "
                   "ORDER BY context, action"),
              (QStringList{"TV Frontend|MUTE|M", "TV Playback|CYCLEAUDIOCHAN|+",
                           "TV Playback|MUTE|M"}));
}

TEST_F(OldStepTest, ExitPromptBindingFollowsNoPromptOnExit)
{
    Make(1279);
    Setting("NoPromptOnExit", "0", "a");
    Setting("NoPromptOnExit", "1", "b");
    for (const char *host : {"a", "b"})
    {
        Binding(host, "Main Menu", "EXIT", "Esc");
        Binding(host, "Main Menu", "EXITPROMPT", "Q");
    }
    ASSERT_TRUE(RunOldStepsUntil(1280, m_dbver));
    EXPECT_EQ(Rows("SELECT hostname, action, keylist FROM keybindings "
                   "WHERE context = 'Main Menu' ORDER BY hostname, action"),
              (QStringList{"a|EXIT|Esc", "a|EXITPROMPT|", "b|EXITPROMPT|Esc"}));
}

// ---------------------------------------------------------------------
// Programme ids

TEST_F(OldStepTest, TwelveCharacterProgrammeIdsGetTwoZeros)
{
    Make(1260);
    ASSERT_TRUE(Exec("INSERT INTO recorded (chanid, starttime, programid) "
                     "VALUES (1, '2012-01-01 10:00:00', 'EP1234567890'), "
                     "(1, '2012-01-01 11:00:00', 'EP001234567890')"));
    ASSERT_TRUE(Exec("INSERT INTO oldrecorded (station, starttime, title, "
                     "programid) VALUES ('S', '2012-01-01 10:00:00', 'a', "
                     "'EP1234567890'), ('S', '2012-01-01 11:00:00', 'b', "
                     "'SH12345678901')"));
    ASSERT_TRUE(Exec("INSERT INTO program (chanid, starttime, programid) "
                     "VALUES (1, '2012-01-01 10:00:00', 'EP1234567890'), "
                     "(1, '2012-01-01 11:00:00', '')"));

    ASSERT_TRUE(RunOldStepsUntil(1261, m_dbver));
    EXPECT_EQ(Rows("SELECT programid FROM recorded ORDER BY starttime"),
              (QStringList{"EP001234567890", "EP001234567890"}));
    EXPECT_EQ(Rows("SELECT programid FROM oldrecorded ORDER BY starttime"),
              (QStringList{"EP001234567890", "SH12345678901"}));
    EXPECT_EQ(Rows("SELECT programid FROM program ORDER BY starttime"),
              (QStringList{"EP001234567890", ""}));
}

TEST_F(OldStepTest, ProgrammeIdsStayWhenTheListingsLoaderFixedThem)
{
    Make(1260);
    Setting("ZorvFillFixProgramIDsHasRunOnce", "1");
    ASSERT_TRUE(Exec("INSERT INTO program (chanid, starttime, programid) "
                     "VALUES (1, '2012-01-01 10:00:00', 'EP1234567890')"));
    ASSERT_TRUE(RunOldStepsUntil(1261, m_dbver));
    EXPECT_EQ(StoredVersion(), "1261");
    EXPECT_EQ(Value("SELECT programid FROM program"), "EP1234567890");
}

// ---------------------------------------------------------------------
// Tuning data and rule filters

TEST_F(OldStepTest, MultiplexModulationsAreSplitUp)
{
    Make(1274);
    ASSERT_TRUE(Exec("INSERT INTO dtv_multiplex (mplexid, symbolrate, "
                     "modulation, bandwidth) VALUES "
                     "(1, 100, 'qam_64', 'a'), (2, 100, 't8qam64', 'a'), "
                     "(3, 100, 'auto7t', 'a'), (4, 100, 's6qpsk', 'a'), "
                     "(5, 100, 'qam256', 'a'), (6, 100, 'auto', 'a')"));
    ASSERT_TRUE(Exec("INSERT INTO cardinput (cardid, sourceid, inputname, "
                     "tunechan) VALUES (1, 1, 'DVBInput', '5'), "
                     "(1, 1, 'MPEG2TS', '6'), (1, 1, 'Television', '7')"));
    ASSERT_TRUE(RunOldStepsUntil(1275, m_dbver));
    EXPECT_EQ(Rows("SELECT mplexid, symbolrate, modulation, bandwidth "
                   "FROM dtv_multiplex ORDER BY mplexid"),
              (QStringList{"1|100|qam_64|a", "2|NULL|qam_64|8",
                           "3|NULL|auto|7", "4|100|s6qpsk|6",
                           "5|100|qam_256|a", "6|100|auto|a"}));
    EXPECT_EQ(Rows("SELECT inputname, tunechan FROM cardinput "
                   "ORDER BY cardinputid"),
              (QStringList{"DVBInput|NULL", "MPEG2TS|NULL", "Television|7"}));
}

TEST_F(OldStepTest, DuplicateCheckBitsBecomeFilters)
{
    Make(1283);
    ASSERT_TRUE(Exec("INSERT INTO record (recordid, type, title, dupin, "
                     "filter) VALUES (11, 1, 'a', 47, 0), (12, 1, 'b', 65, 0), "
                     "(13, 1, 'c', 128, 8), (14, 1, 'd', 239, 0), "
                     "(15, 1, 'e', 15, 0)"));
    ASSERT_TRUE(RunOldStepsUntil(1284, m_dbver));
    EXPECT_EQ(Rows("SELECT recordid, dupin, filter FROM record "
                   "WHERE recordid > 10 ORDER BY recordid"),
              (QStringList{"11|15|1", "12|1|2", "13|0|13", "14|15|7",
                           "15|15|0"}));
    EXPECT_EQ(Value("SELECT description FROM recordfilter "
                    "WHERE filterid = 6"),
              "This Episode");
}

// ---------------------------------------------------------------------
// The password of the "All Programs" group

const char kPassword[] = "Xq7pw!Zr";

TEST_F(OldStepTest, AllProgramsPasswordMovesIntoTheGroupTable)
{
    Make(1262);
    Setting("AllRecGroupPassword", kPassword);
    Setting("AllRecGroupPassword", "other", "somehost");
    ASSERT_TRUE(RunOldStepsUntil(1263, m_dbver));
    EXPECT_EQ(Rows("SELECT recgroup, password FROM recgrouppassword"),
              QStringList{QString("All Programs|") + kPassword});
    EXPECT_EQ(Value("SELECT COUNT(*) FROM settings "
                    "WHERE value = 'AllRecGroupPassword'"),
              "0");

    // Without the setting nothing is inserted and the step still passes.
    Make(1262);
    ASSERT_TRUE(RunOldStepsUntil(1263, m_dbver));
    EXPECT_EQ(StoredVersion(), "1263");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM recgrouppassword"), "0");
}

TEST_F(OldStepTest, FailedPasswordMoveStopsTheUpgradeWithoutLoggingIt)
{
    Make(1262);
    Setting("AllRecGroupPassword", kPassword);
    ASSERT_TRUE(Exec("INSERT INTO recgrouppassword (recgroup, password) "
                     "VALUES ('All Programs', 'old')"));

    // Database tracing on too: no line of any kind may show it.
    uint64_t mask = verboseMask;
    bool ok = true;
    QByteArray log;
    {
        LogCapture logs;
        verboseMask |= VB_DATABASE;
        ok = UpgradeTVDatabaseSchema(true, true);
        log = logs.Finish();
    }
    verboseMask = mask;

    EXPECT_FALSE(ok);
    EXPECT_EQ(StoredVersion(), "1262");
    EXPECT_TRUE(log.contains("DB Error (Performing database upgrade)"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Database schema upgrade failed."));
    EXPECT_FALSE(log.contains(kPassword)) << log.toStdString();
    // Nothing is lost: the setting is still there for the next run.
    EXPECT_EQ(Value("SELECT data FROM settings "
                    "WHERE value = 'AllRecGroupPassword'"),
              kPassword);
    EXPECT_EQ(Value("SELECT password FROM recgrouppassword"), "old");
}

// ---------------------------------------------------------------------
// Ceton device names

TEST_F(OldStepTest, CetonDevicesNameTheirTuner)
{
    Make(1286);
    const struct { const char *before, *after; } kCases[] = {
        {"192.168.200.1-1", "192.168.200.1-0.0"},
        {"192.168.200.1-3", "192.168.200.1-0.2"},
        {"192.168.200.1-0", "192.168.200.1-0.0"},
        {"192.168.200.1-0.1", "192.168.200.1-0.1"},
    };
    for (const auto &c : kCases)
    {
        ASSERT_TRUE(Exec(QString("INSERT INTO capturecard (videodevice, "
                                 "cardtype) VALUES ('%1', 'CETON')")
                             .arg(c.before)));
    }
    // Other kinds of card are not Ceton names.
    ASSERT_TRUE(Exec("INSERT INTO capturecard (videodevice, cardtype) "
                     "VALUES ('/dev/dvb/adapter0-1', 'DVB')"));

    ASSERT_TRUE(RunOldStepsUntil(1287, m_dbver));
    QStringList expected;
    for (const auto &c : kCases)
        expected << c.after;
    expected << "/dev/dvb/adapter0-1";
    EXPECT_EQ(Rows("SELECT videodevice FROM capturecard ORDER BY cardid"),
              expected);
}

TEST_F(OldStepTest, UnreadableCetonDeviceStopsTheUpgrade)
{
    for (const char *device : {"192.168.200.1", "192.168.200.1-1-2"})
    {
        SCOPED_TRACE(device);
        Make(1286);
        ASSERT_TRUE(Exec(QString("INSERT INTO capturecard (videodevice, "
                                 "cardtype) VALUES ('%1', 'CETON')")
                             .arg(device)));
        LogCapture logs;
        EXPECT_FALSE(UpgradeTVDatabaseSchema(true, true));
        QByteArray log = logs.Finish();
        EXPECT_TRUE(log.contains(
            "Unable to parse videodevice in upgrade to 1287."))
            << log.toStdString();
        EXPECT_EQ(StoredVersion(), "1286");
        EXPECT_EQ(Value("SELECT videodevice FROM capturecard"), device);
    }
}

// ---------------------------------------------------------------------
// Backend addresses

TEST_F(OldStepTest, BackendAddressSplitsIntoIPv4AndIPv6)
{
    Make(1295);
    Setting("BackendServerIP", "fe80::1", "h6");
    Setting("BackendServerIP", "10.0.0.5", "h4");
    Setting("BackendServerIP", "backend1", "hn");

    LogCapture logs;
    ASSERT_TRUE(RunOldStepsUntil(1296, m_dbver));
    QByteArray log = logs.Finish();

    const QStringList kPairs = {"h4|10.0.0.5|::1", "h6|127.0.0.1|fe80::1",
                                "hn|127.0.0.1|::1"};
    const QString kPairQuery =
        "SELECT a.hostname, a.data, b.data FROM settings a "
        "JOIN settings b ON b.hostname = a.hostname "
        "AND b.value = 'BackendServerIP6' "
        "WHERE a.value = 'BackendServerIP' ORDER BY a.hostname";
    EXPECT_EQ(Rows(kPairQuery), kPairs);
    EXPECT_TRUE(log.contains("Invalid address string 'backend1' found on hn. "
                             "Reverting to localhost defaults."))
        << log.toStdString();
    EXPECT_FALSE(log.contains("'10.0.0.5'"));

    // A second run, as after a failure later on, adds no second IPv6 row
    // and keeps the first run's value.
    m_dbver = "1295";
    ASSERT_TRUE(RunOldStepsUntil(1296, m_dbver));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM settings "
                    "WHERE value = 'BackendServerIP6'"),
              "3");
    EXPECT_EQ(Rows(kPairQuery), kPairs);
}

// ---------------------------------------------------------------------
// Live-TV order

TEST_F(OldStepTest, LiveTVOrderFollowsLastFreeCard)
{
    struct Case { const char *lastFree; QStringList order; };
    const Case kCases[] = {
        {"1", {"1|3", "2|2", "3|1"}},
        {"0", {"1|1", "2|2", "3|3"}},
        {nullptr, {"1|1", "2|2", "3|3"}},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.lastFree ? c.lastFree : "unset");
        Make(1292);
        if (c.lastFree)
            Setting("LastFreeCard", c.lastFree);
        ASSERT_TRUE(Exec("INSERT INTO capturecard (cardid, cardtype) "
                         "VALUES (1, 'DVB'), (2, 'DVB'), (3, 'DVB')"));
        ASSERT_TRUE(Exec("INSERT INTO cardinput (cardinputid, cardid, "
                         "sourceid, inputname) VALUES (11, 1, 1, 'a'), "
                         "(12, 2, 1, 'b'), (13, 3, 1, 'c')"));
        ASSERT_TRUE(RunOldStepsUntil(1293, m_dbver));
        EXPECT_EQ(Rows("SELECT cardid, livetvorder FROM cardinput "
                       "ORDER BY cardid"),
                  c.order);
        EXPECT_EQ(Rows("SELECT schedorder FROM cardinput ORDER BY cardid"),
                  (QStringList{"11", "12", "13"}));
    }
}

// ---------------------------------------------------------------------
// Deleted-recording age and the default template rule

TEST_F(OldStepTest, DeletedMaxAgeBecomesGlobal)
{
    const QString host = gCoreContext->GetHostName();
    struct Case
    {
        const char *name;
        const char *ownAge;
        const char *autoExpire;
        QStringList rows; // hostname|data: global, own host, the other
    };
    const Case kCases[] = {
        {"auto-expire, age 0", "0", "1",
         {"NULL|-1", host + "|-1", "~other|7"}},
        {"auto-expire, age 7", "7", "1",
         {"NULL|7", host + "|7", "~other|7"}},
        {"delete, age 7", "7", "0", {"NULL|0", host + "|0", "~other|0"}},
        {"delete, no age", nullptr, nullptr, {"NULL|0", "~other|0"}},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.name);
        Make(1298);
        if (c.ownAge)
            Setting("DeletedMaxAge", c.ownAge, host);
        // "~" sorts after the letters of any host name.
        Setting("DeletedMaxAge", "7", "~other");
        if (c.autoExpire)
            Setting("AutoExpireInsteadOfDelete", c.autoExpire, host);
        ASSERT_TRUE(RunOldStepsUntil(1299, m_dbver));
        EXPECT_EQ(Rows("SELECT IFNULL(hostname, 'NULL'), data FROM settings "
                       "WHERE value = 'DeletedMaxAge' "
                       "ORDER BY hostname IS NOT NULL, hostname"),
                  c.rows);
    }
}

TEST_F(OldStepTest, DefaultTemplateRuleIsCreated)
{
    Make(1301);
    ASSERT_EQ(Value("SELECT COUNT(*) FROM record"), "0");
    LogCapture logs;
    ASSERT_TRUE(RunOldStepsUntil(1302, m_dbver));
    QByteArray log = logs.Finish();
    EXPECT_EQ(log.count("Upgrading to ZorvTV schema version 1302"), 1);
    EXPECT_EQ(Rows("SELECT type, title, category FROM record"),
              QStringList{"11|Default (Template)|Default"});
    EXPECT_EQ(StoredVersion(), "1302");
}
// ---------------------------------------------------------------------
// The URL of a file in a storage group on a backend host

TEST_F(OldStepTest, StorageGroupURLNamesTheHostsBackend)
{
    Make(1307);
    StorageGroup::ClearGroupToUseCache();
    Setting("BackendServerIP", "10.0.0.5", "sgurl1");
    Setting("BackendServerPort", "6543", "sgurl1");
    Setting("BackendServerIP", "10.0.0.6", "sgurl2");
    Setting("BackendServerIP", "10.0.0.7", "sgurl3");
    Setting("BackendServerPort", "none", "sgurl3");
    ASSERT_TRUE(Exec("INSERT INTO storagegroup (groupname, hostname, "
                     "dirname) VALUES ('Coverart', 'sgurl1', '/srv/cover/'), "
                     "('Fanart', 'sgurl2', '/srv/fanart/')"));

    const struct { const char *group, *host, *file, *url; } kCases[] = {
        {"Coverart", "sgurl1", "a.jpg", "zorv://Coverart@10.0.0.5:6543/a.jpg"},
        // A group the host lacks falls back to the videos.
        {"Fanart", "sgurl1", "a.jpg", "zorv://Videos@10.0.0.5:6543/a.jpg"},
        // No port, or none that reads as a number: none in the URL.
        {"Fanart", "sgurl2", "/b.jpg", "zorv://Fanart@10.0.0.6/b.jpg"},
        {"Banners", "sgurl3", "c.jpg", "zorv://Videos@10.0.0.7/c.jpg"},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(std::string(c.group) + " on " + c.host);
        EXPECT_EQ(MakeStorageGroupURL(c.group, c.host, c.file), c.url);
    }
    StorageGroup::ClearGroupToUseCache();
}
} // namespace
