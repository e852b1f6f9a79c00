#ifndef DBCHECK_H
#define DBCHECK_H

#include "zorvtvexp.h"

// The TV schema entry points every host program calls at start-up.

// Brings the database to the current TV schema under the schema lock.
// upgradeAllowed: this program may change the schema; upgradeIfNoUI: it
// may do so without asking when nobody can be asked. True when the schema
// is current afterwards, or the existing one is to be used.
ZTV_PUBLIC bool UpgradeTVDatabaseSchema(bool upgradeAllowed = false,
                                        bool upgradeIfNoUI = false);

// Creates the tables and initial rows of a new, empty database at the
// first version the upgrade steps start from.
ZTV_PUBLIC bool InitializeZorvSchema(void);

#endif // DBCHECK_H
