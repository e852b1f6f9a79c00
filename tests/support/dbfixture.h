#ifndef ZORV_TEST_DBFIXTURE_H
#define ZORV_TEST_DBFIXTURE_H

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "adminexec.h"
#include "database/zorvdbparams.h"

// Base of database test suites. Each suite gets a database of its own on
// the test server (named after the suite and the process id), the settings
// database points at it for the suite's duration, and it is dropped
// afterwards. The server is found through ZORV_TEST_DB_HOST, _PORT, _USER
// and _PASS as printed by scripts/testdb.sh start; without them the tests
// skip, under CI (CI=true) they fail.
class DBFixture : public ::testing::Test
{
  public:
    static void SetUpTestSuite(void);
    static void TearDownTestSuite(void);

  protected:
    void SetUp(void) override;

    // False when the suite has no server (the tests skip or fail).
    static bool Available(void) { return s_problem.isEmpty(); }
    // The parameters that reach the suite's database.
    static DatabaseParams Params(void) { return s_params; }
    static QString DatabaseName(void) { return s_params.databaseName; }

  private:
    static DatabaseParams s_params;
    static DatabaseParams s_savedParams;
    static QString        s_problem;
};

// A DBFixture whose database holds the settings table (utf8, MyISAM, the
// columns and index the settings database relies on) and one more table,
// so that a connection finds a schema as it opens. The core context is made
// on the main thread (the UI thread of the tests) with the local host name
// kTestHost, and the settings database is usable. Every test starts with an
// empty table and the cache off; session overrides are the test's to clear.
class SettingsDBFixture : public DBFixture
{
  public:
    static void SetUpTestSuite(void);

    static const char kTestHost[];

  protected:
    void SetUp(void) override;
    void TearDown(void) override;

    // Rows of the settings table for key as "host=data" ("NULL=data" for
    // the global row), sorted.
    static QStringList Rows(const QString &key);
    // Runs a literal statement on the calling thread's connection.
    static bool Exec(const QString &statement);
};

#endif
