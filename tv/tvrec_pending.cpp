// The recorder controller's pending recordings: notices of recordings
// about to start, their announcement to the frontends, and the cards that
// share an input group with the recording's input.

#include "tvrec.h"

#include <memory>

#include "cardutil.h"
#include "channelutil.h"
#include "core/zorvcorecontext.h"
#include "events/zorvevent.h"
#include "inputinfo.h"
#include "logging/zorvlogging.h"
#include "programinfo.h"
#include "recorders/channelbase.h"
#include "recordinginfo.h"
#include "tvremoteutil.h"

#define LOC QString("TVRec[%1]: ").arg(m_cardId)

void TVRec::RecordPending(const ProgramInfo *rcinfo, int secsleft,
                          bool hasLater)
{
    if (!rcinfo)
        return;

    m_stateLock.lock();
    m_pendingLock.lock();

    if (secsleft < 0)
    {
        RevokePending(rcinfo->GetCardID(), rcinfo);
        m_pendingLock.unlock();
        m_stateLock.unlock();
        return;
    }

    LOG(VB_RECORD, LOG_INFO, LOC + QString("RecordPending on inputid %1")
                                       .arg(rcinfo->GetInputID()));

    const uint cardid = rcinfo->GetCardID();
    PendingRecording pending;
    pending.program = new ProgramInfo(*rcinfo);
    pending.startTime = Now().addSecs(secsleft);
    pending.hasLaterShowing = hasLater;
    pending.askUser = true;

    auto it = m_pendingRecordings.find(cardid);
    if (it != m_pendingRecordings.end())
    {
        delete it->second.program;
        it->second = pending;
    }
    else
    {
        m_pendingRecordings[cardid] = pending;
    }

    if (cardid != m_cardId)
    {
        m_pendingLock.unlock();
        m_stateLock.unlock();
        return;
    }

    const std::vector<uint> cardids =
        CardUtil::GetConflictingCards(rcinfo->GetInputID(), m_cardId);
    m_pendingRecordings[cardid].conflictingCards = cardids;

    // The other cards' controllers may live in this process and take
    // their own locks.
    m_pendingLock.unlock();
    m_stateLock.unlock();
    for (uint id : cardids)
        RemoteRecordPending(id, rcinfo, secsleft, hasLater);
}

void TVRec::RevokePending(uint cardid, const ProgramInfo *pginfo)
{
    QMutexLocker pendlock(&m_pendingLock);

    LOG(VB_RECORD, LOG_INFO, LOC + "Pending recording revoked on " +
                                 QString("inputid %1").arg(pginfo->GetInputID()));

    auto it = m_pendingRecordings.find(cardid);
    if (it != m_pendingRecordings.end())
    {
        it->second.askUser = false;
        it->second.revoked = true;
        it->second.cancelled = true;
    }
}

void TVRec::CancelNextRecording(bool cancel)
{
    QMutexLocker pendlock(&m_pendingLock);
    LOG(VB_RECORD, LOG_INFO, LOC + QString("CancelNextRecording(%1) -- begin")
                                       .arg(cancel ? 1 : 0));

    auto it = m_pendingRecordings.find(m_cardId);
    if (it == m_pendingRecordings.end())
    {
        LOG(VB_RECORD, LOG_INFO, LOC + QString("CancelNextRecording(%1) -- "
                                               "error, unknown recording")
                                           .arg(cancel ? 1 : 0));
        return;
    }

    if (cancel)
    {
        // The entry may be replaced while the lock is down.
        const std::vector<uint> cardids = it->second.conflictingCards;
        const ProgramInfo program(*it->second.program);

        for (uint cardid : cardids)
        {
            LOG(VB_RECORD, LOG_INFO, LOC +
                QString("CancelNextRecording -- cardid 0x%1")
                    .arg(cardid, 0, 16));

            pendlock.unlock();
            RemoteRecordPending(cardid, &program, -1, false);
            pendlock.relock();
        }

        LOG(VB_RECORD, LOG_INFO, LOC +
            QString("CancelNextRecording -- cardid %1").arg(m_cardId));

        // Our own entry needs no state lock: the caller may hold it on
        // another thread, or this one may not.
        RevokePending(m_cardId, &program);
    }
    else
    {
        it->second.cancelled = false;
    }

    LOG(VB_RECORD, LOG_INFO, LOC + QString("CancelNextRecording(%1) -- end")
                                       .arg(cancel ? 1 : 0));
}

void TVRec::HandlePendingRecordings(void)
{
    QMutexLocker pendlock(&m_pendingLock);

    if (m_pendingRecordings.empty())
        return;

    const QDateTime now = Now();
    for (auto it = m_pendingRecordings.begin(); it != m_pendingRecordings.end();)
    {
        if (now > it->second.startTime.addSecs(30))
        {
            LOG(VB_RECORD, LOG_INFO, LOC + "Deleting stale pending recording " +
                QString("%1 '%2'").arg(it->second.program->GetCardID())
                                  .arg(it->second.program->GetTitle()));
            delete it->second.program;
            it = m_pendingRecordings.erase(it);
        }
        else
        {
            ++it;
        }
    }

    if (m_pendingRecordings.empty())
        return;

    // Live TV on this card that the viewer keeps as a recording running
    // past the start makes the recording pointless.
    bool has_rec = false;
    auto only = m_pendingRecordings.begin();
    if (m_pendingRecordings.size() == 1 && only->second.askUser &&
        only->second.program->GetCardID() == m_cardId &&
        GetState() == kState_WatchingLiveTV)
    {
        CheckForRecGroupChange();
        has_rec = m_pseudoLiveTVRecording &&
                  (m_pseudoLiveTVRecording->GetRecordingEndTime() >
                   only->second.startTime);
    }

    for (auto &entry : m_pendingRecordings)
    {
        PendingRecording &pending = entry.second;
        if (!pending.askUser && !pending.revoked)
            continue;

        const int timeuntil = pending.revoked ? -1
                                              : now.secsTo(pending.startTime);

        if (has_rec)
            pending.cancelled = true;

        const QString query = QString("ASK_RECORDING %1 %2 %3 %4")
            .arg(m_cardId).arg(timeuntil)
            .arg(has_rec ? 1 : 0).arg(pending.hasLaterShowing ? 1 : 0);

        LOG(VB_GENERAL, LOG_INFO, LOC + query);

        QStringList msg;
        pending.program->ToStringList(msg);
        if (gCoreContext)
            gCoreContext->dispatch(ZorvEvent(query, msg));

        pending.askUser = false;
        pending.revoked = false;
    }
}

bool TVRec::IsBusy(TunedInputInfo *busy_input, int time_buffer) const
{
    TunedInputInfo dummy;
    if (!busy_input)
        busy_input = &dummy;

    busy_input->Clear();

    if (!m_channel)
        return false;

    if (m_channel->GetConnectedInputs().empty())
        return false;

    uint chanid = 0;

    if (GetState() != kState_None)
    {
        busy_input->inputid = static_cast<uint>(m_channel->GetCurrentInputNum());
        chanid = static_cast<uint>(m_channel->GetChanID());
    }

    std::unique_ptr<ProgramInfo> program;
    QDateTime startTime;
    {
        QMutexLocker pendlock(&m_pendingLock);
        auto it = m_pendingRecordings.find(m_cardId);
        if (it != m_pendingRecordings.end())
        {
            program = std::make_unique<ProgramInfo>(*it->second.program);
            startTime = it->second.startTime;
        }
    }

    if (!busy_input->inputid && program)
    {
        const int timeLeft = Now().secsTo(startTime);
        if (timeLeft <= time_buffer)
        {
            QString channum;
            QString input;
            if (program->QueryTuningInfo(channum, input))
            {
                busy_input->inputid =
                    static_cast<uint>(m_channel->GetInputByName(input));
                chanid = program->GetChanID();
            }
        }
    }

    if (busy_input->inputid)
    {
        CardUtil::GetInputInfo(*busy_input);
        busy_input->chanid = chanid;
        const uint mplexid = ChannelUtil::GetMplexID(chanid);
        // 32767 is what the table holds for no multiplex.
        busy_input->mplexid = (mplexid == 32767) ? 0 : mplexid;
    }

    return busy_input->inputid != 0;
}
