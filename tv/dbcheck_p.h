#ifndef DBCHECK_P_H
#define DBCHECK_P_H

// Internals of the TV schema upgrade, exported only so that the tests and
// the benchmark can reach them; host programs use dbcheck.h.

#include <QString>

#include "zorvtvexp.h"

// The schema version this library expects.
ZTV_PUBLIC extern const QString kCurrentTVSchemaVersion;

// Runs a list of statements (null-terminated; empty texts are skipped),
// then records version as the schema version and copies it to dbver.
ZTV_PUBLIC bool performActualUpdate(const char *const updates[],
                                    const char *version, QString &dbver);

// Replaces the stored schema version with newnumber, leaving exactly one
// global version row; on success dbver becomes newnumber.
ZTV_PUBLIC bool UpdateDBVersionNumber(const QString &newnumber,
                                      QString &dbver);

// The statements that create a new database at version 1307,
// null-terminated.
ZTV_PUBLIC const char *const *InitialSchemaStatements(void);

// The statements of the step from fromVersion to fromVersion + 1,
// null-terminated; null when this library has no such step.
ZTV_PUBLIC const char *const *SchemaUpgradeStep(int fromVersion);

// How many times the schema lock is tried again after the first attempt
// (one second each); the default waits about two minutes. Returns the
// previous value.
ZTV_PUBLIC int SetSchemaLockRetries(int retries);

#endif // DBCHECK_P_H
