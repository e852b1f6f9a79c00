#include "DVD/dvdringbuffer.h"

#include <cerrno>

#include <QCoreApplication>

#include "logging/zorvlogging.h"
#include "network/urlmask.h"

DVDRingBuffer::DVDRingBuffer(const QString &lfilename)
    : RingBuffer(kRingBufferType_DVD)
{
    OpenFile(lfilename);
}

DVDRingBuffer::~DVDRingBuffer()
{
    KillReadAheadThread();
}

bool DVDRingBuffer::OpenFile(const QString &lfilename, uint /*retry_ms*/)
{
    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_filename = lfilename;
    m_safeFilename = lfilename;
    m_lastError = QCoreApplication::translate(
        "DVDRingBuffer", "DVD disc playback is not available");
    LOG(VB_PLAYBACK, LOG_ERR, QString("DVDRB(%1): %2")
        .arg(MaskUrlSecrets(lfilename), m_lastError));
    return false;
}

long long DVDRingBuffer::Seek(long long /*pos*/, int /*whence*/,
                                 bool has_lock)
{
    if (!has_lock)
        m_rwLock.lock();
    {
        std::unique_lock<std::shared_mutex> poslock(m_posLock);
        m_ignoreReadPos = -1;
    }
    if (!has_lock)
        m_rwLock.unlock();
    return -1;
}

int DVDRingBuffer::safe_read(void * /*data*/, uint /*sz*/)
{
    errno = EBADF;
    return -1;
}

void DVDRingBuffer::GetMenuSPUPkt(uint8_t * /*buf*/, int /*len*/,
                                  int /*stream_id*/, uint32_t /*startTime*/)
{
    // Without a disc there is no menu to keep a picture for.
}

bool DVDRingBuffer::DecodeSubtitles(AVSubtitle * /*sub*/, int *gotSubtitles,
                                    const uint8_t * /*spu_pkt*/,
                                    int /*buf_size*/, uint32_t /*startTime*/)
{
    if (gotSubtitles)
        *gotSubtitles = 0;
    return false;
}
