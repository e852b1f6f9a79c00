#ifndef PLAYERCONTEXT_H
#define PLAYERCONTEXT_H

// One player slot: the player, the ring buffer it reads and the program it
// plays, which is marked in use for as long as the slot holds it.

#include <QString>

#include "zorvtvexp.h"

class LiveTVChain;
class ProgramInfo;
class RemoteEncoder;
class RingBuffer;
class ZorvPlayer;

class ZTV_PUBLIC PlayerContext
{
  public:
    // inUseID names the use in the program's in-use marks.
    explicit PlayerContext(const QString &inUseID = QString("Unknown"));
    // Deletes the player and the ring buffer and drops the in-use mark.
    ~PlayerContext();

    PlayerContext(const PlayerContext &) = delete;
    PlayerContext &operator=(const PlayerContext &) = delete;

    // Each setter takes ownership and deletes what it replaces.
    void SetPlayer(ZorvPlayer *newplayer);
    void SetRingBuffer(RingBuffer *buf);
    // Stores a copy and marks it in use (unless the database is ignored);
    // the previous program's mark goes first. Null clears the slot.
    void SetPlayingInfo(const ProgramInfo *info);

    ZorvPlayer *GetPlayer(void) const { return m_player; }
    RingBuffer *GetRingBuffer(void) const { return m_buffer; }
    const ProgramInfo *GetPlayingInfo(void) const { return m_playingInfo; }
    QString GetRecUsage(void) const { return m_recUsage; }

    // The recorder client of a recording still being written; owned,
    // deleted when replaced.
    void SetRecorder(RemoteEncoder *rec);
    RemoteEncoder *GetRecorder(void) const { return m_recorder; }
    // The live-TV chain; the slot holds the caller's reference and drops
    // it when the chain is replaced.
    void SetTVChain(LiveTVChain *chain);
    LiveTVChain *GetTVChain(void) const { return m_tvchain; }

  private:
    QString      m_recUsage;
    ZorvPlayer  *m_player {nullptr};
    RingBuffer  *m_buffer {nullptr};
    ProgramInfo *m_playingInfo {nullptr};
    RemoteEncoder *m_recorder {nullptr};
    LiveTVChain  *m_tvchain {nullptr};
};

#endif // PLAYERCONTEXT_H
