#include "icringbuffer.h"

#include <atomic>
#include <cerrno>

#include <QUrl>

#include "HLS/netstream.h"
#include "logging/zorvlogging.h"
#include "network/urlmask.h"

#define LOC QString("ICRingBuf ")

namespace
{
std::atomic<int> s_readyWait {0};
} // namespace

void ICRingBuffer::SetReadyWaitForTesting(int ms)
{
    s_readyWait = ms;
}

ICRingBuffer::ICRingBuffer(const QString &url, RingBuffer *parent)
    : RingBuffer(kRingBufferType_InteractionChannel), m_heldBuffer(parent)
{
    m_startReadAhead = true;
    OpenFile(url);
}

ICRingBuffer::~ICRingBuffer()
{
    KillReadAheadThread();

    delete m_netStream;
    m_netStream = nullptr;

    delete m_heldBuffer;
    m_heldBuffer = nullptr;
}

bool ICRingBuffer::OpenFile(const QString &url, uint /*retry_ms*/)
{
    const QString safe = MaskUrlSecrets(url);
    if (!NetStream::SupportsUrl(QUrl(url)))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Unsupported URL %1").arg(safe));
        return false;
    }

    auto *stream = new NetStream(QUrl(url), NetStream::kNeverCache);
    if (!stream->IsOpen())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Failed to open %1").arg(safe));
        delete stream;
        return false;
    }

    const int wait = s_readyWait ? s_readyWait.load() : kReadyWait;
    if (!stream->WaitForReady(static_cast<unsigned long>(wait)))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Stream not ready%1").arg(safe));
        delete stream;
        return false;
    }

    if (m_heldBuffer)
        m_heldBuffer->Pause();

    {
        std::unique_lock<std::shared_mutex> lock(m_rwLock);
        m_safeFilename = url;
        m_filename = url;
        delete m_netStream;
        m_netStream = stream;
        // Thresholds for a low-rate stream.
        m_rawBitrate = 128;
        CalcReadAheadThresh();
    }

    Reset(true, false, true);

    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Opened %1").arg(safe));
    return true;
}

bool ICRingBuffer::IsOpen(void) const
{
    return m_netStream && m_netStream->IsOpen();
}

long long ICRingBuffer::GetReadPosition(void) const
{
    return m_netStream ? m_netStream->GetReadPosition() : 0;
}

long long ICRingBuffer::GetRealFileSize(void) const
{
    return m_netStream ? m_netStream->GetSize() : -1;
}

long long ICRingBuffer::Seek(long long pos, int whence, bool has_lock)
{
    if (!m_netStream)
        return -1;

    if (!has_lock)
        m_rwLock.lock();
    m_posLock.lock();

    long long ret = -1;
    if (m_readAheadRunning &&
        ((whence == SEEK_SET && pos == m_readPos) ||
         (whence == SEEK_CUR && pos == 0)))
    {
        ret = m_readPos;
        m_posLock.unlock();
    }
    else
    {
        bool valid = true;
        switch (whence)
        {
            case SEEK_SET:
                break;
            case SEEK_CUR:
                pos += m_netStream->GetReadPosition();
                break;
            case SEEK_END:
                pos += m_netStream->GetSize();
                break;
            default:
                errno = EINVAL;
                valid = false;
                break;
        }

        if (valid)
        {
            ret = m_netStream->Seek(pos);
            if (ret >= 0)
            {
                m_readPos = ret;
                m_ignoreReadPos = -1;
                if (m_readAheadRunning)
                    ResetReadAhead(m_readPos);
                m_readAdjust = 0;
            }
        }
        m_posLock.unlock();
        m_generalWait.notify_all();
    }

    if (!has_lock)
        m_rwLock.unlock();
    return ret;
}

int ICRingBuffer::safe_read(void *data, uint sz)
{
    if (m_netStream)
        return m_netStream->safe_read(data, sz, 1000);

    m_atEOF = true;
    return 0;
}

RingBuffer *ICRingBuffer::Take(void)
{
    RingBuffer *parent = m_heldBuffer;
    if (parent && IsOpen())
        parent->Unpause();
    m_heldBuffer = nullptr;
    return parent;
}
