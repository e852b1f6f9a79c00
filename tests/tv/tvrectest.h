#ifndef TVRECTEST_H
#define TVRECTEST_H

// Shared by the recorder controller suites: import cards on rows of a real
// database, a controller whose inner state the tests can reach and whose
// recorder they put in place, a recorder that reports what the test sets,
// a clock the tests move, and the events the controllers dispatch.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QThread>

#include "channeldbtest.h"
#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "recorders/channelbase.h"
#include "recorders/recorderbase.h"
#include "recordinginfo.h"
#include "recordingquality.h"
#include "recordingrule.h"
#include "tempdir.h"
#include "threads/mthread.h"
#include "tvrec.h"
#include "tvrec_p.h"

namespace tvrectest {

// Noon on a summer day, moved by the tests.
const QDateTime kBase(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);

inline std::atomic<qint64> &ClockMs(void)
{
    static std::atomic<qint64> s_ms {0};
    return s_ms;
}
inline QDateTime Clock(void)
{
    return QDateTime::fromMSecsSinceEpoch(ClockMs().load(), Qt::UTC);
}
inline void SetClock(const QDateTime &t) { ClockMs() = t.toMSecsSinceEpoch(); }

// The console log with the controller's categories on.
class RecLogCapture : public DebugLogCapture
{
  public:
    RecLogCapture() : m_mask(verboseMask)
    {
        verboseMask |= VB_RECORD | VB_JOBQUEUE | VB_EIT | VB_CHANNEL;
    }
    ~RecLogCapture() { verboseMask = m_mask; }
    RecLogCapture(const RecLogCapture &) = delete;
    RecLogCapture &operator=(const RecLogCapture &) = delete;

  private:
    uint64_t m_mask;
};

// A recorder that records nothing: its answers are what the test sets.
class FakeRecorder : public RecorderBase
{
  public:
    explicit FakeRecorder(TVRec *rec) : RecorderBase(rec) {}

    void run(void) override {}
    void SetVideoFilters(const QString &/*filters*/) override {}
    void ApplyProfileOptions(RecordingProfile * /*profile*/,
                             const QString &/*videodev*/,
                             const QString &/*audiodev*/,
                             const QString &/*vbidev*/) override {}
    void Initialize(void) override {}
    void Reset(void) override {}
    bool IsErrored(void) override
    {
        Lookup();
        return m_errored;
    }
    long long GetFramesWritten(void) override { return m_frames; }
    int GetVideoDescriptor(void) override { return -1; }
    RecordingQuality *GetRecordingQuality(const RecordingInfo *ri) const override
    {
        Lookup();
        // Neutral unless the test makes it damaged.
        Q_UNUSED(ri);
        auto *q = new RecordingQuality(nullptr, RecordingGaps(), QDateTime(),
                                       QDateTime());
        if (m_damaged)
            q->AddLostBytes(1);
        return q;
    }

    std::atomic<bool> m_errored {false};
    bool              m_damaged {false};
    long long         m_frames {0};
    // A card whose controller every report looks up, as a recorder that
    // reaches other cards would.
    std::atomic<uint> m_lookupCard {0};
    mutable std::atomic<int> m_lookups {0};

  protected:
    void ResetForNewFile(void) override {}
    void FinishRecording(void) override {}

  private:
    void Lookup(void) const
    {
        if (m_lookupCard)
        {
            TVRec::GetTVRec(m_lookupCard);
            ++m_lookups;
        }
    }
};

// A controller whose inner state the tests reach.
class TestTVRec : public TVRec
{
  public:
    explicit TestTVRec(uint cardid) : TVRec(cardid) {}

    // A stop that does not happen, as on a card that cannot give up.
    void StopRecording(bool killFile = false) override
    {
        if (!m_refuseStop)
            TVRec::StopRecording(killFile);
    }
    std::atomic<bool> m_refuseStop {false};

    // Runs f with the state lock held.
    void Locked(const std::function<void(void)> &f)
    {
        HandOverMutexLocker lock(&m_stateLock);
        f();
    }
    void LockState(void) { m_stateLock.lock(); }
    void UnlockState(void) { m_stateLock.unlock(); }

    // Passes of the event loop until cond holds; false after ten seconds.
    bool PassUntil(const std::function<bool(void)> &cond)
    {
        for (int i = 0; i < 2000; ++i)
        {
            {
                HandOverMutexLocker lock(&m_stateLock);
                WaitForEventThreadSleep(true, 100);
            }
            if (cond())
                return true;
            QThread::msleep(5);
        }
        return false;
    }
    // At least n whole passes.
    void Passes(int n)
    {
        for (int i = 0; i < n + 2; ++i)
        {
            HandOverMutexLocker lock(&m_stateLock);
            WaitForEventThreadSleep(true);
        }
    }

    void SetStateDirect(TVState s)
    {
        Locked([&] { m_state = s; });
    }
    void SetCurrentRecording(RecordingInfo *rec)
    {
        Locked([&] { m_curRecording = rec; });
    }
    RecordingInfo *CurrentRecording(void) { return m_curRecording; }
    // Puts rec in place of the recorder, whose thread is stopped first;
    // the current recording stays.
    void InstallRecorder(RecorderBase *rec)
    {
        Locked([&] {
            if (m_recorder && m_recorderThread)
            {
                m_recorder->StopRecording();
                const int depth = m_stateLock.ReleaseAll();
                m_recorderThread->wait();
                m_stateLock.Reacquire(depth);
                delete m_recorderThread;
                m_recorderThread = nullptr;
            }
            delete m_recorder;
            m_recorder = rec;
        });
    }
    void ResetLastRequest(void)
    {
        Locked([&] { m_lastTuningRequest = TuningRequest(0); });
    }
    TuningRequest LastRequest(void)
    {
        TuningRequest r(0);
        Locked([&] { r = m_lastTuningRequest; });
        return r;
    }
    QDateTime RecordEndTime(void) { return m_recordEndTime; }
    void SetRecordEndTime(const QDateTime &t)
    {
        Locked([&] { m_recordEndTime = t; });
    }
    int TransportTimeout(void) const { return m_eitTransportTimeout; }
    size_t PendingCount(void)
    {
        QMutexLocker locker(&m_pendingLock);
        return m_pendingRecordings.size();
    }
    bool PendingFlags(uint cardid, bool &askUser, bool &revoked,
                      bool &cancelled)
    {
        QMutexLocker locker(&m_pendingLock);
        auto it = m_pendingRecordings.find(cardid);
        if (it == m_pendingRecordings.end())
            return false;
        askUser = it->second.askUser;
        revoked = it->second.revoked;
        cancelled = it->second.cancelled;
        return true;
    }
    int AutoRunJobs(const QString &key)
    {
        return m_autoRunJobs.value(key, -1);
    }
    void SetJobSettings(bool onHost, bool transcodeFirst, bool flagEarly)
    {
        m_jobsOnRecordHost = onHost;
        m_transcodeFirst = transcodeFirst;
        m_earlyCommFlag = flagEarly;
    }

    bool Started(RecordingInfo *rec)
    {
        bool ok = false;
        Locked([&] { ok = StartedRecording(rec); });
        return ok;
    }
    void Finished(RecordingInfo *rec, RecordingQuality *recq)
    {
        Locked([&] { FinishedRecording(rec, recq); });
    }
    void Teardown(uint flags)
    {
        Locked([&] { TeardownRecorder(flags); });
    }
    void InitJobs(RecordingInfo *rec, AutoRunInitType t)
    {
        InitAutoRunJobs(rec, t, nullptr, 77);
    }
};

// A clean card set, a backend core context whose events a listener keeps,
// and the controllers' clock in the tests' hand.
class TVRecTest : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *table :
             {"recorded", "recordedprogram", "recordedmarkup", "recordedseek",
              "recordedcredits", "recordedrating", "oldrecorded", "program",
              "jobqueue", "inuseprograms", "codecparams"})
            ASSERT_TRUE(Exec(QString("DELETE FROM %1").arg(table)));
        ASSERT_TRUE(Exec("DELETE FROM record WHERE type <> 11"));
        ASSERT_TRUE(m_dir.IsValid());

        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        gCoreContext->addListener(&m_events);
        SetClock(kBase);
        TVRec::SetClockForTesting(&Clock);
        ResetRecentlyFinishedForTesting();
        ResetInputGroupMapForTesting();
        m_source = AddSource("import");
        m_ready = true;
    }
    void TearDown(void) override
    {
        if (!m_ready)
            return;
        TVRec::SetClockForTesting(nullptr);
        gCoreContext->removeListener(&m_events);
        gCoreContext->SetBackend(m_wasBackend);
        for (const QString &key : m_overridden)
            gCoreContext->ClearOverrideSettingForSession(key);
    }

    void Override(const QString &key, const QString &value)
    {
        gCoreContext->OverrideSettingForSession(key, value);
        m_overridden << key;
    }

    // An import card with one input on the tests' source, starting on
    // channel "5"; its input id in inputid.
    uint AddImportCard(uint &inputid)
    {
        const uint card = AddCard("IMPORT", "/dev/null");
        inputid = AddInput(card, "MPEG2TS", m_source);
        Exec(QString("UPDATE cardinput SET startchan = '5' "
                     "WHERE cardinputid = %1").arg(inputid));
        return card;
    }
    void AddChannel(uint chanid, const QString &channum, uint mplexid = 0)
    {
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO channel (chanid, channum, sourceid, callsign, "
            "mplexid) VALUES (%1, '%2', %3, 'CH%1', %4)")
            .arg(chanid).arg(channum).arg(m_source).arg(mplexid)));
    }

    // A showing on a channel of the tests' source for card and input,
    // recorded into the tests' directory.
    ProgramInfo Showing(uint card, uint inputid, uint chanid,
                        const QDateTime &start, int secs,
                        const QString &title = "Show")
    {
        ProgramInfo p;
        p.SetTitle(title);
        p.SetChanID(chanid);
        p.SetCardID(card);
        p.SetInputID(inputid);
        p.SetSourceID(m_source);
        p.SetScheduledStartTime(start);
        p.SetScheduledEndTime(start.addSecs(secs));
        p.SetRecordingStartTime(start);
        p.SetRecordingEndTime(start.addSecs(secs));
        p.SetCategory("Drama");
        p.SetPathname(m_dir.Path());
        return p;
    }
    // The guide row of a showing, so that its programme row is copied
    // when it starts recording.
    void AddGuideRow(const ProgramInfo &p)
    {
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO program (chanid, starttime, endtime, title) "
            "VALUES (%1, '%2', '%3', '%4')")
            .arg(p.GetChanID())
            .arg(p.GetScheduledStartTime().toString("yyyy-MM-dd hh:mm:ss"),
                 p.GetScheduledEndTime().toString("yyyy-MM-dd hh:mm:ss"),
                 p.GetTitle())));
    }

    // The messages dispatched so far that begin with prefix.
    QStringList Events(const QString &prefix)
    {
        QStringList out;
        for (const QString &m : m_events.Messages())
            if (m.startsWith(prefix))
                out << m;
        return out;
    }

    EventRecorder m_events;
    TempDir       m_dir;
    uint          m_source {0};
    bool          m_wasBackend {false};
    bool          m_ready {false};
    QStringList   m_overridden;
};

// An import card whose start channel 5 is on multiplex 1, with channel 6
// on multiplex 2 and channel 7 on none; controllers made and started.
class TVRecCardTest : public TVRecTest
{
  protected:
    void SetUp(void) override
    {
        TVRecTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_card = AddImportCard(m_input);
        AddChannel(1071, "5", 1);
        AddChannel(1072, "6", 2);
        AddChannel(1073, "7", 32767);
    }

    std::unique_ptr<TestTVRec> Controller(uint card)
    {
        auto rec = std::make_unique<TestTVRec>(card);
        EXPECT_TRUE(rec->Init());
        return rec;
    }

    uint m_card {0};
    uint m_input {0};
};

} // namespace tvrectest

#endif // TVRECTEST_H
