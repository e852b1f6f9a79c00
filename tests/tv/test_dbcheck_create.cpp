// A new database: created and brought to the current version in one call,
// checked table by table against the documented schema; and the rows the
// creation alone leaves.

#include <gtest/gtest.h>

#include "dbcheck.h"
#include "schemachecktable.h"
#include "schematesthelpers.h"

using namespace schematest;

namespace
{
class NewSchemaTest : public SchemaTestBase
{
  public:
    static void SetUpTestSuite(void)
    {
        SchemaTestBase::SetUpTestSuite();
        if (!Available())
            return;
        // As a stock server makes it: the upgrade sets the character set.
        Exec(QString("ALTER DATABASE `%1` CHARACTER SET latin1")
                 .arg(DatabaseName()));
        LogCapture logs;
        s_ok = UpgradeTVDatabaseSchema(true, true);
        s_log = logs.Finish();
    }

  protected:
    static inline bool       s_ok {false};
    static inline QByteArray s_log;
};

TEST_F(NewSchemaTest, EmptyDatabaseReachesCurrentVersionInOneCall)
{
    EXPECT_TRUE(s_ok);

    QList<QByteArray> expected {
        "Inserting ZorvTV initial database information."};
    for (int v = 1307; v <= 1317; ++v)
        expected << "Upgrading to ZorvTV schema version " + QByteArray::number(v);
    int pos = 0;
    for (const QByteArray &line : expected)
    {
        int at = s_log.indexOf(line, pos);
        EXPECT_GE(at, 0) << "missing or out of order: " << line.toStdString();
        if (at >= 0)
            pos = at + line.size();
    }
    EXPECT_TRUE(s_log.contains("Database schema upgrade complete."));

    EXPECT_EQ(Rows("SELECT data, hostname FROM settings "
                   "WHERE value = 'DBSchemaVer'"),
              QStringList{"1317|NULL"});
}

TEST_F(NewSchemaTest, TablesMatchTheDocumentedSchema)
{
    EXPECT_EQ(Tables().size(), 79);
    EXPECT_EQ(Value("SELECT REPLACE(CONCAT(DEFAULT_CHARACTER_SET_NAME, ' ', "
                    "DEFAULT_COLLATION_NAME), 'utf8mb3', 'utf8') FROM "
                    "INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME = "
                    "DATABASE()"),
              "utf8 utf8_general_ci");
    OtherClient client(Params());
    QStringList problems =
        CompareWithSchema(client.Db(), DatabaseName(), ExpectedTables());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

TEST_F(NewSchemaTest, StepsLeaveTheirRowsAndReleaseEverything)
{
    EXPECT_EQ(Rows("SELECT filterid FROM recordfilter ORDER BY filterid"),
              (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                           "10"}));
    EXPECT_EQ(Rows("SELECT data, hostname FROM settings "
                   "WHERE value = 'HardwareProfileEnabled'"),
              QStringList{"0|NULL"});
    EXPECT_EQ(Value("SELECT clause FROM recordfilter WHERE filterid = 8"),
              "ABS(TIMESTAMPDIFF(MINUTE, CONVERT_TZ(  ADDTIME("
              "RECTABLE.startdate, RECTABLE.starttime), 'Etc/UTC', "
              "'SYSTEM'),   CONVERT_TZ(program.starttime, 'Etc/UTC', "
              "'SYSTEM'))) MOD 1440 <= 10");

    OtherClient other(Params());
    // Other test programs may be upgrading too: the lock is free when
    // another client can take it.
    EXPECT_EQ(other.Value("SELECT GET_LOCK('schemaLock', 60)"), "1");
    other.Value("SELECT RELEASE_LOCK('schemaLock')");
    EXPECT_FALSE(GetZorvDB()->SuppressDBMessages());
}

class InitialRowsTest : public SchemaTestBase
{
  public:
    static void SetUpTestSuite(void)
    {
        SchemaTestBase::SetUpTestSuite();
        if (Available())
            s_ok = InitializeZorvSchema();
    }

  protected:
    static inline bool s_ok {false};
};

TEST_F(InitialRowsTest, CreationAloneLeavesTheInitialRows)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Tables().size(), 79);

    struct Count { const char *table; int rows; };
    const Count kCounts[] = {
        {"channelgroupnames", 1}, {"customexample", 1},
        {"dtv_privatetypes", 50}, {"dvdinput", 8}, {"dvdtranscode", 11},
        {"playgroup", 1}, {"profilegroups", 16}, {"record", 1},
        {"recordfilter", 8}, {"recordingprofiles", 69}, {"settings", 7},
        {"videotypes", 30},
    };
    int total = 0;
    for (const auto &c : kCounts)
    {
        EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM %1").arg(c.table)),
                  QString::number(c.rows)) << c.table;
    }
    for (const QString &t : Tables())
        total += Value("SELECT COUNT(*) FROM `" + t + "`").toInt();
    EXPECT_EQ(total, 203);

    EXPECT_EQ(Rows("SELECT data, hostname FROM settings "
                   "WHERE value = 'DBSchemaVer'"),
              QStringList{"1307|NULL"});
    EXPECT_EQ(Rows("SELECT value FROM settings WHERE value LIKE "
                   "'zorvfilldatabase%' ORDER BY value"),
              (QStringList{"zorvfilldatabaseLastRunEnd",
                           "zorvfilldatabaseLastRunStart",
                           "zorvfilldatabaseLastRunStatus"}));
}

TEST_F(InitialRowsTest, DocumentedOddities)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM dtv_privatetypes WHERE sitype = "
                    "'dvb' AND networkid = 4096 AND private_type = "
                    "'guide_fixup' AND private_value = '5'"),
              "2");
    EXPECT_EQ(Rows("SELECT id, name FROM recordingprofiles "
                   "WHERE profilegroup = 9 ORDER BY id"),
              (QStringList{"46|Default", "47|Live TV", "48|High Quality",
                           "49|Low Quality"}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM profilegroups WHERE id = 9"), "0");
    EXPECT_EQ(Value("SELECT CONCAT(rulename, '|', fromclause, '|', search, "
                    "'|', whereclause) FROM customexample"),
              "New Flix||1|program.category_type = 'movie' AND "
              "program.airdate >= \n     YEAR(DATE_SUB(NOW(), INTERVAL 1 "
              "YEAR)) \nAND program.stars > 0.5 ");
    EXPECT_EQ(Value("SELECT CONCAT_WS('|', type, title, findday, findid, "
                    "autocommflag, autometadata, startdate, starttime) "
                    "FROM record"),
              "11|Default (Template)|-1|735091|1|1|2012-08-11|21:57:44");
    EXPECT_EQ(Value("SELECT CONCAT_WS('|', id, name, cardtype) "
                    "FROM profilegroups ORDER BY id DESC LIMIT 1"),
              "17|Ceton Recorder|CETON");

    struct NextId { const char *table; const char *next; };
    const NextId kNext[] = {
        {"profilegroups", "18"}, {"recordingprofiles", "70"},
        {"record", "2"}, {"dvdtranscode", "12"}, {"videotypes", "33"},
        {"channelgroupnames", "2"},
    };
    for (const auto &n : kNext)
    {
        EXPECT_EQ(Value(QString("SELECT AUTO_INCREMENT FROM "
                                "INFORMATION_SCHEMA.TABLES WHERE "
                                "TABLE_SCHEMA = DATABASE() AND "
                                "TABLE_NAME = '%1'").arg(n.table)),
                  n.next) << n.table;
    }
}
} // namespace
