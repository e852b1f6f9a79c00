#ifndef ZORVCOREUTIL_H
#define ZORVCOREUTIL_H

#include <cstdint>

#include <QString>

#include "zorvbaseexp.h"

// Free space of the file system holding path, in KiB; total and used (KiB)
// through the out arguments. All three are -1 when the query fails.
ZBASE_PUBLIC int64_t getDiskSpace(const QString &file_on_disk,
                                  int64_t &total, int64_t &used);

// Unpacks every entry of a zip archive below outdir, keeping the entries'
// directories. False, with nothing written, when any entry name would land
// outside outdir.
ZBASE_PUBLIC bool extractZIP(const QString &zipFile, const QString &outDir);

// Ask the master backend to download url into a storage group: the _Now
// form answers once the file is stored, the other queues the download.
// The stored file's URL, or empty text on failure.
ZBASE_PUBLIC QString RemoteDownloadFile(const QString &url,
                                        const QString &storageGroup,
                                        const QString &filename);
ZBASE_PUBLIC QString RemoteDownloadFileNow(const QString &url,
                                           const QString &storageGroup,
                                           const QString &filename);

#endif // ZORVCOREUTIL_H
