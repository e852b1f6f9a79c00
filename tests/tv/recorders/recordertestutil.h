#ifndef ZORV_TEST_RECORDERTESTUTIL_H
#define ZORV_TEST_RECORDERTESTUTIL_H

// A transport-stream recorder with a run loop and a view of its inner
// state, a recorder controller that records what the recorder tells it,
// a hand-moved clock for the recorder's timers, and a file ring buffer
// whose writer can be made to fail.

#include <atomic>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QThread>

#include "fileringbuffer.h"
#include "hooks/zorvclock.h"
#include "recorders/dtvrecorder.h"
#include "recordinginfo.h"
#include "recordingquality.h"
#include "threads/threadedfilewriter.h"
#include "tvrec.h"

namespace rectest {

class TestRecorder : public DTVRecorder
{
  public:
    explicit TestRecorder(TVRec *rec = nullptr) : DTVRecorder(rec) {}
    ~TestRecorder() override { StopRecording(); }

    // The loop every recorder runs: it pauses on request and stops when
    // asked, finishing the file.
    void run(void) override
    {
        {
            QMutexLocker locker(&m_pauseLock);
            m_requestRecording = true;
            m_recording = true;
            m_recordingWait.wakeAll();
        }
        while (IsRecordingRequested() && !IsErrored())
        {
            if (PauseAndWait(10))
                continue;
            QThread::msleep(2);
        }
        FinishRecording();
        QMutexLocker locker(&m_pauseLock);
        m_recording = false;
        m_recordingWait.wakeAll();
    }

    using DTVRecorder::FindPSKeyFrames;
    using DTVRecorder::HandleTimestamps;
    using DTVRecorder::ResetForNewFile;
    using RecorderBase::AspectChange;
    using RecorderBase::PauseAndWait;

    RecorderPosMap PositionMap(void) const
    {
        QMutexLocker locker(&m_positionMapLock);
        return m_positionMap;
    }
    RecorderPosMap DurationMap(void) const
    {
        QMutexLocker locker(&m_positionMapLock);
        return m_durationMap;
    }
    void SetPositionMap(const RecorderPosMap &map)
    {
        QMutexLocker locker(&m_positionMapLock);
        m_positionMap = map;
        m_positionMapDelta = map;
        m_durationMap = map;
        m_durationMapDelta = map;
    }
    void AddPositions(uint64_t from, uint64_t count)
    {
        QMutexLocker locker(&m_positionMapLock);
        for (uint64_t f = from; f < from + count; ++f)
        {
            m_positionMap[f] = m_positionMapDelta[f] = f * 1000;
            m_durationMap[f] = m_durationMapDelta[f] = f * 40;
        }
    }
    void SetVideoSize(uint width, uint height)
    {
        m_videoWidth = width;
        m_videoHeight = height;
    }

    int FirstKeyframe(void) const { return m_firstKeyframe; }
    uint64_t FramesSeen(void) const { return m_framesSeenCount; }
    double TotalDuration(void) const { return m_totalDuration; }
    size_t HeldBytes(void) const { return m_payloadBuffer.size(); }
    bool WaitsForKeyframe(void) const { return m_waitForKeyframeOption; }
    QString RecordingType(void) const { return m_recordingType; }
    const QString &VideoDevice(void) const { return m_videodevice; }
    RecordingInfo *CurrentRecording(void) const { return m_curRecording; }
};

// Records what a recorder reports to its controller.
class TVRecDouble : public TVRec
{
  public:
    struct Switch
    {
        RingBuffer *ringBuffer;
        QString     key;
        QString     xml;
        double      score;
    };

    explicit TVRecDouble(uint cardid) : TVRec(cardid) {}

    void RecorderPaused(void) override { ++m_pauses; }
    void RingBufferChanged(RingBuffer *rb, RecordingInfo *pginfo,
                           RecordingQuality *recq) override
    {
        m_switches.push_back({ rb, pginfo ? pginfo->MakeUniqueKey() : QString(),
                               recq->toStringXML(), recq->GetOverallScore() });
        delete recq;
    }

    std::atomic<int>    m_pauses {0};
    std::vector<Switch> m_switches;
};

// The recorder's timers read this clock while it lives; it starts at the
// real time so that wall times derived from it stay sensible.
class ScopedTestClock
{
  public:
    ScopedTestClock()
    {
        Now().store(QDateTime::currentMSecsSinceEpoch());
        ZorvClock::SetForTesting(&ScopedTestClock::Read);
    }
    ~ScopedTestClock() { ZorvClock::SetForTesting(nullptr); }
    ScopedTestClock(const ScopedTestClock &) = delete;
    ScopedTestClock &operator=(const ScopedTestClock &) = delete;

    void Advance(qint64 ms) { Now() += ms; }

  private:
    static std::atomic<qint64> &Now(void)
    {
        static std::atomic<qint64> s_now {0};
        return s_now;
    }
    static qint64 Read(void) { return Now().load(); }
};

// A file ring buffer for writing whose file writer can be given another
// write call.
class TestFileRingBuffer : public FileRingBuffer
{
  public:
    explicit TestFileRingBuffer(const QString &path)
        : FileRingBuffer(path, true, false, 2000) {}

    void SetWriteCall(const ThreadedFileWriter::WriteCall &call)
    {
        if (m_fileWriter)
            m_fileWriter->SetWriteCall(call);
    }
};

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace rectest

#endif // ZORV_TEST_RECORDERTESTUTIL_H
