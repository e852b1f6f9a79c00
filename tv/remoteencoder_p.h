#ifndef REMOTEENCODER_P_H
#define REMOTEENCODER_P_H

// The reader of the recorder's key-frame map replies, apart from the
// exchange so that the fuzz targets can feed it.

#include <QStringList>

#include "programinfo.h"
#include "zorvtvexp.h"

// Stores the key/value pairs of the reply, in order, until a key without a
// value or an item that is no number; the map is not cleared first.
ZTV_PUBLIC void ReadPositionPairs(const QStringList &reply,
                                  frm_offset_map_t &map);

#endif // REMOTEENCODER_P_H
