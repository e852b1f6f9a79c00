#ifndef TVREMOTEUTIL_P_H
#define TVREMOTEUTIL_P_H

// The readers of backend replies behind the recorder queries, apart from
// the exchange so that the fuzz targets can feed them.

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <vector>

#include "inputinfo.h"
#include "zorvtvexp.h"

// A reply that names a recorder: number, host and port, or only host and
// port when with_number is false. False when the reply is too short.
ZTV_PUBLIC bool ReadRecorderReply(const QStringList &reply, bool with_number,
                                  int &number, QString &host, short &port);

// The input records of a free-input reply up to the first one that does
// not parse; none for "EMPTY_LIST".
ZTV_PUBLIC std::vector<InputInfo> ReadFreeInputsReply(const QStringList &reply);

// The one input record of a busy-input reply, or an empty record.
ZTV_PUBLIC InputInfo ReadBusyInputReply(const QStringList &reply);

// The flag and tuned input of an "IS_BUSY" reply; busy when the reply
// cannot be read.
ZTV_PUBLIC bool ReadIsBusyReply(const QStringList &reply,
                                TunedInputInfo &busy_input);

// Test seams. The steady millisecond clock that bounds how long a recorder
// that keeps answering "ChangingState" is polled, and a function told of
// each request with its quick time-out flag just before it goes to the
// master. Null puts the real clock back or stops the telling.
using RemoteClockFunc = qint64 (*)(void);
ZTV_PUBLIC void SetRemoteStateClockForTesting(RemoteClockFunc clock);
using RemoteRequestObserver = void (*)(const QStringList &request, bool quick);
ZTV_PUBLIC void SetRemoteRequestObserverForTesting(RemoteRequestObserver obs);

#endif // TVREMOTEUTIL_P_H
