#ifndef VIDEODBCHECK_H
#define VIDEODBCHECK_H

#include <QString>

#include "zorvtvexp.h"

// The video library's tables kept a schema version of their own
// ("zorvvideo.DBSchemaVer") until the TV schema took them over. These
// bring such a library to its last own version before that happens.

// The version the library's own upgrades end at.
ZTV_PUBLIC extern const QString kCurrentVideoSchemaVersion;
// The oldest library version that can still be upgraded.
ZTV_PUBLIC extern const QString kMinimumVideoSchemaVersion;

// Brings the video library to its last own version, creating its tables
// when there never was a library. False when its version is not one this
// can upgrade from, or a step failed.
ZTV_PUBLIC bool doUpgradeVideoDatabaseSchema(void);

// Creates the tables and first rows of a new video library.
ZTV_PUBLIC bool InitializeVideoSchema(void);

// Adds a file type to the library unless one of that extension (in any
// letter case) is already there.
ZTV_PUBLIC void AddVideoFileType(const QString &extension,
                                 const QString &playCommand, bool ignore,
                                 bool useDefault);

// Stores the content hash of every video that has none yet.
ZTV_PUBLIC void UpdateHashes(void);

#endif // VIDEODBCHECK_H
