#include "Bluray/bdringbuffer.h"

#include <cerrno>

#include <QCoreApplication>

#include "logging/zorvlogging.h"
#include "network/urlmask.h"

BDRingBuffer::BDRingBuffer(const QString &lfilename)
    : RingBuffer(kRingBufferType_BluRay)
{
    OpenFile(lfilename);
}

BDRingBuffer::~BDRingBuffer()
{
    KillReadAheadThread();
}

bool BDRingBuffer::OpenFile(const QString &lfilename, uint /*retry_ms*/)
{
    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_filename = lfilename;
    m_safeFilename = lfilename;
    m_lastError = QCoreApplication::translate(
        "BDRingBuffer", "Blu-ray disc playback is not available");
    LOG(VB_PLAYBACK, LOG_ERR, QString("BDRB(%1): %2")
        .arg(MaskUrlSecrets(lfilename), m_lastError));
    return false;
}

long long BDRingBuffer::Seek(long long /*pos*/, int /*whence*/,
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

int BDRingBuffer::safe_read(void * /*data*/, uint /*sz*/)
{
    errno = EBADF;
    return -1;
}
