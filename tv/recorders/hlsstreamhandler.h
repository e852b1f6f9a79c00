#ifndef HLSSTREAMHANDLER_H
#define HLSSTREAMHANDLER_H

// Reads an HTTP Live Stream as a transport stream and hands it to every
// listening stream data, paced so that it never runs further ahead of
// real time than the play time it has delivered. One handler per playlist
// URL is shared by reference count, in a registry of its own.

#include <cstdint>
#include <functional>

#include <QMap>
#include <QMutex>
#include <QString>

#include "iptvtuningdata.h"
#include "recorders/iptvstreamhandler.h"
#include "zorvtvexp.h"

class HLSRingBuffer;

class ZTV_PUBLIC HLSStreamHandler : public IPTVStreamHandler
{
  public:
    static constexpr int kReadBufferSize = 24064;   // 128 packets
    // Longest single pacing wait, and the slice a wait sleeps in.
    static constexpr uint64_t kMaxWaitMs = 10000;
    static constexpr uint64_t kWaitSliceMs = 100;

    // The shared handler of the playlist, made and started on first use.
    static HLSStreamHandler *Get(const IPTVTuningData &tuning);
    // Gives one use back and nulls the caller's pointer; the last use
    // stops and deletes the handler. An unknown handler is left alone.
    static void Return(HLSStreamHandler * &ref);

    // Wakes a read that waits for segments, then waits for the thread.
    void Stop(void) override;

    // Test seams: the maker of readers, the wall clock in ms since the
    // epoch and the sleep of the pacing. Empty or null restores the real
    // ones.
    using ReaderFactory = std::function<HLSRingBuffer *(const QString &url)>;
    using ClockFunc = int64_t (*)(void);
    using SleepFunc = void (*)(unsigned long usecs);
    static void SetReaderFactoryForTesting(const ReaderFactory &factory);
    static void SetClockForTesting(ClockFunc clock);
    static void SetSleepForTesting(SleepFunc sleeper);

  protected:
    explicit HLSStreamHandler(const IPTVTuningData &tuning);
    ~HLSStreamHandler() override;

    void run(void) override;

  private:
    // The reader for this run: a fresh one when a stop spent the last.
    HLSRingBuffer *PrepareReader(void);
    static HLSRingBuffer *MakeReader(const QString &url);
    // Sleeps up to ms in slices; false when the run was withdrawn.
    bool PacingSleep(uint64_t ms);

    IPTVTuningData  m_hlsTuning;
    QMutex          m_readerLock;
    HLSRingBuffer  *m_reader {nullptr};
    bool            m_readerSpent {false};
    unsigned char  *m_readBuffer {nullptr};

    static QMutex                             s_hlsRegistryLock;
    static QMap<QString, HLSStreamHandler *>  s_hlsRegistry;
    static QMap<QString, uint32_t>            s_hlsRegistryRefs;
};

#endif // HLSSTREAMHANDLER_H
