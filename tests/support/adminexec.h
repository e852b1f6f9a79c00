#ifndef ADMINEXEC_H
#define ADMINEXEC_H

#include <QSqlDatabase>
#include <QString>

#include "database/zorvdbparams.h"

// Runs one statement on a private administrative connection to the server
// that p names, in database (none chosen when empty): "" on success, else
// what went wrong. Needs no test framework, so the benchmarks share it.
QString AdminExec(const DatabaseParams &p, const QString &statement,
                  const QString &database = QString());

// The test server named by ZORV_TEST_DB_HOST, _PORT, _USER and _PASS (the
// env.sh of scripts/testdb.sh), with databaseName for the database: "" when
// the server is named, else what to do about it.
QString TestServerParams(DatabaseParams &p, const QString &databaseName);

// Drops p's database if it is there and creates it anew, empty: "" or what
// went wrong. A benchmark's own database, so runs never meet old rows.
QString RecreateDatabase(const DatabaseParams &p);

// The connection called name to p's database, opened: a plain Qt
// connection beside the project's own, for the peer side of a benchmark.
QSqlDatabase PlainConnection(const DatabaseParams &p, const QString &name);

#endif
