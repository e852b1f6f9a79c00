#ifndef PROGRAMINFOUPDATER_H
#define PROGRAMINFOUPDATER_H

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QRunnable>
#include <QVector>
#include <QWaitCondition>

#include <cstdint>

#include "zorvexp.h"

enum PINoticeType
{
    kPINoticeAdded    = 0,
    kPINoticeDeleted  = 1,
    kPINoticeChanged  = 2,
    kPINoticeFileSize = 3,
};

struct PINoticeKey
{
    uint      chanid {0};
    QDateTime recstartts;
    bool operator==(const PINoticeKey &o) const
    {
        return chanid == o.chanid && recstartts == o.recstartts;
    }
};

inline uint qHash(const PINoticeKey &key)
{
    return key.chanid ^ uint(key.recstartts.toSecsSinceEpoch());
}

struct PINoticeData
{
    PINoticeType type {kPINoticeChanged};
    uint64_t     filesize {0};
};

struct PIListNotice
{
    uint         chanid {0};
    QDateTime    recstartts;
    PINoticeType type {kPINoticeAdded};
};

// Gathers the change notices of recordings from any thread, merges those
// of one recording and sends them a little later from the global pool as
// backend messages, so a recorder saving its file size again and again
// costs one message per cycle.
class ZORV_PUBLIC ProgramInfoUpdater : public QRunnable
{
  public:
    ProgramInfoUpdater(void) { setAutoDelete(false); }

    void QueueNotice(uint chanid, const QDateTime &recstartts,
                     PINoticeType type, uint64_t filesize = 0);
    void run(void) override;

  private:
    QMutex                             m_lock;
    QWaitCondition                     m_moreWork;
    bool                               m_isRunning {false};
    QVector<PIListNotice>              m_listChanges;
    QHash<PINoticeKey, PINoticeData>   m_updates;
};

#endif // PROGRAMINFOUPDATER_H
