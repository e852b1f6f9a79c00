#ifndef MDBMANAGER_H
#define MDBMANAGER_H

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

#include "zorvbaseexp.h"

class MSqlDatabase;
class QThread;
class QTimerEvent;

// The process's connection pool. A driver connection may only be used by
// the thread that opened it, so every list here is per thread.
class ZBASE_PUBLIC MDBManager
{
    friend class MSqlQuery;

  public:
    MDBManager(void);
    ~MDBManager(void);

    MDBManager(const MDBManager &) = delete;
    MDBManager &operator=(const MDBManager &) = delete;

    // Closes idle connections of the calling thread unused for over an
    // hour; with leaveOne (or on the UI thread) a fresh one replaces a list
    // that would otherwise end up empty.
    void PurgeIdleConnections(bool leaveOne = false);
    // Closes and frees every pooled and static connection of the calling
    // thread. Its in-use connection stays: live queries hold it.
    void CloseDatabases(void);

  protected:
    MSqlDatabase *popConnection(bool reuse);
    void pushConnection(MSqlDatabase *db);

    MSqlDatabase *getSchedCon(void);
    MSqlDatabase *getDDCon(void);

  private:
    MSqlDatabase *getStaticCon(MSqlDatabase **dbcon, const QString &name);
    MSqlDatabase *newConnection(void);   // m_lock held

    QMutex                                    m_lock;
    QHash<QThread *, QList<MSqlDatabase *> >  m_pool;
    QHash<QThread *, MSqlDatabase *>          m_inuse;
    QHash<QThread *, int>                     m_inuseCount;
    int                                       m_nextConnID {0};
    int                                       m_connCount {0};
    MSqlDatabase                             *m_schedCon {nullptr};
    MSqlDatabase                             *m_DDCon {nullptr};
    QHash<QThread *, QList<MSqlDatabase *> >  m_staticPool;
};

// Lives on the stack of a thread while it runs its event loop and purges
// that thread's idle connections every five minutes.
class ZBASE_PUBLIC DBPurgeHandler : public QObject
{
  public:
    DBPurgeHandler(void);

  protected:
    void timerEvent(QTimerEvent *event) override;

  private:
    int m_purgeTimer {0};
};

#endif // MDBMANAGER_H
