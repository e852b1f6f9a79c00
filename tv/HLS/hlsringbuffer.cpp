#include "HLS/hlsringbuffer.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>

#include <QCoreApplication>
#include <QMutex>
#include <QUrl>
#include <QWaitCondition>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
}

#include "HLS/hlsplaylist.h"
#include "logging/zorvlogging.h"
#include "network/urlmask.h"
#include "network/zorvdownloadmanager.h"
#include "streamingringbuffer.h"
#include "threads/mthread.h"

#define LOC QString("HLSRB(%1): ").arg(SafeName())

namespace
{
// A worker thread whose body is a function of the reader.
class HLSWorker : public MThread
{
  public:
    HLSWorker(const QString &name, std::function<void()> body)
        : MThread(name), m_body(std::move(body)) {}
    ~HLSWorker() override { MThread::wait(); }

  protected:
    void run(void) override
    {
        RunProlog();
        m_body();
        RunEpilog();
    }

  private:
    std::function<void()> m_body;
};

struct FetchedSegment
{
    QByteArray data;
    int64_t    durationMs {0};
};

// A segment that keeps failing is skipped after this many tries, so that
// one lost segment does not end the stream.
constexpr int kSegmentTries = 3;
// Opening waits for the first segment this many target durations (plus
// the retry time) at most.
constexpr int kOpenTargetDurations = 3;
} // namespace

// Everything the reader and its workers share, guarded by lock.
class HLSReaderState
{
  public:
    QMutex         lock;
    QWaitCondition changed;

    QUrl    playlistUrl;          // the media playlist
    bool    live {false};         // no end tag seen yet
    int64_t targetDurationMs {0};
    int64_t nextSequence {0};     // first sequence number not yet listed

    std::deque<HLSPlaylist::Segment> pending;   // listed, not fetched
    std::deque<FetchedSegment>       ready;     // fetched, not started
    bool    fetching {false};

    // The segment being read.
    FetchedSegment current;
    int            currentPos {0};
    bool           haveCurrent {false};
    int64_t        readPos {0};

    bool open {false};
    bool error {false};
    bool interrupted {false};
    bool stopping {false};

    // Downloads in flight, so that they can be abandoned.
    QString segmentInFlight;
    QString playlistInFlight;
    QString openInFlight;

    std::unique_ptr<HLSWorker> segmentWorker;
    std::unique_ptr<HLSWorker> playlistWorker;

    // Whether nothing more will ever be ready.
    bool Exhausted(void) const
    {
        return !live && pending.empty() && !fetching;
    }
    int Buffered(void) const
    {
        const bool unread = haveCurrent && currentPos < current.data.size();
        return int(ready.size()) + (unread ? 1 : 0);
    }

    // A blocking download that Interrupt and the destructor can abandon.
    bool Fetch(const QUrl &url, QByteArray &out, QString &slot)
    {
        const QString text = url.toString(QUrl::FullyEncoded);
        {
            QMutexLocker locker(&lock);
            if (stopping || interrupted)
                return false;
            slot = text;
        }
        out.clear();
        const bool ok = GetZorvDownloadManager()->download(text, &out, true);
        QMutexLocker locker(&lock);
        slot.clear();
        return ok && !stopping && !interrupted;
    }

    void CancelInFlight(void)
    {
        QStringList urls;
        {
            QMutexLocker locker(&lock);
            for (const QString *u : {&segmentInFlight, &playlistInFlight,
                                     &openInFlight})
            {
                if (!u->isEmpty())
                    urls << *u;
            }
        }
        if (!urls.isEmpty())
            GetZorvDownloadManager()->cancelDownload(urls, false);
    }

    // Adds the segments of a (re)loaded media playlist that are new.
    void TakeSegments(const HLSPlaylist &list)
    {
        for (const HLSPlaylist::Segment &segment : list.Segments())
        {
            if (segment.sequence < nextSequence)
                continue;
            pending.push_back(segment);
            nextSequence = segment.sequence + 1;
        }
        if (list.IsFinished())
            live = false;
        if (list.TargetDurationMs() > 0)
            targetDurationMs = list.TargetDurationMs();
        changed.wakeAll();
    }

    void SegmentLoop(const QString &loc);
    void PlaylistLoop(const QString &loc);
};

void HLSReaderState::SegmentLoop(const QString &loc)
{
    int tries = 0;
    QMutexLocker locker(&lock);
    while (!stopping)
    {
        if (interrupted || pending.empty() ||
            int(ready.size()) >= HLSRingBuffer::kMaxUnreadSegments)
        {
            changed.wait(&lock, 1000);
            continue;
        }

        const HLSPlaylist::Segment segment = pending.front();
        fetching = true;
        locker.unlock();

        QByteArray data;
        const bool ok = Fetch(segment.url, data, segmentInFlight);

        locker.relock();
        fetching = false;
        if (stopping || interrupted)
        {
            changed.wakeAll();
            continue;
        }
        if (ok || ++tries >= kSegmentTries)
        {
            if (!ok)
            {
                LOG(VB_GENERAL, LOG_ERR, loc +
                    QString("Skipping segment %1, it could not be fetched")
                    .arg(segment.sequence));
            }
            else if (!data.isEmpty())
            {
                ready.push_back({data, segment.durationMs});
            }
            pending.pop_front();
            tries = 0;
        }
        changed.wakeAll();
    }
}

void HLSReaderState::PlaylistLoop(const QString &loc)
{
    QMutexLocker locker(&lock);
    while (!stopping && live)
    {
        // About once per target duration; a silly one is kept sensible.
        const int64_t period = qBound<int64_t>(500, targetDurationMs, 30000);
        changed.wait(&lock, ulong(period));
        if (stopping)
            break;
        if (interrupted)
            continue;

        const QUrl url = playlistUrl;
        locker.unlock();
        QByteArray text;
        const bool ok = Fetch(url, text, playlistInFlight);
        HLSPlaylist list;
        const bool parsed = ok && list.Parse(text, url);
        locker.relock();

        if (!parsed)
        {
            if (!stopping && !interrupted)
            {
                LOG(VB_RECORD, LOG_WARNING, loc +
                    "Reloading the playlist failed");
            }
            continue;
        }
        TakeSegments(list);
    }
}

HLSRingBuffer::HLSRingBuffer(const QString &lfilename, bool open)
    : RingBuffer(kRingBufferType_Hls), m_state(std::make_unique<HLSReaderState>())
{
    m_filename = lfilename;
    m_safeFilename = lfilename;
    if (open)
        OpenFile(lfilename);
}

HLSRingBuffer::~HLSRingBuffer()
{
    KillReadAheadThread();
    StopWorkers();
}

void HLSRingBuffer::StopWorkers(void)
{
    {
        QMutexLocker locker(&m_state->lock);
        m_state->stopping = true;
        m_state->changed.wakeAll();
    }
    // A worker may be inside a download: abandon it until the worker has
    // seen the stop.
    for (std::unique_ptr<HLSWorker> *worker :
         {&m_state->segmentWorker, &m_state->playlistWorker})
    {
        if (!*worker)
            continue;
        while (!(*worker)->wait(100))
            m_state->CancelInFlight();
        worker->reset();
    }
}

void HLSRingBuffer::Fail(const QString &why)
{
    {
        QMutexLocker locker(&m_state->lock);
        m_state->error = true;
        m_state->open = false;
        m_state->changed.wakeAll();
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_rwLock);
        m_lastError = why;
    }
    LOG(VB_GENERAL, LOG_ERR, LOC + why);
}

bool HLSRingBuffer::IsOpen(void) const
{
    QMutexLocker locker(&m_state->lock);
    return m_state->open && !m_state->error;
}

long long HLSRingBuffer::GetReadPosition(void) const
{
    QMutexLocker locker(&m_state->lock);
    return m_state->readPos;
}

long long HLSRingBuffer::Seek(long long /*pos*/, int /*whence*/,
                              bool /*has_lock*/)
{
    return -1;
}

bool HLSRingBuffer::OpenFile(const QString &lfilename, uint retry_ms)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_rwLock);
        m_filename = lfilename;
        m_safeFilename = lfilename;
        m_lastError.clear();
    }
    {
        QMutexLocker locker(&m_state->lock);
        if (m_state->open && !m_state->error)
            return true;
        if (m_state->segmentWorker || m_state->error)
        {
            // One reader plays one stream once.
            locker.unlock();
            Fail("The stream was opened before");
            return false;
        }
    }

    QUrl url(lfilename);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https"))
    {
        Fail("Only http and https streams can be played");
        return false;
    }

    HLSPlaylist list;
    for (int depth = 0; depth < 2; ++depth)
    {
        QByteArray text;
        if (!m_state->Fetch(url, text, m_state->openInFlight))
        {
            Fail("Couldn't fetch the playlist");
            return false;
        }
        if (!list.Parse(text, url) || !IsHTTPLiveStreaming(text))
        {
            Fail("Not an HTTP Live Streaming playlist");
            return false;
        }
        if (!list.IsMaster())
            break;
        // The first variant is the stream.
        url = list.Variants().first();
        if (depth == 1 || (url.scheme().toLower() != "http" &&
                           url.scheme().toLower() != "https"))
        {
            Fail("No playable variant in the master playlist");
            return false;
        }
        LOG(VB_RECORD, LOG_INFO, LOC + QString("Playing the variant %1")
            .arg(MaskUrlSecrets(url.toString())));
    }
    if (list.IsMaster())
    {
        Fail("No playable variant in the master playlist");
        return false;
    }
    if (list.IsEncrypted())
    {
        Fail("Encrypted streams are not supported");
        return false;
    }
    if (list.IsFinished() && list.Segments().isEmpty())
    {
        Fail("The playlist has no segments");
        return false;
    }

    int64_t targetMs = 0;
    {
        QMutexLocker locker(&m_state->lock);
        m_state->playlistUrl = url;
        m_state->live = !list.IsFinished();
        m_state->nextSequence = 0;
        m_state->TakeSegments(list);
        targetMs = m_state->targetDurationMs;
        const QString loc = LOC;
        HLSReaderState *state = m_state.get();
        m_state->segmentWorker = std::make_unique<HLSWorker>(
            "HLSSegments", [state, loc]() { state->SegmentLoop(loc); });
        m_state->segmentWorker->start();
        if (m_state->live)
        {
            m_state->playlistWorker = std::make_unique<HLSWorker>(
                "HLSPlaylist", [state, loc]() { state->PlaylistLoop(loc); });
            m_state->playlistWorker->start();
        }
    }

    // Wait for the first segment.
    const int64_t limit = ClockMs() + retry_ms +
        kOpenTargetDurations * qBound<int64_t>(1000, targetMs, 30000);
    QMutexLocker locker(&m_state->lock);
    while (m_state->ready.empty() && !m_state->interrupted &&
           !m_state->error && !m_state->Exhausted() && ClockMs() < limit)
    {
        m_state->changed.wait(&m_state->lock, 100);
    }
    if (m_state->interrupted)
        return false;
    if (m_state->ready.empty())
    {
        locker.unlock();
        Fail("No segment of the stream could be fetched");
        return false;
    }
    m_state->open = true;
    LOG(VB_RECORD, LOG_INFO, LOC + QString("Opened, %1 stream")
        .arg(m_state->live ? "live" : "finished"));
    return true;
}

void HLSRingBuffer::Interrupt(void)
{
    {
        QMutexLocker locker(&m_state->lock);
        m_state->interrupted = true;
        m_state->changed.wakeAll();
    }
    m_state->CancelInFlight();
}

int64_t HLSRingBuffer::PlayTimeForBytes(uint64_t bytes) const
{
    QMutexLocker locker(&m_state->lock);
    const FetchedSegment *segment = nullptr;
    if (m_state->haveCurrent)
        segment = &m_state->current;
    else if (!m_state->ready.empty())
        segment = &m_state->ready.front();
    if (!segment || segment->data.isEmpty())
        return 0;
    // Durations are below 2^27 ms: the product stays in range.
    const uint64_t capped = qMin<uint64_t>(bytes, uint64_t(1) << 32);
    return int64_t(capped) * segment->durationMs / segment->data.size();
}

int HLSRingBuffer::safe_read(void *data, uint sz)
{
    HLSReaderState &s = *m_state;
    QMutexLocker locker(&s.lock);

    while (!s.interrupted && !s.error && s.Buffered() < 2 && !s.Exhausted())
        s.changed.wait(&s.lock, 1000);

    if (s.interrupted)
        return 0;
    if (s.error)
    {
        errno = EIO;
        return -1;
    }

    auto *out = static_cast<char *>(data);
    uint copied = 0;
    while (copied < sz)
    {
        if (!s.haveCurrent || s.currentPos >= s.current.data.size())
        {
            if (s.ready.empty())
                break;
            s.current = std::move(s.ready.front());
            s.ready.pop_front();
            s.currentPos = 0;
            s.haveCurrent = true;
            // Room for one more segment.
            s.changed.wakeAll();
        }
        const uint n = qMin<uint>(sz - copied,
                                  uint(s.current.data.size() - s.currentPos));
        std::memcpy(out + copied, s.current.data.constData() + s.currentPos, n);
        s.currentPos += int(n);
        copied += n;
    }
    s.readPos += copied;
    return int(copied);
}

bool HLSRingBuffer::IsHTTPLiveStreaming(const QByteArray &s)
{
    if (s.size() <= 6 || !s.startsWith("#EXTM3U"))
        return false;
    return s.contains("#EXT-X-TARGETDURATION") ||
           s.contains("#EXT-X-MEDIA-SEQUENCE") ||
           s.contains("#EXT-X-KEY") ||
           s.contains("#EXT-X-ALLOW-CACHE") ||
           s.contains("#EXT-X-ENDLIST") ||
           s.contains("#EXT-X-STREAM-INF") ||
           s.contains("#EXT-X-DISCONTINUITY") ||
           s.contains("#EXT-X-VERSION");
}

bool HLSRingBuffer::TestForHLS(const QString &m3u8)
{
    RingBuffer::AVFormatInitNetwork();

    const QByteArray url = m3u8.toLatin1();
    AVDictionary *opts = StreamingRingBuffer::OpenOptions(m3u8);
    AVIOContext *context = nullptr;
    const int ret = avio_open2(&context, url.constData(), AVIO_FLAG_READ,
                               nullptr, &opts);
    av_dict_free(&opts);

    if (ret >= 0 && context)
    {
        QByteArray buffer(1024, '\0');
        const int n = avio_read(context,
                                reinterpret_cast<unsigned char *>(buffer.data()),
                                buffer.size());
        avio_closep(&context);
        return n > 0 && IsHTTPLiveStreaming(buffer.left(n));
    }

    // Not readable now: judge by the name.
    const QUrl qurl(m3u8);
    return qurl.path().endsWith("m3u8", Qt::CaseInsensitive) ||
           qurl.query().contains("m3u8", Qt::CaseInsensitive);
}
