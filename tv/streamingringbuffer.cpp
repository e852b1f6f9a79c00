#include "streamingringbuffer.h"

#include <cerrno>

#include <QMutex>
#include <QUrl>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "network/urlmask.h"

#define LOC QString("StreamRingBuf(%1): ").arg(SafeName())

namespace
{
const char kSystemCAFile[] = "/etc/ssl/certs/ca-certificates.crt";
QMutex  s_caLock;
QString s_caFile;
} // namespace

void StreamingRingBuffer::SetCAFile(const QString &path)
{
    QMutexLocker locker(&s_caLock);
    s_caFile = path;
}

QString StreamingRingBuffer::CAFile(void)
{
    QMutexLocker locker(&s_caLock);
    return s_caFile.isEmpty() ? QString(kSystemCAFile) : s_caFile;
}

QString StreamingRingBuffer::StreamUrl(const QString &lfilename)
{
    QUrl url(lfilename);
    if (url.path().endsWith("m3u8", Qt::CaseInsensitive))
    {
        // Keep TLS when the name asks for it.
        const bool tls = url.scheme().compare("https", Qt::CaseInsensitive) == 0;
        url.setScheme(tls ? "hls+https" : "hls+http");
    }
    return url.toString(QUrl::FullyEncoded);
}

AVDictionary *StreamingRingBuffer::OpenOptions(const QString &url)
{
    AVDictionary *opts = nullptr;
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme == "https" || scheme == "hls+https")
    {
        av_dict_set(&opts, "tls_verify", "1", 0);
        av_dict_set(&opts, "ca_file", CAFile().toLocal8Bit().constData(), 0);
    }
    return opts;
}

StreamingRingBuffer::StreamingRingBuffer(const QString &lfilename)
    : RingBuffer(kRingBufferType_HttpStream)
{
    m_startReadAhead = false;
    OpenFile(lfilename);
}

StreamingRingBuffer::~StreamingRingBuffer()
{
    m_closing = true;
    KillReadAheadThread();

    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    if (m_context)
        avio_closep(&m_context);
}

int StreamingRingBuffer::Interrupt(void *opaque)
{
    auto *rb = static_cast<StreamingRingBuffer *>(opaque);
    return (rb->m_closing || rb->m_stopReads) ? 1 : 0;
}

bool StreamingRingBuffer::OpenFile(const QString &lfilename, uint /*retry_ms*/)
{
    AVFormatInitNetwork();

    std::unique_lock<std::shared_mutex> lock(m_rwLock);

    m_safeFilename = lfilename;
    m_filename = lfilename;
    if (m_context)
        avio_closep(&m_context);

    const QString url = StreamUrl(lfilename);
    AVDictionary *opts = OpenOptions(url);
    const AVIOInterruptCB cb {&StreamingRingBuffer::Interrupt, this};
    const int res = avio_open2(&m_context, url.toLatin1().constData(),
                               AVIO_FLAG_READ, &cb, &opts);
    av_dict_free(&opts);

    m_isStreamed = true;
    m_seekable = false;
    if (res >= 0 && m_context && m_context->seekable &&
        avio_seek(m_context, 0, SEEK_SET) >= 0)
    {
        m_isStreamed = false;
        m_seekable = true;
    }

    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Trying %1 (allow seeks: %2")
        .arg(MaskUrlSecrets(url)).arg(m_seekable));

    if (res < 0 || !m_context)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Failed to open stream (error %1)").arg(res));
        m_lastError = tr("Failed to open stream (%1)").arg(res);
        return false;
    }

    return true;
}

bool StreamingRingBuffer::IsOpen(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return m_context != nullptr;
}

long long StreamingRingBuffer::GetRealFileSize(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return m_context ? avio_size(m_context) : -1;
}

long long StreamingRingBuffer::Seek(long long pos, int whence, bool /*has_lock*/)
{
    if (!m_context)
        return 0;

    std::unique_lock<std::shared_mutex> poslock(m_posLock);
    const int64_t seek = avio_seek(m_context, pos, whence);
    if (seek < 0)
        m_atEOF = true;
    // The library's answer, so that a failure is not read as a seek to
    // the start.
    return seek;
}

int StreamingRingBuffer::safe_read(void *data, uint sz)
{
    if (!m_context)
        return 0;

    uint written = 0;
    while (written < sz)
    {
        const int ret = avio_read(m_context,
                                  static_cast<unsigned char *>(data) + written,
                                  static_cast<int>(sz - written));
        if (ret < 0)
        {
            if (ret == AVERROR_EOF)
                m_atEOF = true;
            errno = ret;
            break;
        }
        if (ret == 0)
            break;
        written += static_cast<uint>(ret);
    }
    return static_cast<int>(written);
}
