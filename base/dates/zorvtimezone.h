#ifndef ZORVTIMEZONE_H
#define ZORVTIMEZONE_H

#include <QString>

#include "zorvbaseexp.h"

class QFileInfo;
class QStringList;

namespace ZorvTZ
{
// Seconds that local wall-clock time is ahead of UTC now.
ZBASE_PUBLIC int calc_utc_offset(void);
// "UNDEF": the zone identifier is not reported on this platform.
ZBASE_PUBLIC QString getTimeZoneID(void);
ZBASE_PUBLIC bool checkTimeZone(void);
ZBASE_PUBLIC bool checkTimeZone(const QStringList &master_settings);

// The local zone is read once and kept; a process that learns the system's
// zone (or its TZ) changed calls this to read it again.
ZBASE_PUBLIC void reloadLocalZone(void);

// Zone-file routines for platforms that keep zone information in files.
// True when both are readable regular files of equal size (the first at
// most 200 KiB) with identical bytes.
ZBASE_PUBLIC bool compare_zone_files(const QFileInfo &first,
                                     const QFileInfo &second);
// Looks the identifier up below /usr/share/zoneinfo/, blanks read as "_";
// drops trailing words until a file exists. The identifier keeps the
// shortened form.
ZBASE_PUBLIC bool find_zoneinfo_file(QString &zoneId);
// Reads the identifier from the first matching line of a configuration
// file such as /etc/timezone, then looks it up as above.
ZBASE_PUBLIC bool read_time_zone_id_from_file(const QString &path,
                                              QString &zoneId);
} // namespace ZorvTZ

#endif // ZORVTIMEZONE_H
