// The support call that gives a suite its own database at the current
// schema, and the behaviour the documented tables promise.

#include <gtest/gtest.h>

#include "schemachecktable.h"
#include "schemadb.h"
#include "schematesthelpers.h"

using namespace schematest;

namespace
{
class SuiteSchemaTest : public SchemaDBFixture
{
};

TEST_F(SuiteSchemaTest, CopyHoldsTheCurrentSchema)
{
    EXPECT_EQ(Rows("SELECT data, hostname FROM settings "
                   "WHERE value = 'DBSchemaVer'"),
              QStringList{"1317|NULL"});
    OtherClient client(Params());
    QStringList problems =
        CompareWithSchema(client.Db(), DatabaseName(), ExpectedTables());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM recordfilter"), "11");
}

TEST_F(SuiteSchemaTest, NextNumbersFollowTheInitialRows)
{
    struct Case { const char *insert; const char *table; int id; };
    const Case kCases[] = {
        {"INSERT INTO profilegroups (name, hostname) VALUES ('n', 'h')",
         "profilegroups", 18},
        {"INSERT INTO recordingprofiles (name) VALUES ('n')",
         "recordingprofiles", 70},
        {"INSERT INTO record (title) VALUES ('n')", "record", 2},
        {"INSERT INTO dvdtranscode (name, codec) VALUES ('n', 'c')",
         "dvdtranscode", 12},
        {"INSERT INTO videotypes (extension, playcommand) VALUES ('n', '')",
         "videotypes", 33},
    };
    for (const auto &c : kCases)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        ASSERT_TRUE(q.exec(c.insert)) << c.insert;
        EXPECT_EQ(q.lastInsertId().toInt(), c.id) << c.table;
    }
}

TEST_F(SuiteSchemaTest, KeysAndDefaultsBehaveAsDocumented)
{
    struct Case { const char *statement; bool accepted; };
    const Case kCases[] = {
        {"INSERT INTO people (name) VALUES ('Ann Smith')", true},
        {"INSERT INTO people (name) VALUES ('ann smith')", true},
        {"INSERT INTO people (name) VALUES "
         "('0123456789012345678901234567890123456789Xa')", true},
        {"INSERT INTO people (name) VALUES "
         "('0123456789012345678901234567890123456789Xb')", false},
        {"INSERT INTO program (chanid, starttime, manualid) VALUES "
         "(1, '2020-01-01 00:00:00', 0)", true},
        {"INSERT INTO program (chanid, starttime, manualid) VALUES "
         "(1, '2020-01-01 00:00:00', 1)", true},
        {"INSERT INTO program (chanid, starttime, manualid) VALUES "
         "(1, '2020-01-01 00:00:00', 1)", false},
        {"INSERT INTO oldrecorded (station, starttime, title) VALUES "
         "('S', '2020-01-01 00:00:00', 'T')", true},
        {"INSERT INTO oldrecorded (station, starttime, title) VALUES "
         "('S', '2020-01-01 00:00:00', 'T')", false},
        {"INSERT INTO videosource (name) VALUES ('src')", true},
        {"INSERT INTO videosource (name) VALUES ('src')", false},
        {"INSERT INTO profilegroups (name, hostname) VALUES ('g', NULL)", true},
        {"INSERT INTO profilegroups (name, hostname) VALUES ('g', NULL)", true},
        {"INSERT INTO profilegroups (name, hostname) VALUES ('g', 'h')", true},
        {"INSERT INTO profilegroups (name, hostname) VALUES ('g', 'h')", false},
        {"INSERT INTO storagegroup (groupname, hostname, dirname) VALUES "
         "('Default', 'h', '/Video')", true},
        {"INSERT INTO storagegroup (groupname, hostname, dirname) VALUES "
         "('Default', 'h', '/video')", true},
        {"INSERT INTO storagegroup (groupname, hostname, dirname) VALUES "
         "('Default', 'h', '/video')", false},
        {"INSERT INTO inuseprograms (chanid, recusage) VALUES (1, 'player')",
         true},
        {"INSERT INTO inuseprograms (chanid, recusage) VALUES (1, 'player')",
         true},
        {"INSERT INTO jobqueue (chanid, starttime, type, inserttime) VALUES "
         "(1, '2020-01-01 00:00:00', 1, '2020-01-01 00:00:00')", true},
        {"INSERT INTO jobqueue (chanid, starttime, type, inserttime) VALUES "
         "(1, '2020-01-01 00:00:00', 1, '2020-01-01 00:00:00')", false},
        {"INSERT INTO recordedmarkup (chanid, starttime, type, mark) VALUES "
         "(1, '2020-01-01 00:00:00', 4, 100)", true},
        {"INSERT INTO recordedmarkup (chanid, starttime, type, mark) VALUES "
         "(1, '2020-01-01 00:00:00', 4, 100)", false},
        {"INSERT INTO scannerfile (filehash) VALUES ('abc')", true},
        {"INSERT INTO scannerfile (filehash) VALUES ('abc')", false},
        {"INSERT INTO videometadatacast VALUES (1, 2)", true},
        {"INSERT INTO videometadatacast VALUES (1, 2)", false},
        {"INSERT INTO channel (name) VALUES ('no number')", true},
    };
    for (const auto &c : kCases)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_EQ(q.exec(c.statement), c.accepted) << c.statement;
    }

    EXPECT_EQ(Value("SELECT schedruntime FROM jobqueue"),
              "2007-01-01T00:00:00.000");
    EXPECT_EQ(Value("SELECT chanid FROM channel WHERE name = 'no number'"),
              "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM record WHERE title = 'news'"),
              Value("SELECT COUNT(*) FROM record WHERE title = 'NEWS'"));
}
} // namespace
