#ifndef ADMINEXEC_H
#define ADMINEXEC_H

#include <QString>

#include "database/zorvdbparams.h"

// Runs one statement on a private administrative connection to the server
// that p names, in database (none chosen when empty): "" on success, else
// what went wrong. Needs no test framework, so the benchmarks share it.
QString AdminExec(const DatabaseParams &p, const QString &statement,
                  const QString &database = QString());

#endif
