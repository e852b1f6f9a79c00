#ifndef LIVETVCHAIN_H
#define LIVETVCHAIN_H

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include "threads/referencecounter.h"
#include "zorvtvexp.h"

class ProgramInfo;
class ZorvSocket;

// One recording of a live-TV chain.
class ZTV_PUBLIC LiveTVChainEntry
{
  public:
    uint      chanid {0};
    QDateTime starttime;
    QDateTime endtime;
    // Playback cannot run on from the entry before without a break.
    bool      discontinuity {false};
    // Put in front of the recording's file name, gives where it is played
    // from.
    QString   hostprefix;
    // "DUMMY" marks an entry that switching passes over.
    QString   cardtype;
    QString   channame;
    QString   input;
};

// The recordings of one stretch of live-TV viewing, in the order the
// recorder made them. Every process that takes part (the recorder that
// appends, the controller and player that follow) holds its own object for
// the chain id; the shared state is the chain's rows in tvchain, and every
// change is broadcast as "LIVETV_CHAIN UPDATE <id>" with the whole chain
// as extra data, so followers can reload without a query.
//
// Any thread may call. Holders give their reference back with DecrRef;
// the rows stay until DestroyChain.
class ZTV_PUBLIC LiveTVChain : public ReferenceCounter
{
  public:
    LiveTVChain();
    ~LiveTVChain() override;

    LiveTVChain(const LiveTVChain &) = delete;
    LiveTVChain &operator=(const LiveTVChain &) = delete;

    // "live-<seed>-<UTC time>"; within one process a repeat in the same
    // second gets "-2", "-3" ... appended, so two chains never share rows.
    QString InitializeNewChain(const QString &seed);
    void LoadFromExistingChain(const QString &id);
    QString GetID(void) const;

    // Copied into every entry appended afterwards.
    void SetHostPrefix(const QString &prefix);
    void SetCardType(const QString &type);

    // Empties the chain and deletes its rows; nothing is broadcast.
    void DestroyChain(void);

    // Recording side; each change is broadcast.
    void AppendNewProgram(const ProgramInfo *pginfo, const QString &channum,
                          const QString &inputname, bool discont);
    void FinishedRecording(const ProgramInfo *pginfo);
    // The entry after the deleted one becomes discontinuous.
    void DeleteProgram(const ProgramInfo *pginfo);
    void BroadcastUpdate(void);

    // From the list in string-list form, or from the table when the list
    // is empty or does not parse. A pending switch whose entry has gone is
    // cancelled.
    virtual void ReloadAll(const QStringList &data = QStringList());

    QStringList entriesToStringList(void) const;
    // False, with the chain unchanged, when the list does not parse.
    bool entriesFromStringList(const QStringList &items);
    QString toString(void) const;

    // Positions: a negative one, or one at or past the end, names the last
    // entry. An empty chain gives a cleared entry.
    void GetEntryAt(int at, LiveTVChainEntry &entry) const;
    // Owned by the caller; null when the recording cannot be loaded.
    static ProgramInfo *EntryToProgram(const LiveTVChainEntry &entry);
    ProgramInfo *GetProgramAt(int at) const;
    QString GetChannelName(int pos = -1) const;
    QString GetInputName(int pos = -1) const;
    QString GetCardType(int pos = -1) const;

    // -1 when the recording is not in the chain.
    int ProgramIsAt(uint chanid, const QDateTime &starttime) const;
    int ProgramIsAt(const ProgramInfo &pginfo) const;
    // Makes the program's entry the current one and drops a pending switch.
    void SetProgram(const ProgramInfo &pginfo);
    int GetCurPos(void) const;
    int TotalSize(void) const;
    virtual bool HasNext(void) const;
    bool HasPrev(void) const;
    // Seconds of the current recording: up to now for the last entry, to
    // its end otherwise; 0 when the current position names no entry.
    int GetLengthAtCurPos(void) const;

    // Switch requests, carried out later by the player.
    void SwitchTo(int num);
    // true: the next entry; false: the previous one. Nothing happens when
    // there is none in that direction.
    virtual void SwitchToNext(bool up);
    // The jump position is kept even when no switch results.
    void JumpTo(int num, int pos);
    void JumpToNext(bool up, int pos);
    bool NeedsToSwitch(void) const;
    bool NeedsToJump(void) const;
    // Read once: the position goes back to 0.
    int GetJumpPos(void);
    void ClearSwitch(void);
    // The program to switch to, owned by the caller, and how it joins the
    // current one; null, with the outs untouched, when there is none.
    ProgramInfo *GetSwitchProgram(bool &discont, bool &newtype, int &newid);

    // Sockets of peers that follow the chain; not owned, never called.
    void SetHostSocket(ZorvSocket *sock);
    bool IsHostSocket(ZorvSocket *sock) const;
    int HostSocketCount(void) const;
    void DelHostSocket(ZorvSocket *sock);

  private:
    static LiveTVChainEntry ClearedEntry(void);
    void GetEntryAtLocked(int at, LiveTVChainEntry &entry) const;
    QString EntryToString(const LiveTVChainEntry &entry) const;

    QString                 m_chainId;
    QList<LiveTVChainEntry> m_entries;
    int                     m_nextPos {0};
    // Guards the entries, the positions and the switch state; recursive
    // because locked operations call each other.
    mutable QRecursiveMutex m_entryLock;
    QString                 m_hostPrefix;
    QString                 m_cardType;
    int                     m_currentPos {0};
    uint                    m_currentChanId {0};
    QDateTime               m_currentStart;
    int                     m_switchPos {-1};
    LiveTVChainEntry        m_switchEntry;
    int                     m_jumpPos {0};
    mutable QMutex          m_socketLock;
    QList<ZorvSocket *>     m_hostSockets;
};

#endif // LIVETVCHAIN_H
