#include "HLS/hlsringbuffer.h"

#include <cerrno>

#include <QCoreApplication>
#include <QUrl>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
}

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "network/urlmask.h"
#include "streamingringbuffer.h"

HLSRingBuffer::HLSRingBuffer(const QString &lfilename)
    : RingBuffer(kRingBufferType_Hls)
{
    OpenFile(lfilename);
}

HLSRingBuffer::~HLSRingBuffer()
{
    KillReadAheadThread();
}

bool HLSRingBuffer::OpenFile(const QString &lfilename, uint /*retry_ms*/)
{
    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_filename = lfilename;
    m_safeFilename = lfilename;
    m_lastError = QCoreApplication::translate(
        "HLSRingBuffer", "HLS playback is not available");
    LOG(VB_PLAYBACK, LOG_ERR, QString("HLSRB(%1): %2")
        .arg(MaskUrlSecrets(lfilename), m_lastError));
    return false;
}

long long HLSRingBuffer::Seek(long long /*pos*/, int /*whence*/,
                              bool /*has_lock*/)
{
    return -1;
}

int HLSRingBuffer::safe_read(void * /*data*/, uint /*sz*/)
{
    errno = EBADF;
    return -1;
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
