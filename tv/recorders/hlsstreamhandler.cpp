#include "recorders/hlsstreamhandler.h"

#include <cstring>

#include <QDateTime>

#include "HLS/hlsringbuffer.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "network/urlmask.h"

#define LOC QString("HLSSH(%1): ").arg(LogKey())

QMutex                            HLSStreamHandler::s_hlsRegistryLock;
QMap<QString, HLSStreamHandler *> HLSStreamHandler::s_hlsRegistry;
QMap<QString, uint32_t>           HLSStreamHandler::s_hlsRegistryRefs;

namespace
{
QMutex                          s_seamLock;
HLSStreamHandler::ReaderFactory s_readerFactory;
std::atomic<HLSStreamHandler::ClockFunc> s_clock {nullptr};
std::atomic<HLSStreamHandler::SleepFunc> s_sleep {nullptr};

int64_t NowMs(void)
{
    HLSStreamHandler::ClockFunc clock = s_clock.load();
    return clock ? clock() : ZorvDate::current().toMSecsSinceEpoch();
}

void SleepUs(unsigned long usecs)
{
    HLSStreamHandler::SleepFunc sleeper = s_sleep.load();
    if (sleeper)
        sleeper(usecs);
    else
        MThread::usleep(usecs);
}

// A partial packet is all a stream data should leave over; anything
// longer is junk that would only crowd the next read.
constexpr int kMaxCarry = 188;
} // namespace

void HLSStreamHandler::SetReaderFactoryForTesting(const ReaderFactory &factory)
{
    QMutexLocker locker(&s_seamLock);
    s_readerFactory = factory;
}

void HLSStreamHandler::SetClockForTesting(ClockFunc clock)
{
    s_clock = clock;
}

void HLSStreamHandler::SetSleepForTesting(SleepFunc sleeper)
{
    s_sleep = sleeper;
}

HLSRingBuffer *HLSStreamHandler::MakeReader(const QString &url)
{
    {
        QMutexLocker locker(&s_seamLock);
        if (s_readerFactory)
            return s_readerFactory(url);
    }
    return new HLSRingBuffer(url, false);
}

HLSStreamHandler *HLSStreamHandler::Get(const IPTVTuningData &tuning)
{
    QMutexLocker locker(&s_hlsRegistryLock);

    const QString key = tuning.GetDeviceKey();
    auto it = s_hlsRegistry.find(key);
    if (it == s_hlsRegistry.end())
    {
        auto *handler = new HLSStreamHandler(tuning);
        handler->Start();
        s_hlsRegistry[key] = handler;
        s_hlsRegistryRefs[key] = 1;
        LOG(VB_RECORD, LOG_INFO,
            QString("HLSSH: Creating new stream handler %1 for %2")
            .arg(MaskUrlSecrets(key), tuning.GetDeviceNameForLog()));
        return handler;
    }

    s_hlsRegistryRefs[key]++;
    LOG(VB_RECORD, LOG_INFO,
        QString("HLSSH: Using existing stream handler %1 for %2")
        .arg(MaskUrlSecrets(key), tuning.GetDeviceNameForLog()) +
        QString(" (%1 in use)").arg(s_hlsRegistryRefs[key]));
    return *it;
}

void HLSStreamHandler::Return(HLSStreamHandler * &ref)
{
    QMutexLocker locker(&s_hlsRegistryLock);

    const QString key = ref->m_deviceKey;
    auto rit = s_hlsRegistryRefs.find(key);
    if (rit == s_hlsRegistryRefs.end())
        return;

    LOG(VB_RECORD, LOG_INFO, QString("HLSSH: Return(%1) has %2 handlers")
        .arg(MaskUrlSecrets(key)).arg(*rit));

    if (*rit > 1)
    {
        (*rit)--;
        ref = nullptr;
        return;
    }

    auto it = s_hlsRegistry.find(key);
    if (it != s_hlsRegistry.end() && *it == ref)
    {
        LOG(VB_RECORD, LOG_INFO, QString("HLSSH: Closing handler for %1")
            .arg(MaskUrlSecrets(key)));
        ref->Stop();
        LOG(VB_RECORD, LOG_DEBUG, QString("HLSSH: handler for %1 stopped")
            .arg(MaskUrlSecrets(key)));
        delete *it;
        s_hlsRegistry.erase(it);
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("HLSSH Error: Couldn't find handler for %1")
            .arg(MaskUrlSecrets(key)));
    }

    s_hlsRegistryRefs.erase(rit);
    ref = nullptr;
}

HLSStreamHandler::HLSStreamHandler(const IPTVTuningData &tuning)
    : IPTVStreamHandler(tuning), m_hlsTuning(tuning),
      m_reader(MakeReader(tuning.GetURL(0).toString())),
      m_readBuffer(new unsigned char[kReadBufferSize])
{
}

HLSStreamHandler::~HLSStreamHandler()
{
    Stop();
    QMutexLocker locker(&m_readerLock);
    if (m_reader)
        m_reader->Interrupt();
    delete m_reader;
    m_reader = nullptr;
    delete[] m_readBuffer;
    m_readBuffer = nullptr;
}

void HLSStreamHandler::Stop(void)
{
    // The thread may wait inside the reader for segments that never come;
    // only the reader can wake it. An interrupted reader stays so, and the
    // next run starts with a fresh one.
    RequestRunning(false);
    {
        QMutexLocker locker(&m_readerLock);
        if (m_reader)
            m_reader->Interrupt();
        m_readerSpent = true;
    }
    StreamHandler::Stop();
}

HLSRingBuffer *HLSStreamHandler::PrepareReader(void)
{
    QMutexLocker locker(&m_readerLock);
    if (m_readerSpent || !m_reader)
    {
        delete m_reader;
        m_reader = MakeReader(m_hlsTuning.GetURL(0).toString());
        m_readerSpent = false;
    }
    return m_reader;
}

bool HLSStreamHandler::PacingSleep(uint64_t ms)
{
    while (ms > 0 && m_runRequested)
    {
        const uint64_t slice = qMin(ms, kWaitSliceMs);
        SleepUs(static_cast<unsigned long>(slice * 1000));
        ms -= slice;
    }
    return m_runRequested;
}

void HLSStreamHandler::run(void)
{
    RunProlog();
    LOG(VB_GENERAL, LOG_INFO, LOC + "run()");
    ReportRunState(true, false, false);

    HLSRingBuffer *reader = PrepareReader();
    // A stop that came before the fresh reader existed could not reach it.
    if (m_runRequested && !reader->IsOpen())
        reader->OpenFile(m_hlsTuning.GetURL(0).toString(), 2000);

    const int64_t start = NowMs();
    uint64_t playedMs = 0;
    int carried = 0;

    while (m_runRequested && reader->IsOpen())
    {
        const int got = reader->ReadStream(m_readBuffer + carried,
                                           uint(kReadBufferSize - carried));
        if (got < 0)
            break;
        if (got == 0)
        {
            // Nothing buffered yet (or interrupted): look again shortly.
            PacingSleep(kWaitSliceMs);
            continue;
        }

        const int length = carried + got;
        if (m_readBuffer[0] != 0x47)
        {
            LOG(VB_RECORD, LOG_INFO, LOC +
                QString("Packet not starting with SYNC Byte (got 0x%1)")
                .arg(uint(m_readBuffer[0]), 2, 16, QChar('0')));
        }

        int remainder = 0;
        {
            QMutexLocker locker(&m_streamDataLock);
            for (auto it = m_streamDataList.cbegin();
                 it != m_streamDataList.cend(); ++it)
            {
                remainder = it.key()->ProcessData(m_readBuffer, length);
            }
        }

        carried = 0;
        if (remainder != 0)
        {
            LOG(VB_RECORD, LOG_INFO, LOC +
                QString("data_length = %1 remainder = %2")
                .arg(length).arg(remainder));
            // The start of a packet cut by the read goes in front of the
            // next read, so that the packet is whole there.
            if (remainder > 0 && remainder < length)
            {
                carried = qMin(remainder, kMaxCarry);
                std::memmove(m_readBuffer, m_readBuffer + length - carried,
                             size_t(carried));
            }
        }

        playedMs += uint64_t(qMax<int64_t>(0, reader->PlayTimeForBytes(uint(got))));
        const auto elapsed = uint64_t(NowMs() - start);
        uint64_t wait = (playedMs > elapsed) ? playedMs - elapsed : 0;
        wait = qMin(wait, kMaxWaitMs);
        LOG(VB_RECORD, LOG_DEBUG, LOC +
            QString("waiting %1ms (actual:%2, expected:%3)")
            .arg(wait).arg(elapsed).arg(playedMs));
        PacingSleep(wait);
    }

    ReportRunState(false, false, false);
    RunEpilog();
}
