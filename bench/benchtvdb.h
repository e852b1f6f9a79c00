#ifndef BENCHTVDB_H
#define BENCHTVDB_H

#include <QString>

#include "adminexec.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "dbcheck.h"

// A database of the benchmark's own on the test server (named by
// ZORV_TEST_DB_HOST, _PORT, _USER and _PASS), made afresh at the current
// TV schema and used by the project's connections from then on. Returns
// what went wrong, or nothing; `database` is set as soon as there is one
// for the benchmark's tear-down to drop.
inline QString MakeBenchTVDatabase(DatabaseParams &params, const QString &name,
                                   QString &database)
{
    QString problem = TestServerParams(params, name);
    if (!problem.isEmpty())
        return problem;
    database = params.databaseName;
    problem = RecreateDatabase(params);
    if (!problem.isEmpty())
        return problem;
    ZorvDB *zdb = GetZorvDB();
    zdb->SetDatabaseParams(params);
    zdb->SetHaveSchema(false);
    if (!UpgradeTVDatabaseSchema(true, true))
        return "schema creation failed";
    return QString();
}

#endif // BENCHTVDB_H
