#include "recorders/streamhandler.h"

#include <algorithm>

#include "logging/zorvlogging.h"
#include "network/urlmask.h"

#define LOC QString("SH(%1): ").arg(LogKey())

StreamHandler::StreamHandler(const QString &device_key)
    : MThread("StreamHandler"), m_deviceKey(device_key)
{
}

StreamHandler::~StreamHandler()
{
    QMutexLocker listenerLocker(&m_listenerChangeLock);
    {
        QMutexLocker locker(&m_streamDataLock);
        if (!m_streamDataList.empty())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "dtor & _stream_data_list not empty");
        }
    }

    if (IsActive())
        Stop();
    // A thread that reported its end may still be on its way out.
    MThread::wait();

    QMutexLocker filterLocker(&m_filterLock);
    for (auto &entry : m_pidFilters)
        delete entry.second;
    m_pidFilters.clear();
}

QString StreamHandler::LogKey(void) const
{
    return MaskUrlSecrets(m_deviceKey);
}

void StreamHandler::AddListener(MPEGStreamData *data,
                                bool allow_section_reader,
                                bool needs_buffering,
                                const QString &output_file)
{
    QMutexLocker listenerLocker(&m_listenerChangeLock);

    const QString address = QString::number(quintptr(data), 16);
    LOG(VB_RECORD, LOG_INFO, LOC + QString("AddListener(0x%1) -- begin")
        .arg(address));
    if (!data)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("AddListener(0x%1) -- null data")
            .arg(address));
        return;
    }

    {
        QMutexLocker locker(&m_streamDataLock);
        LOG(VB_RECORD, LOG_INFO, LOC + QString("AddListener(0x%1) -- locked")
            .arg(address));

        {
            QMutexLocker runLocker(&m_runStateLock);
            if (m_streamDataList.empty())
            {
                m_sectionsAllowed = allow_section_reader;
                m_wantBuffering   = needs_buffering;
            }
            else
            {
                m_sectionsAllowed = m_sectionsAllowed && allow_section_reader;
                m_wantBuffering   = m_wantBuffering || needs_buffering;
            }
        }

        if (m_streamDataList.contains(data))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Programmer Error, attempted to add a listener which "
                "is already being listened to.");
        }
        else
        {
            m_streamDataList[data] = output_file;
        }

        if (!output_file.isEmpty())
            AttachOutputFile(output_file);
    }

    Start();

    LOG(VB_RECORD, LOG_INFO, LOC + QString("AddListener(0x%1) -- end")
        .arg(address));
}

void StreamHandler::RemoveListener(MPEGStreamData *data)
{
    QMutexLocker listenerLocker(&m_listenerChangeLock);

    const QString address = QString::number(quintptr(data), 16);
    LOG(VB_RECORD, LOG_INFO, LOC + QString("RemoveListener(0x%1) -- begin")
        .arg(address));
    if (!data)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("RemoveListener(0x%1) -- null data").arg(address));
        return;
    }

    bool empty = false;
    {
        QMutexLocker locker(&m_streamDataLock);
        LOG(VB_RECORD, LOG_INFO, LOC + QString("RemoveListener(0x%1) -- locked")
            .arg(address));

        auto it = m_streamDataList.find(data);
        if (it != m_streamDataList.end())
        {
            if (!it.value().isEmpty())
                DetachOutputFile(it.value());
            m_streamDataList.erase(it);
        }
        empty = m_streamDataList.empty();
    }

    // Outside the stream-data lock: the thread may be in the middle of a
    // delivery and must be able to finish it.
    if (empty)
        Stop();

    LOG(VB_RECORD, LOG_INFO, LOC + QString("RemoveListener(0x%1) -- end")
        .arg(address));
}

void StreamHandler::Start(void)
{
    QMutexLocker locker(&m_runStateLock);

    if (m_isRunning)
    {
        const bool restart =
            (m_sectionReaderActive && !m_sectionsAllowed) ||
            (m_wantBuffering && !m_bufferingActive);
        if (restart)
        {
            LOG(VB_RECORD, LOG_INFO, LOC + "Restarting StreamHandler");
            RequestRunning(false);
            locker.unlock();
            MThread::wait();
            locker.relock();
        }
    }

    if (m_isRunning)
        return;

    m_eitPidList.clear();
    m_failed = false;
    RequestRunning(true);
    // The previous run may have reported its end without having left yet.
    locker.unlock();
    MThread::wait();
    locker.relock();
    MThread::start();

    // A body that reports running and ends before this loop looks again
    // leaves none of the three flags to see; the finished thread ends the
    // wait too.
    while (!m_isRunning && !m_failed && m_runRequested &&
           !MThread::isFinished())
    {
        m_runStateChanged.wait(&m_runStateLock, 100);
    }

    if (m_failed)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Start failed");
        RequestRunning(false);
    }
}

void StreamHandler::Stop(void)
{
    RequestRunning(false);
    MThread::wait();
}

void StreamHandler::RequestRunning(bool run)
{
    // Called with and without the run-state lock held; a plain flag store
    // is what the thread polls.
    m_runRequested = run;
    if (!run)
        MThread::exit(0);
}

void StreamHandler::ReportRunState(bool running, bool buffering,
                                   bool section_reader)
{
    QMutexLocker locker(&m_runStateLock);
    m_isRunning           = running;
    m_bufferingActive     = buffering;
    m_sectionReaderActive = section_reader;
    m_runStateChanged.wakeAll();
}

bool StreamHandler::IsActive(void) const
{
    QMutexLocker locker(&m_runStateLock);
    return m_isRunning;
}

bool StreamHandler::InsertPIDFilter(PIDInfo *info)
{
    QMutexLocker locker(&m_filterLock);
    auto it = m_pidFilters.find(info->m_pid);
    if (it != m_pidFilters.end())
    {
        if (it->second != info)
            delete it->second;
        it->second = info;
    }
    else
    {
        m_pidFilters[info->m_pid] = info;
    }
    RotateFiltersByPriority();
    return true;
}

bool StreamHandler::DropPIDFilter(uint32_t pid)
{
    QMutexLocker locker(&m_filterLock);
    auto it = m_pidFilters.find(pid);
    if (it == m_pidFilters.end())
        return false;

    PIDInfo *info = it->second;
    m_pidFilters.erase(it);

    bool ok = true;
    if (info->IsFilterOpen())
    {
        ok = info->CloseFilter(m_deviceKey);
        m_openFilterCount--;
        RotateFiltersByPriority();
    }
    delete info;
    return ok;
}

bool StreamHandler::DropAllPIDFilters(void)
{
    QMutexLocker locker(&m_filterLock);
    std::vector<uint32_t> pids;
    pids.reserve(m_pidFilters.size());
    for (const auto &entry : m_pidFilters)
        pids.push_back(entry.first);

    bool ok = true;
    for (uint32_t pid : pids)
        ok &= DropPIDFilter(pid);
    return CommitFilters() && ok;
}

void StreamHandler::SyncEITListening(void)
{
    QMutexLocker locker(&m_streamDataLock);
    for (auto it = m_streamDataList.begin(); it != m_streamDataList.end(); ++it)
    {
        MPEGStreamData *sd = it.key();
        uint_vec_t add;
        uint_vec_t del;
        if (!sd->HasEITPIDChanges(m_eitPidList) ||
            !sd->GetEITPIDChanges(m_eitPidList, add, del))
        {
            continue;
        }
        for (uint32_t pid : del)
        {
            auto found = std::find(m_eitPidList.begin(), m_eitPidList.end(), pid);
            if (found != m_eitPidList.end())
                m_eitPidList.erase(found);
            sd->RemoveListeningPID(pid);
        }
        for (uint32_t pid : add)
        {
            m_eitPidList.push_back(pid);
            sd->AddListeningPID(pid, kPIDPriorityNormal);
        }
    }
}

bool StreamHandler::SyncFiltersWithListeners(void)
{
    SyncEITListening();

    pid_map_t pids;
    {
        QMutexLocker locker(&m_streamDataLock);
        for (auto it = m_streamDataList.begin(); it != m_streamDataList.end(); ++it)
            it.key()->GetPIDs(pids);
    }

    std::vector<uint32_t> toDrop;
    std::vector<PIDInfo *> toAdd;
    {
        QMutexLocker locker(&m_filterLock);
        for (auto it = pids.begin(); it != pids.end(); ++it)
        {
            if (it.value() != kPIDPriorityNone &&
                m_pidFilters.find(it.key()) == m_pidFilters.end())
            {
                // 5: private sections, all that a table listener needs.
                toAdd.push_back(MakePIDInfo(it.key(), 5, 0));
            }
        }
        for (const auto &entry : m_pidFilters)
        {
            if (!pids.contains(entry.first))
                toDrop.push_back(entry.first);
        }
    }

    bool ok = true;
    for (uint32_t pid : toDrop)
        ok &= DropPIDFilter(pid);
    for (PIDInfo *info : toAdd)
        ok &= InsertPIDFilter(info);

    if (m_rotateTimer.isRunning() && m_rotateTimer.elapsed() > 1000)
        RotateFiltersByPriority();

    return ok;
}

PIDPriority StreamHandler::HighestPIDPriority(uint32_t pid) const
{
    QMutexLocker locker(&m_streamDataLock);
    PIDPriority best = kPIDPriorityNone;
    for (auto it = m_streamDataList.begin(); it != m_streamDataList.end(); ++it)
        best = std::max(best, it.key()->GetPIDPriority(pid));
    return best;
}
