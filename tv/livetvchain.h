#ifndef LIVETVCHAIN_H
#define LIVETVCHAIN_H

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "zorvtvexp.h"

// The recordings of one live-TV session, in chain order. This holds only
// what a ring buffer playing live TV asks of the chain: whether another
// recording follows, a request to move to it, and reloading the entries.
// The switch itself is carried out later by the player.
class ZTV_PUBLIC LiveTVChain
{
  public:
    explicit LiveTVChain(const QString &chainid = QString());
    virtual ~LiveTVChain() = default;

    LiveTVChain(const LiveTVChain &) = delete;
    LiveTVChain &operator=(const LiveTVChain &) = delete;

    QString GetID(void) const { return m_id; }

    virtual bool HasNext(void) const;
    // true: the next entry; false: the previous one. Nothing happens when
    // there is none in that direction.
    virtual void SwitchToNext(bool up);
    // Entries from the list, or from the chain's tvchain rows when the
    // list is empty.
    virtual void ReloadAll(const QStringList &data = QStringList());

    int GetCurPos(void) const;
    int GetSwitchTarget(void) const;
    QStringList GetEntries(void) const;

  private:
    mutable QMutex m_lock;
    QString        m_id;
    QStringList    m_entries;
    int            m_curPos {0};
    int            m_switchId {-1};
};

#endif // LIVETVCHAIN_H
