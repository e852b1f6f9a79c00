#ifndef STORAGEGROUPURL_H
#define STORAGEGROUPURL_H

#include <QString>

#include "zorvtvexp.h"

// The zorv:// URL of a file in a storage group on a backend host: that
// host's backend address and port, and the group the host really has
// (falling back as the storage groups do).
ZTV_PUBLIC QString MakeStorageGroupURL(const QString &storageGroup,
                                       const QString &host,
                                       const QString &path);

#endif // STORAGEGROUPURL_H
