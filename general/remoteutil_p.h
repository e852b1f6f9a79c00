#ifndef REMOTEUTIL_P_H
#define REMOTEUTIL_P_H

// The readers of backend replies behind the queries of remoteutil.h, apart
// from the exchange so that the fuzz targets can feed them.

#include <QByteArray>
#include <QStringList>

#include <vector>

#include "zorvexp.h"

class ProgramInfo;

// Appends the programs of a recording-list reply ("N" and N wire forms);
// returns how many. A reply too short for its count appends nothing.
ZORV_PUBLIC uint ReadRecordingListReply(const QStringList &reply,
                                        std::vector<ProgramInfo *> &reclist);

// The image of a four-item preview reply, cut to its stated length and
// checked against its checksum; false (and an empty image) otherwise.
ZORV_PUBLIC bool DecodePreviewImage(const QStringList &reply,
                                    QByteArray &image);

#endif // REMOTEUTIL_P_H
