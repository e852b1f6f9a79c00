#include "tvrec.h"

#include "logging/zorvlogging.h"
#include "inputinfo.h"

#define LOC QString("TVRec[%1]: ").arg(m_cardid)

QMutex                 TVRec::cardsLock;
std::map<uint, TVRec*> TVRec::cards;

TVRec::TVRec(uint cardid) : m_cardid(cardid)
{
    QMutexLocker locker(&cardsLock);
    cards[m_cardid] = this;
}

TVRec::~TVRec()
{
    QMutexLocker locker(&cardsLock);
    auto it = cards.find(m_cardid);
    if (it != cards.end() && it->second == this)
        cards.erase(it);
}

TVRec *TVRec::GetTVRec(uint cardid)
{
    QMutexLocker locker(&cardsLock);
    auto it = cards.find(cardid);
    return (it == cards.end()) ? nullptr : it->second;
}

// Until the controller's own scheduling is in, a card is busy only when a
// controller says so.
bool TVRec::IsBusy(TunedInputInfo *busy_input, int /*time_buffer*/) const
{
    if (busy_input)
        busy_input->Clear();
    return false;
}

void TVRec::RecorderPaused(void)
{
}

void TVRec::PauseRecorder(void)
{
    LOG(VB_RECORD, LOG_ERR, LOC + "PauseRecorder() called with no recorder");
}

void TVRec::RingBufferChanged(RingBuffer * /*rb*/, RecordingInfo * /*pginfo*/,
                              RecordingQuality * /*recq*/)
{
}

bool TVRec::SetVideoFiltersForChannel(uint /*sourceid*/,
                                      const QString & /*channum*/)
{
    return false;
}

// Until the controller's own state machine is in, a controller stays idle
// and ignores the requests that would change that.
TVState TVRec::GetState(void) const
{
    return kState_None;
}

uint TVRec::GetFlags(void) const
{
    return 0;
}

void TVRec::RecordPending(const ProgramInfo * /*rcinfo*/, int /*secsleft*/,
                          bool /*hasLater*/)
{
}

void TVRec::StopLiveTV(void)
{
}

void TVRec::StopRecording(bool /*killFile*/)
{
}
