#ifndef ZORV_TEST_SCHEMADB_H
#define ZORV_TEST_SCHEMADB_H

#include <QString>

#include "dbfixture.h"

// Fills the calling suite's database (the one DBFixture::SetUpTestSuite
// made, which the settings database now points at) with every table and
// initial row of the current TV schema. Call it from SetUpTestSuite after
// DBFixture::SetUpTestSuite. Makes the core context when there is none.
//
// The real upgrade runs once per test run: its result is kept on the test
// server as a template database (named after the schema version and a
// digest of the schema statements, so a changed schema gets a new one)
// and copied into each suite's database.
//
// Returns an empty text on success, else what went wrong.
QString SetupSuiteSchemaDatabase(void);

// A DBFixture whose database holds the current TV schema. Tests fail
// (under CI) or skip when the server or the schema is not there.
class SchemaDBFixture : public DBFixture
{
  public:
    static void SetUpTestSuite(void);

  protected:
    void SetUp(void) override;

    static QString s_schemaProblem;
};

#endif
