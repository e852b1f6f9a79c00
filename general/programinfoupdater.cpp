#include "programinfoupdater.h"

#include <QThread>

#include "core/zorvcorecontext.h"
#include "threads/mthreadpool.h"

void ProgramInfoUpdater::QueueNotice(uint chanid, const QDateTime &recstartts,
                                     PINoticeType type, uint64_t filesize)
{
    QMutexLocker locker(&m_lock);
    if (type == kPINoticeChanged || type == kPINoticeFileSize)
    {
        PINoticeKey key {chanid, recstartts};
        auto it = m_updates.find(key);
        if (it == m_updates.end())
            m_updates.insert(key, PINoticeData {type, filesize});
        // A change notice absorbs a file size; a file size never
        // replaces a pending change.
        else if (type == it->type || type == kPINoticeChanged)
            *it = PINoticeData {type, filesize};
    }
    else
    {
        m_listChanges.append(PIListNotice {chanid, recstartts, type});
    }

    if (m_isRunning)
    {
        m_moreWork.wakeAll();
    }
    else
    {
        m_isRunning = true;
        MThreadPool::globalInstance()->start(this, "ProgramInfoUpdater");
    }
}

void ProgramInfoUpdater::run(void)
{
    while (true)
    {
        bool workDone = false;

        // Notices that come in a burst gather and merge meanwhile.
        QThread::msleep(50);

        QMutexLocker locker(&m_lock);

        for (const PIListNotice &notice : qAsConst(m_listChanges))
        {
            if (notice.type != kPINoticeAdded &&
                notice.type != kPINoticeDeleted)
                continue;
            workDone = true;
            QString msg = QString("RECORDING_LIST_CHANGE %1 %2 %3")
                .arg(notice.type == kPINoticeAdded ? "ADD" : "DELETE")
                .arg(notice.chanid)
                .arg(notice.recstartts.toString(Qt::ISODate));
            if (gCoreContext)
                gCoreContext->SendMessage(msg);
        }
        m_listChanges.clear();

        for (auto it = m_updates.cbegin(); it != m_updates.cend(); ++it)
        {
            workDone = true;
            QString start = it.key().recstartts.toString(Qt::ISODate);
            QString msg;
            if (it->type == kPINoticeFileSize)
                msg = QString("UPDATE_FILE_SIZE %1 %2 %3")
                    .arg(it.key().chanid).arg(start).arg(it->filesize);
            else
                msg = QString("MASTER_UPDATE_PROG_INFO %1 %2")
                    .arg(it.key().chanid).arg(start);
            if (gCoreContext)
                gCoreContext->SendMessage(msg);
        }
        m_updates.clear();

        if (workDone)
            m_moreWork.wait(&m_lock, 1000);

        if (!workDone)
        {
            m_isRunning = false;
            return;
        }
    }
}
