#include "tvremoteutil.h"
#include "tvremoteutil_p.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>

#include "cardutil.h"
#include "core/zorvcorecontext.h"
#include "hooks/zorvclock.h"
#include "logging/zorvlogging.h"
#include "programinfo.h"
#include "remoteencoder.h"
#include "threads/mthread.h"
#include "tvrec.h"

namespace
{
// A recorder that keeps reporting a pending state change is given up on
// after this long, so one stuck card cannot hold the caller for good.
const qint64 kChangingStateLimitMs = 7000;

std::atomic<RemoteClockFunc> s_testClock {nullptr};
std::atomic<RemoteRequestObserver> s_observer {nullptr};

qint64 ElapsedMs(void)
{
    RemoteClockFunc clock = s_testClock.load();
    return clock ? clock() : ZorvClock::ElapsedMs();
}

// The controller of the card, when this program is the backend that
// holds it.
TVRec *LocalController(uint cardid)
{
    if (!gCoreContext || !gCoreContext->IsBackend())
        return nullptr;
    return TVRec::GetTVRec(cardid);
}

bool Exchange(QStringList &strlist, bool quick = false)
{
    if (RemoteRequestObserver observer = s_observer.load())
        observer(strlist, quick);
    return gCoreContext && gCoreContext->SendReceiveStringList(strlist, quick,
                                                               true);
}

QStringList EncoderRequest(uint cardid, const QString &command)
{
    return {QString("QUERY_REMOTEENCODER %1").arg(cardid), command};
}

QStringList RecorderRequest(uint cardid, const QString &command)
{
    return {QString("QUERY_RECORDER %1").arg(cardid), command};
}

bool IsOK(const QStringList &reply)
{
    return reply.value(0).toUpper() == "OK";
}

RemoteEncoder *RecorderFromReply(const QStringList &reply, bool with_number,
                                 int number = -1)
{
    QString host;
    short port = 0;
    if (!ReadRecorderReply(reply, with_number, number, host, port))
        return nullptr;
    return new RemoteEncoder(number, host, port);
}
}

bool ReadRecorderReply(const QStringList &reply, bool with_number,
                       int &number, QString &host, short &port)
{
    // A short reply names no recorder; reading past it would invent one.
    const int first = with_number ? 1 : 0;
    if (reply.size() < first + 2)
        return false;
    if (with_number)
        number = reply[0].toInt();
    host = reply[first];
    port = static_cast<short>(reply[first + 1].toInt());
    return true;
}

std::vector<InputInfo> ReadFreeInputsReply(const QStringList &reply)
{
    std::vector<InputInfo> inputs;
    if (reply.isEmpty() || reply[0] == "EMPTY_LIST")
        return inputs;

    QStringList::const_iterator it = reply.cbegin();
    while (it != reply.cend())
    {
        InputInfo info;
        if (!info.FromStringList(it, reply.cend()))
            break;
        inputs.push_back(info);
    }
    return inputs;
}

InputInfo ReadBusyInputReply(const QStringList &reply)
{
    if (reply.isEmpty() || reply[0] == "EMPTY_LIST")
        return InputInfo();

    InputInfo info;
    QStringList::const_iterator it = reply.cbegin();
    if (!info.FromStringList(it, reply.cend()))
        return InputInfo();
    return info;
}

bool ReadIsBusyReply(const QStringList &reply, TunedInputInfo &busy_input)
{
    if (reply.isEmpty())
        return true;

    bool busy = reply[0].toInt() != 0;
    QStringList::const_iterator it = reply.cbegin() + 1;
    if (!busy_input.FromStringList(it, reply.cend()))
        return true;
    return busy;
}

uint RemoteGetFlags(uint cardid)
{
    if (TVRec *rec = LocalController(cardid))
        return rec->GetFlags();

    QStringList strlist = EncoderRequest(cardid, "GET_FLAGS");
    if (!Exchange(strlist))
        return 0;
    return strlist[0].toUInt();
}

TVState RemoteGetState(uint cardid)
{
    if (TVRec *rec = LocalController(cardid))
        return rec->GetState();

    QStringList strlist = EncoderRequest(cardid, "GET_STATE");
    if (!Exchange(strlist))
        return kState_ChangingState;
    return static_cast<TVState>(strlist[0].toInt());
}

bool RemoteRecordPending(uint cardid, const ProgramInfo *pginfo, int secsleft,
                         bool hasLater)
{
    if (TVRec *rec = LocalController(cardid))
    {
        rec->RecordPending(pginfo, secsleft, hasLater);
        return true;
    }
    if (!pginfo)
        return false;

    QStringList strlist = EncoderRequest(cardid, "RECORD_PENDING");
    strlist << QString::number(secsleft) << QString::number(hasLater ? 1 : 0);
    pginfo->ToStringList(strlist);
    return Exchange(strlist) && IsOK(strlist);
}

bool RemoteStopLiveTV(uint cardid)
{
    if (TVRec *rec = LocalController(cardid))
    {
        rec->StopLiveTV();
        return true;
    }

    QStringList strlist = EncoderRequest(cardid, "STOP_LIVETV");
    return Exchange(strlist) && IsOK(strlist);
}

bool RemoteStopRecording(uint cardid)
{
    if (TVRec *rec = LocalController(cardid))
    {
        rec->StopRecording(false);
        return true;
    }

    QStringList strlist = EncoderRequest(cardid, "STOP_RECORDING");
    return Exchange(strlist) && IsOK(strlist);
}

bool RemoteIsBusy(uint cardid, TunedInputInfo &busy_input)
{
    busy_input.Clear();
    if (TVRec *rec = LocalController(cardid))
        return rec->IsBusy(&busy_input, 5);

    QStringList strlist = EncoderRequest(cardid, "IS_BUSY");
    if (!Exchange(strlist))
        return true;
    return ReadIsBusyReply(strlist, busy_input);
}

void RemoteStopRecording(const ProgramInfo *pginfo)
{
    if (!pginfo)
        return;
    QStringList strlist("STOP_RECORDING");
    pginfo->ToStringList(strlist);
    Exchange(strlist);
}

void RemoteCancelNextRecording(uint cardid, bool cancel)
{
    QStringList strlist = RecorderRequest(cardid, "CANCEL_NEXT_RECORDING");
    strlist << QString::number(cancel ? 1 : 0);
    Exchange(strlist);
}

RemoteEncoder *RemoteRequestNextFreeRecorder(int curr)
{
    QStringList strlist{"GET_NEXT_FREE_RECORDER", QString::number(curr)};
    if (!Exchange(strlist, true))
        return nullptr;
    return RecorderFromReply(strlist, true);
}

RemoteEncoder *RemoteRequestRecorder(void)
{
    QStringList strlist("GET_FREE_RECORDER");
    if (!Exchange(strlist, true))
        return nullptr;
    return RecorderFromReply(strlist, true);
}

RemoteEncoder *RemoteGetExistingRecorder(const ProgramInfo *pginfo)
{
    if (!pginfo)
        return nullptr;
    QStringList strlist("GET_RECORDER_NUM");
    pginfo->ToStringList(strlist);
    if (!Exchange(strlist))
        return nullptr;
    return RecorderFromReply(strlist, true);
}

RemoteEncoder *RemoteGetExistingRecorder(int recordernum)
{
    QStringList strlist{"GET_RECORDER_FROM_NUM", QString::number(recordernum)};
    if (!Exchange(strlist))
        return nullptr;
    return RecorderFromReply(strlist, false, recordernum);
}

std::vector<InputInfo> RemoteRequestFreeInputList(
    uint cardid, const std::vector<uint> &excluded_cardids)
{
    QStringList strlist = RecorderRequest(cardid, "GET_FREE_INPUTS");
    for (uint excluded : excluded_cardids)
        strlist << QString::number(excluded);
    if (!Exchange(strlist))
        return {};
    return ReadFreeInputsReply(strlist);
}

std::vector<uint> RemoteRequestFreeRecorderList(
    const std::vector<uint> &excluded_cardids)
{
    std::vector<uint> result;
    for (uint cardid : CardUtil::GetCardList())
    {
        for (const InputInfo &input :
             RemoteRequestFreeInputList(cardid, excluded_cardids))
        {
            if (std::find(result.begin(), result.end(), input.cardid) ==
                result.end())
                result.push_back(input.cardid);
        }
    }

    if (VERBOSE_LEVEL_CHECK(VB_CHANNEL, LOG_INFO))
    {
        QString msg("RemoteRequestFreeRecorderList returned {");
        for (uint id : result)
            msg += QString(" %1").arg(id);
        msg += "}";
        LOG(VB_CHANNEL, LOG_INFO, msg);
    }
    return result;
}

RemoteEncoder *RemoteRequestFreeRecorderFromList(
    const QStringList &qualifiedRecorders,
    const std::vector<uint> &excluded_cardids)
{
    std::vector<uint> freeRecorders =
        RemoteRequestFreeRecorderList(excluded_cardids);
    for (const QString &recorder : qualifiedRecorders)
    {
        bool ok = false;
        uint cardid = recorder.toUInt(&ok);
        if (ok && std::find(freeRecorders.begin(), freeRecorders.end(),
                            cardid) != freeRecorders.end())
            return RemoteGetExistingRecorder(static_cast<int>(cardid));
    }
    return nullptr;
}

InputInfo RemoteRequestBusyInputID(uint cardid)
{
    QStringList strlist = RecorderRequest(cardid, "GET_BUSY_INPUT");
    if (!Exchange(strlist))
        return InputInfo();
    return ReadBusyInputReply(strlist);
}

bool RemoteGetRecordingStatus(std::vector<TunerStatus> *tunerList,
                              bool list_inactive)
{
    bool isRecording = false;
    std::vector<uint> cardids = CardUtil::GetCardList();
    if (tunerList)
        tunerList->clear();

    for (uint cardid : cardids)
    {
        TunerStatus status;
        status.cardId = cardid;

        // A failed query leaves the state at ChangingState, which lists
        // the card as one whose state is unknown rather than idle.
        TVState state = kState_ChangingState;
        const qint64 started = ElapsedMs();
        while (state == kState_ChangingState)
        {
            QStringList strlist = EncoderRequest(cardid, "GET_STATE");
            if (!Exchange(strlist))
                break;
            state = static_cast<TVState>(strlist[0].toInt());
            if (state != kState_ChangingState ||
                ElapsedMs() - started >= kChangingStateLimitMs)
                break;
            MThread::usleep(5000);
        }

        status.recording = (state == kState_RecordingOnly ||
                            state == kState_WatchingRecording);
        if (status.recording)
        {
            isRecording = true;
            if (!tunerList)
                return true;

            QStringList strlist = RecorderRequest(cardid, "GET_RECORDING");
            Exchange(strlist);
            ProgramInfo progInfo(strlist);
            status.title = progInfo.GetTitle();
            status.subtitle = progInfo.GetSubtitle();
            status.channelName = progInfo.GetChannelName();
            status.startTime = progInfo.GetScheduledStartTime();
            status.endTime = progInfo.GetScheduledEndTime();
        }
        else if (!list_inactive)
        {
            continue;
        }

        if (!tunerList)
            continue;
        if (state == kState_ChangingState)
            status.title = QCoreApplication::translate(
                "QObject", "Error querying recorder state");
        tunerList->push_back(status);
    }
    return isRecording;
}

void SetRemoteStateClockForTesting(RemoteClockFunc clock)
{
    s_testClock.store(clock);
}

void SetRemoteRequestObserverForTesting(RemoteRequestObserver obs)
{
    s_observer.store(obs);
}
