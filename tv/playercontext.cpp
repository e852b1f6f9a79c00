#include "playercontext.h"

#include "database/zorvdb.h"
#include "livetvchain.h"
#include "programinfo.h"
#include "remoteencoder.h"
#include "ringbuffer.h"
#include "zorvplayer.h"

PlayerContext::PlayerContext(const QString &inUseID)
    : m_recUsage(inUseID)
{
}

PlayerContext::~PlayerContext()
{
    // The player reads the ring buffer: it goes first.
    SetPlayer(nullptr);
    SetRingBuffer(nullptr);
    SetPlayingInfo(nullptr);
    SetRecorder(nullptr);
    SetTVChain(nullptr);
}

void PlayerContext::SetPlayer(ZorvPlayer *newplayer)
{
    if (newplayer == m_player)
        return;
    delete m_player;
    m_player = newplayer;
}

void PlayerContext::SetRingBuffer(RingBuffer *buf)
{
    if (buf == m_buffer)
        return;
    delete m_buffer;
    m_buffer = buf;
}

void PlayerContext::SetPlayingInfo(const ProgramInfo *info)
{
    if (info && info == m_playingInfo)
        return;

    bool ignoreDB = GetZorvDB()->IsDatabaseIgnored();

    if (m_playingInfo)
    {
        if (!ignoreDB)
            m_playingInfo->MarkAsInUse(false, m_recUsage);
        delete m_playingInfo;
        m_playingInfo = nullptr;
    }

    if (info)
    {
        m_playingInfo = new ProgramInfo(*info);
        if (!ignoreDB)
            m_playingInfo->MarkAsInUse(true, m_recUsage);
    }
}

void PlayerContext::SetRecorder(RemoteEncoder *rec)
{
    if (rec == m_recorder)
        return;
    delete m_recorder;
    m_recorder = rec;
}

void PlayerContext::SetTVChain(LiveTVChain *chain)
{
    if (chain == m_tvchain)
        return;
    if (m_tvchain)
        m_tvchain->DecrRef();
    m_tvchain = chain;
}
