#include "previewgeneratorqueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <atomic>

#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "programinfo.h"
#include "remoteutil.h"
#include "system/zorvdirs.h"

#define LOC QString("PreviewQueue: ")

PreviewGeneratorQueue *PreviewGeneratorQueue::s_pgq = nullptr;

namespace
{
// Guards s_pgq for the static entry points, which any thread may call.
QMutex s_pgqLock;
std::atomic<PreviewGeneratorQueue::ClockFunc> s_clock {nullptr};
std::atomic<quint64> s_genSerial {0};

QString iso_or_empty(const QDateTime &dt)
{
    return dt.isValid() ? dt.toUTC().toString(Qt::ISODate) : QString();
}
} // namespace

QDateTime PreviewGeneratorQueue::Now(void)
{
    ClockFunc clock = s_clock;
    return clock ? clock() : ZorvDate::current();
}

void PreviewGeneratorQueue::SetClockForTesting(ClockFunc clock)
{
    s_clock = clock;
}

void PreviewGeneratorQueue::CreatePreviewGeneratorQueue(
    PreviewGenerator::Mode mode, uint maxAttempts, uint minBlockSeconds)
{
    auto *queue = new PreviewGeneratorQueue(mode, maxAttempts, minBlockSeconds);
    QMutexLocker locker(&s_pgqLock);
    s_pgq = queue;
}

void PreviewGeneratorQueue::TeardownPreviewGeneratorQueue(void)
{
    PreviewGeneratorQueue *queue = nullptr;
    {
        QMutexLocker locker(&s_pgqLock);
        queue = s_pgq;
        s_pgq = nullptr;
    }
    if (!queue)
        return;
    queue->exit(0);
    queue->wait();
    delete queue;
}

PreviewGeneratorQueue *PreviewGeneratorQueue::GetQueue(void)
{
    QMutexLocker locker(&s_pgqLock);
    return s_pgq;
}

PreviewGeneratorQueue::PreviewGeneratorQueue(PreviewGenerator::Mode mode,
                                             uint maxAttempts,
                                             uint minBlockSeconds)
    : MThread("PreviewGeneratorQueue"),
      m_mode(mode),
      m_maxAttempts(maxAttempts),
      m_minBlockSeconds(minBlockSeconds)
{
    if (mode & PreviewGenerator::kModeLocal)
    {
        int idealThreads = QThread::idealThreadCount();
        m_maxThreads = (idealThreads >= 1) ? uint(idealThreads) * 2 : 2;
    }

    moveToThread(qthread());
    start();
}

PreviewGeneratorQueue::~PreviewGeneratorQueue()
{
    // The queue's thread has ended by now, so nothing would deliver a
    // deferred deletion: the generators go here, each waiting for its own
    // thread, and none of them reports any more.
    QList<PreviewGenerator *> generators;
    {
        QMutexLocker locker(&m_lock);
        for (PreviewKeyState &state : m_previewMap)
        {
            if (state.gen)
            {
                state.gen->TeardownAll();
                generators << state.gen;
                state.gen = nullptr;
            }
        }
    }
    wait();
    qDeleteAll(generators);
}

void PreviewGeneratorQueue::GetPreviewImage(const ProgramInfo &pginfo,
                                            const QString &token)
{
    GetPreviewImage(pginfo, QSize(0, 0), QString(), -1, true, token);
}

void PreviewGeneratorQueue::GetPreviewImage(const ProgramInfo &pginfo,
                                            const QSize &outputSize,
                                            const QString &outputFile,
                                            long long time, bool in_seconds,
                                            const QString &token)
{
    if (pginfo.GetPathname().isEmpty() ||
        pginfo.GetBasename() == pginfo.GetPathname())
        return;

    QStringList extra;
    pginfo.ToStringList(extra);
    extra << token << QString::number(outputSize.width())
          << QString::number(outputSize.height()) << outputFile
          << QString::number(time) << (in_seconds ? "1" : "0");

    QMutexLocker locker(&s_pgqLock);
    if (!s_pgq)
        return;
    QCoreApplication::postEvent(s_pgq, new ZorvEvent("GET_PREVIEW", extra));
}

void PreviewGeneratorQueue::AddListener(QObject *listener)
{
    QMutexLocker locker(&s_pgqLock);
    if (!s_pgq)
        return;
    QMutexLocker qlocker(&s_pgq->m_lock);
    s_pgq->m_listeners.insert(listener);
}

void PreviewGeneratorQueue::RemoveListener(QObject *listener)
{
    QMutexLocker locker(&s_pgqLock);
    if (!s_pgq)
        return;
    QMutexLocker qlocker(&s_pgq->m_lock);
    s_pgq->m_listeners.remove(listener);
}

QString PreviewGeneratorQueue::MakeKey(const ProgramInfo &pginfo,
                                       const QSize &size, long long time,
                                       bool in_seconds)
{
    return QString("%1_%2x%3_%4%5")
        .arg(pginfo.GetBasename()).arg(size.width()).arg(size.height())
        .arg(time).arg(in_seconds ? "s" : "f");
}

bool PreviewGeneratorQueue::event(QEvent *e)
{
    if (e->type() != ZorvEvent::ZorvEventMessage)
        return QObject::event(e);

    auto *me = static_cast<ZorvEvent *>(e);
    const QString &message = me->Message();
    const QStringList &list = me->ExtraDataList();

    if (message == "GET_PREVIEW")
    {
        QStringList::const_iterator it = list.cbegin();
        ProgramInfo evinfo(it, list.cend());
        QString token;
        QSize outputsize(-1, -1);
        QString outputfile;
        long long time = -1LL;
        if (it != list.cend())
            token = *it++;
        if (it != list.cend())
            outputsize.setWidth((*it++).toInt());
        if (it != list.cend())
            outputsize.setHeight((*it++).toInt());
        if (it != list.cend())
            outputfile = *it++;
        if (it != list.cend())
            time = (*it++).toLongLong();
        if (it != list.cend())
        {
            bool time_fmt_sec = (*it).toLongLong() != 0;
            GeneratePreviewImage(evinfo, outputsize, outputfile, time,
                                 time_fmt_sec, token);
        }
        return true;
    }

    if (message == "PREVIEW_SUCCESS" || message == "PREVIEW_FAILED")
        return HandleReport(message, list);

    return false;
}

bool PreviewGeneratorQueue::HandleReport(const QString &message,
                                         const QStringList &list)
{
    const QString &pginfokey = list.value(0);
    const QString &filename = list.value(1);
    const QString &msg = list.value(2);
    const QString &datetime = list.value(3);
    const QString &token = list.value(4);

    {
        QMutexLocker locker(&m_lock);
        auto kit = m_tokenToKeyMap.find(token);
        if (kit == m_tokenToKeyMap.end())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Failed to find token %1 in map.").arg(token));
            return true;
        }
        auto it = m_previewMap.find(*kit);
        if (it == m_previewMap.end())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Failed to find key %1 in map.").arg(*kit));
            return true;
        }
        // The generator's own token has done its job.
        m_tokenToKeyMap.erase(kit);

        PreviewKeyState &state = *it;
        if (state.gen)
            state.gen->deleteLater();
        state.gen = nullptr;
        state.genStarted = false;
        if (message == "PREVIEW_SUCCESS")
        {
            state.attempts = 0;
            state.lastBlockTime = 0;
            state.blockRetryUntil = QDateTime();
        }
        else
        {
            state.lastBlockTime = qMax(m_minBlockSeconds, state.lastBlockTime * 2);
            state.blockRetryUntil = Now().addSecs(state.lastBlockTime);
        }

        QStringList answer;
        answer << pginfokey << filename << msg << datetime;
        for (const QString &tok : qAsConst(state.tokens))
        {
            m_tokenToKeyMap.remove(tok);
            answer << tok;
        }
        if (!state.tokens.isEmpty())
        {
            for (QObject *listener : qAsConst(m_listeners))
                QCoreApplication::postEvent(listener, new ZorvEvent(message, answer));
            state.tokens.clear();
        }

        if (m_running > 0)
            --m_running;
    }

    UpdatePreviewGeneratorThreads();
    return true;
}

void PreviewGeneratorQueue::SendEvent(const ProgramInfo &pginfo,
                                      const QString &eventname,
                                      const QString &filename,
                                      const QString &token,
                                      const QString &msg,
                                      const QDateTime &dt)
{
    QStringList list;
    list << pginfo.MakeUniqueKey() << filename << msg << iso_or_empty(dt)
         << token;

    QMutexLocker locker(&m_lock);
    for (QObject *listener : qAsConst(m_listeners))
        QCoreApplication::postEvent(listener, new ZorvEvent(eventname, list));
}

QString PreviewGeneratorQueue::GeneratePreviewImage(ProgramInfo &pginfo,
                                                    const QSize &size,
                                                    const QString &outputfile,
                                                    long long time,
                                                    bool in_seconds,
                                                    const QString &token)
{
    QString key = MakeKey(pginfo, size, time, in_seconds);

    if (pginfo.GetAvailableStatus() == asPendingDelete)
    {
        SendEvent(pginfo, "PREVIEW_FAILED", key, token, "Pending Delete",
                  QDateTime());
        return QString();
    }

    QString filename = outputfile.isEmpty() ? pginfo.GetPathname() + ".png"
                                            : outputfile;
    QString ret_file;
    QDateTime ret_modtime;

    bool is_special = !outputfile.isEmpty() || time >= 0 ||
                      size.width() || size.height();

    bool needs_gen = true;
    if (!is_special)
    {
        QDateTime previewLastModified;
        bool streaming = !filename.startsWith("/");
        bool locally_accessible = false;
        bool bookmark_updated = false;

        QDateTime bookmark_ts = pginfo.QueryBookmarkTimeStamp();
        QDateTime cmp_ts;
        if (bookmark_ts.isValid())
            cmp_ts = bookmark_ts;
        else if (Now() >= pginfo.GetRecordingEndTime())
            cmp_ts = pginfo.GetLastModifiedTime();
        else
            cmp_ts = pginfo.GetRecordingStartTime();

        QString remotecachedir = QString("%1/remotecache").arg(GetConfDir());
        QString cachefile = QString("%1/%2").arg(remotecachedir,
                                                 filename.section('/', -1));
        if (streaming)
        {
            QFileInfo cachefileinfo(cachefile);
            if (cachefileinfo.isReadable() &&
                cachefileinfo.lastModified() >= cmp_ts)
            {
                previewLastModified = cachefileinfo.lastModified();
            }
            else if (!IsGeneratingPreview(key))
            {
                previewLastModified =
                    RemoteGetPreviewIfModified(pginfo, cachefile);
            }
        }
        else
        {
            QFileInfo fi(filename);
            locally_accessible = fi.isReadable();
            if (locally_accessible)
                previewLastModified = fi.lastModified();
        }

        bool preview_exists = previewLastModified.isValid();
        bool too_old = !preview_exists || previewLastModified <= cmp_ts;
        bookmark_updated = too_old && bookmark_ts.isValid() && preview_exists;
        if (bookmark_updated)
            ClearPreviewGeneratorAttempts(key);

        needs_gen = too_old;
        if (!needs_gen)
        {
            if (locally_accessible)
            {
                ret_file = filename;
                ret_modtime = previewLastModified;
            }
            else if (QFileInfo(cachefile).isReadable())
            {
                ret_file = cachefile;
                ret_modtime = previewLastModified;
            }
        }
    }

    if (needs_gen && !IsGeneratingPreview(key))
    {
        uint attempts = IncPreviewGeneratorAttempts(key);
        if (attempts < m_maxAttempts)
        {
            LOG(VB_PLAYBACK, LOG_INFO, LOC +
                QString("Requesting preview for '%1'").arg(key));
            // Reports come back under a token of the generator's own, so
            // every generator is found again, whoever asked and however.
            QString genToken = QString("%1:%2:pgq%3")
                                   .arg(gCoreContext->GetHostName())
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(++s_genSerial);
            auto *pg = new PreviewGenerator(&pginfo, genToken, m_mode);
            if (is_special)
            {
                pg->SetPreviewTime(time, in_seconds);
                pg->SetOutputFilename(outputfile);
                pg->SetOutputSize(size);
            }
            SetPreviewGenerator(key, pg, token);
            LOG(VB_PLAYBACK, LOG_INFO, LOC +
                QString("Requested preview for '%1'").arg(key));
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Attempted to generate preview for '%1' "
                        "%2 times; >= max(%3)")
                    .arg(key).arg(attempts).arg(m_maxAttempts));
        }
    }
    else if (needs_gen)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            "Not requesting preview for " +
            pginfo.toString(ProgramInfo::kVerbosityTitles, ":", "\"") +
            ",as it is already being generated");
        IncPreviewGeneratorPriority(key, token);
    }

    UpdatePreviewGeneratorThreads();

    if (!ret_file.isEmpty())
    {
        SendEvent(pginfo, "PREVIEW_SUCCESS", ret_file, token, "On Disk",
                  ret_modtime);
    }
    else
    {
        uint queue_depth = 0;
        uint token_cnt = 0;
        GetInfo(key, queue_depth, token_cnt);
        QString msg = QString("Queue depth %1, our tokens %2")
                          .arg(queue_depth).arg(token_cnt);
        SendEvent(pginfo, "PREVIEW_QUEUED", QString(), token, msg, QDateTime());
    }

    return ret_file;
}

void PreviewGeneratorQueue::GetInfo(const QString &key, uint &queue_depth,
                                    uint &token_cnt)
{
    QMutexLocker locker(&m_lock);
    queue_depth = uint(m_queue.size());
    auto it = m_previewMap.constFind(key);
    token_cnt = (it == m_previewMap.constEnd()) ? 0 : uint(it->tokens.size());
}

void PreviewGeneratorQueue::IncPreviewGeneratorPriority(const QString &key,
                                                        const QString &token)
{
    QMutexLocker locker(&m_lock);
    m_queue.removeAll(key);

    auto it = m_previewMap.find(key);
    if (it == m_previewMap.end())
        return;

    if (it->gen && !it->genStarted)
        m_queue.push_back(key);

    if (!token.isEmpty())
    {
        m_tokenToKeyMap[token] = key;
        it->tokens.insert(token);
    }
}

void PreviewGeneratorQueue::UpdatePreviewGeneratorThreads(void)
{
    QMutexLocker locker(&m_lock);
    if (m_queue.isEmpty() || m_running >= m_maxThreads)
        return;

    QString fn = m_queue.takeLast();
    auto it = m_previewMap.find(fn);
    if (it != m_previewMap.end() && it->gen && !it->genStarted)
    {
        ++m_running;
        it->gen->start();
        it->genStarted = true;
    }
}

void PreviewGeneratorQueue::SetPreviewGenerator(const QString &key,
                                                PreviewGenerator *g,
                                                const QString &requesterToken)
{
    if (!g)
        return;

    {
        QMutexLocker locker(&m_lock);
        PreviewKeyState &state = m_previewMap[key];
        if (!requesterToken.isEmpty())
        {
            m_tokenToKeyMap[requesterToken] = key;
            state.tokens.insert(requesterToken);
        }

        if (!state.gen)
        {
            m_tokenToKeyMap[g->GetToken()] = key;
            g->AttachSignals(this);
            state.gen = g;
            state.genStarted = false;
        }
        else
        {
            // The key's generator answers this request too.
            g->deleteLater();
        }
    }

    IncPreviewGeneratorPriority(key, QString());
}

bool PreviewGeneratorQueue::IsGeneratingPreview(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    auto it = m_previewMap.constFind(key);
    if (it == m_previewMap.constEnd())
        return false;

    if (it->blockRetryUntil.isValid())
        return Now() < it->blockRetryUntil;

    return it->gen != nullptr;
}

uint PreviewGeneratorQueue::IncPreviewGeneratorAttempts(const QString &key)
{
    QMutexLocker locker(&m_lock);
    return m_previewMap[key].attempts++;
}

void PreviewGeneratorQueue::ClearPreviewGeneratorAttempts(const QString &key)
{
    QMutexLocker locker(&m_lock);
    PreviewKeyState &state = m_previewMap[key];
    state.attempts = 0;
    state.lastBlockTime = 0;
    state.blockRetryUntil = Now().addSecs(-60);
}

uint PreviewGeneratorQueue::GetRunning(void) const
{
    QMutexLocker locker(&m_lock);
    return m_running;
}
