#ifndef TVREMOTEUTIL_H
#define TVREMOTEUTIL_H

// Questions and commands for recorders that may live in another backend.
// A recorder is addressed by its card id. Each call either asks the
// recorder controller of this process (only inside a backend, and only
// where noted) or sends one request to the master backend through the core
// context and blocks until the answer; a request that is not answered
// gives the neutral result that each function names. Any thread may call.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

#include "inputinfo.h"
#include "tv.h"
#include "zorvtvexp.h"

class ProgramInfo;
class RemoteEncoder;

// One recorder as RemoteGetRecordingStatus lists it.
class ZTV_PUBLIC TunerStatus
{
  public:
    uint      cardId {0};
    bool      recording {false};
    QString   channelName;
    // "Error querying recorder state" when the state could not be read.
    QString   title;
    QString   subtitle;
    QDateTime startTime;
    QDateTime endTime;
};

// The six calls below that name a controller use it directly inside a
// backend that holds the recorder, and send nothing.

// TVRec::GetFlags; 0 when not answered.
ZTV_PUBLIC uint RemoteGetFlags(uint cardid);
// TVRec::GetState; kState_ChangingState when not answered.
ZTV_PUBLIC TVState RemoteGetState(uint cardid);
// TVRec::RecordPending; a negative secsleft revokes the pending recording.
ZTV_PUBLIC bool RemoteRecordPending(uint cardid, const ProgramInfo *pginfo,
                                    int secsleft, bool hasLater);
// TVRec::StopLiveTV.
ZTV_PUBLIC bool RemoteStopLiveTV(uint cardid);
// TVRec::StopRecording, an ordinary stop.
ZTV_PUBLIC bool RemoteStopRecording(uint cardid);
// TVRec::IsBusy with a look-ahead of 5 s; busy whenever it cannot tell.
ZTV_PUBLIC bool RemoteIsBusy(uint cardid, TunedInputInfo &busy_input);

// Asks the master to stop the recording of the program.
ZTV_PUBLIC void RemoteStopRecording(const ProgramInfo *pginfo);
ZTV_PUBLIC void RemoteCancelNextRecording(uint cardid, bool cancel);

// Recorder clients, owned by the caller; null when none was given. A
// negative number from the backend gives a client whose IsValidRecorder is
// false.
ZTV_PUBLIC RemoteEncoder *RemoteRequestNextFreeRecorder(int curr);
ZTV_PUBLIC RemoteEncoder *RemoteRequestRecorder(void);
ZTV_PUBLIC RemoteEncoder *RemoteGetExistingRecorder(const ProgramInfo *pginfo);
ZTV_PUBLIC RemoteEncoder *RemoteGetExistingRecorder(int recordernum);
// The first recorder of the list that has a free input.
ZTV_PUBLIC RemoteEncoder *RemoteRequestFreeRecorderFromList(
    const QStringList &qualifiedRecorders,
    const std::vector<uint> &excluded_cardids);

ZTV_PUBLIC std::vector<InputInfo> RemoteRequestFreeInputList(
    uint cardid, const std::vector<uint> &excluded_cardids);
// Card ids with a free input, in the order first found, each once.
ZTV_PUBLIC std::vector<uint> RemoteRequestFreeRecorderList(
    const std::vector<uint> &excluded_cardids);
// An empty record when the recorder is not busy or did not answer.
ZTV_PUBLIC InputInfo RemoteRequestBusyInputID(uint cardid);

// Whether any recorder records. Without a list it stops at the first one
// that does; with a list it lists the recording recorders, and with
// list_inactive every recorder.
ZTV_PUBLIC bool RemoteGetRecordingStatus(
    std::vector<TunerStatus> *tunerList = nullptr,
    bool list_inactive = false);

#endif // TVREMOTEUTIL_H
