#ifndef DBCHECKOLD_H
#define DBCHECKOLD_H

#include <QString>

#include "zorvtvexp.h"

// Upgrades of databases older than the version a new database is created
// at. Internal to the TV schema upgrade; exported for its tests.

// Walks the steps from 1244 up to the creation version: each runs when
// dbver equals its start exactly and leaves dbver at its target. False as
// soon as a step fails (dbver then holds the version reached). A version
// outside that range passes unchanged.
ZTV_PUBLIC bool UpgradeOldTVDatabaseSchema(QString &dbver);

// Runs the single step from fromVersion to fromVersion + 1 of that range;
// false when it fails or there is no such step.
ZTV_PUBLIC bool RunOldTVSchemaStep(int fromVersion, QString &dbver);

// The offset, in minutes, of UTC from this machine's local time now:
// positive west of Greenwich (local time behind UTC).
ZTV_PUBLIC int LocalUTCOffsetMinutes(void);

#endif // DBCHECKOLD_H
