#include "database/mdbmanager.h"

#include <QDateTime>
#include <QThread>
#include <QTimerEvent>

#include "database/msqldatabase.h"
#include "database/zorvdb.h"
#include "hooks/programstate.h"
#include "hooks/zorvclock.h"
#include "logging/zorvlogging.h"

namespace
{
constexpr int kPurgeTimeout = 60 * 60;          // seconds idle before closing
constexpr int kPurgeIntervalMs = 5 * 60 * 1000;
}

MDBManager::MDBManager(void) = default;

MDBManager::~MDBManager(void)
{
    CloseDatabases();

    if (m_connCount != 0 || m_schedCon || m_DDCon)
    {
        LOG(VB_GENERAL, LOG_CRIT,
            "MDBManager exiting with connections still open");
    }
}

// m_lock is held by the caller.
MSqlDatabase *MDBManager::newConnection(void)
{
    auto *db = new MSqlDatabase("DBManager" + QString::number(m_nextConnID++));
    m_connCount++;
    return db;
}

MSqlDatabase *MDBManager::popConnection(bool reuse)
{
    PurgeIdleConnections(true);

    QThread *self = QThread::currentThread();
    MSqlDatabase *db = nullptr;
    {
        QMutexLocker locker(&m_lock);

        if (reuse)
        {
            db = m_inuse.value(self, nullptr);
            if (db)
            {
                m_inuseCount[self]++;
                return db;
            }
        }

        QList<MSqlDatabase *> &list = m_pool[self];
        if (list.isEmpty())
        {
            db = newConnection();
            LOG(VB_DATABASE, LOG_INFO,
                QString("New DB connection, total: %1").arg(m_connCount));
        }
        else
        {
            db = list.takeLast();
        }

        if (reuse)
        {
            m_inuseCount[self] = 1;
            m_inuse[self] = db;
        }
    }

    // Never under the lock: an open may block for the wake-up rounds.
    db->OpenDatabase(false);
    return db;
}

void MDBManager::pushConnection(MSqlDatabase *db)
{
    QThread *self = QThread::currentThread();
    {
        QMutexLocker locker(&m_lock);

        if (db && m_inuse.value(self, nullptr) == db)
        {
            if (--m_inuseCount[self] > 0)
                return;
            m_inuse[self] = nullptr;
        }

        if (db)
        {
            db->m_lastDBKick = ZorvClock::CurrentUtc();
            m_pool[self].prepend(db);
        }
    }

    PurgeIdleConnections(true);
}

void MDBManager::PurgeIdleConnections(bool leaveOne)
{
    QMutexLocker locker(&m_lock);

    if (!leaveOne && ProgramState::OnUIThread())
        leaveOne = true;

    QThread *self = QThread::currentThread();
    auto it = m_pool.find(self);
    if (it == m_pool.end())
        return;

    QList<MSqlDatabase *> &list = *it;
    QDateTime now = ZorvClock::CurrentUtc();
    int totalConn = 0;
    int purgedConn = 0;
    MSqlDatabase *newDb = nullptr;

    for (int i = 0; i < list.size(); )
    {
        totalConn++;
        MSqlDatabase *db = list[i];
        if (db->m_lastDBKick.secsTo(now) <= kPurgeTimeout)
        {
            ++i;
            continue;
        }

        bool wasLast = (i == list.size() - 1);
        list.removeAt(i);
        m_connCount--;
        purgedConn++;

        if (leaveOne && wasLast && purgedConn == totalConn)
        {
            newDb = newConnection();
            LOG(VB_GENERAL, LOG_INFO,
                QString("New DB connection, total: %1").arg(m_connCount));
            newDb->m_lastDBKick = ZorvClock::CurrentUtc();
        }

        LOG(VB_DATABASE, LOG_INFO, "Deleting idle DB connection...");
        delete db;
        LOG(VB_DATABASE, LOG_INFO, "Done deleting idle DB connection.");
    }

    if (newDb)
        list.prepend(newDb);

    if (purgedConn)
    {
        LOG(VB_DATABASE, LOG_INFO,
            QString("Purged %1 idle of %2 total DB connections.")
                .arg(purgedConn).arg(totalConn));
    }
}

MSqlDatabase *MDBManager::getStaticCon(MSqlDatabase **dbcon,
                                       const QString &name)
{
    if (!dbcon)
        return nullptr;

    MSqlDatabase *db = nullptr;
    {
        QMutexLocker locker(&m_lock);
        if (!*dbcon)
        {
            *dbcon = new MSqlDatabase(name);
            LOG(VB_GENERAL, LOG_INFO, "New static DB connection" + name);
        }
        db = *dbcon;
    }

    db->OpenDatabase(false);

    QMutexLocker locker(&m_lock);
    QList<MSqlDatabase *> &list = m_staticPool[QThread::currentThread()];
    if (!list.contains(db))
        list.push_back(db);
    return db;
}

MSqlDatabase *MDBManager::getSchedCon(void)
{
    return getStaticCon(&m_schedCon, "SchedCon");
}

MSqlDatabase *MDBManager::getDDCon(void)
{
    return getStaticCon(&m_DDCon, "DataDirectCon");
}

void MDBManager::CloseDatabases(void)
{
    QThread *self = QThread::currentThread();

    QList<MSqlDatabase *> list;
    {
        QMutexLocker locker(&m_lock);
        list = m_pool.take(self);
    }

    for (MSqlDatabase *db : list)
    {
        LOG(VB_DATABASE, LOG_INFO,
            "Closing DB connection named '" + db->m_name + "'");
        db->m_db.close();
        delete db;
        QMutexLocker locker(&m_lock);
        m_connCount--;
    }

    QMutexLocker locker(&m_lock);
    auto it = m_staticPool.find(self);
    if (it == m_staticPool.end())
        return;
    QList<MSqlDatabase *> &slist = *it;
    while (!slist.isEmpty())
    {
        MSqlDatabase *db = slist.takeFirst();
        LOG(VB_DATABASE, LOG_INFO,
            "Closing DB connection named '" + db->m_name + "'");
        db->m_db.close();
        delete db;
        if (db == m_schedCon)
            m_schedCon = nullptr;
        if (db == m_DDCon)
            m_DDCon = nullptr;
    }
    m_staticPool.erase(it);
}

DBPurgeHandler::DBPurgeHandler(void)
{
    m_purgeTimer = startTimer(kPurgeIntervalMs);
}

void DBPurgeHandler::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_purgeTimer)
        GetZorvDB()->GetDBManager()->PurgeIdleConnections(false);
}
