#ifndef TVRECLIVETVTEST_H
#define TVRECLIVETVTEST_H

// Shared by the live-TV and channel-command suites of the recorder
// controller: the scripted digital card of the tuning suites, now with
// live TV's own recordings, ring buffers and chain entries, a "LiveTV"
// storage group of two directories, a recorder that switches files when
// the test says a key frame has come, and a backend stand-in that answers
// the controller's question for the next live-TV directory.

#include <atomic>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include "livetvchain.h"
#include "recorders/recordertestutil.h"
#include "storage/storagegroup.h"
#include "tvrectuningtest.h"

namespace livetest {

using namespace tunetest;

// Records until stopped; switches to the next file on its own thread
// when the test announces a key frame, reporting a damaged file when the
// test says so.
class SwitchingRecorder : public rectest::TestRecorder
{
  public:
    explicit SwitchingRecorder(TVRec *rec) : TestRecorder(rec) {}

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
            if (m_keyFrame.exchange(false))
            {
                CheckForRingBufferSwitch();
                ++m_switched;
            }
            QThread::msleep(2);
        }
        FinishRecording();
        QMutexLocker locker(&m_pauseLock);
        m_recording = false;
        m_recordingWait.wakeAll();
    }

    RecordingQuality *GetRecordingQuality(const RecordingInfo *ri) const override
    {
        RecordingQuality *q = TestRecorder::GetRecordingQuality(ri);
        if (m_damaged)
            q->AddLostBytes(1);
        return q;
    }

    std::atomic<bool> m_keyFrame {false};
    std::atomic<int>  m_switched {0};
    std::atomic<bool> m_damaged {false};
};

// Answers "QUERY_NEXT_LIVETV_DIR" on a thread of its own, as the backend
// does, with the directory the test sets (none: no answer).
class DirResponder : public QObject
{
  public:
    DirResponder()
    {
        m_thread.start();
        moveToThread(&m_thread);
    }
    ~DirResponder() override
    {
        m_thread.quit();
        m_thread.wait();
    }
    DirResponder(const DirResponder &) = delete;
    DirResponder &operator=(const DirResponder &) = delete;

    bool event(QEvent *e) override
    {
        if (e->type() != ZorvEvent::ZorvEventMessage)
            return QObject::event(e);
        auto *me = static_cast<ZorvEvent *>(e);
        if (!me->Message().startsWith("QUERY_NEXT_LIVETV_DIR "))
            return true;
        const uint card = me->Message().section(' ', 1, 1).toUInt();
        QString dir;
        {
            QMutexLocker locker(&m_lock);
            dir = m_dir;
        }
        TVRec *rec = TVRec::GetTVRec(card);
        if (rec && !dir.isEmpty())
            rec->SetNextLiveTVDir(dir);
        return true;
    }
    void SetDir(const QString &dir)
    {
        QMutexLocker locker(&m_lock);
        m_dir = dir;
    }

  private:
    QThread m_thread;
    QMutex  m_lock;
    QString m_dir;
};

// A controller whose live-TV steps the tests reach.
class LiveTVRec : public TuningTVRec
{
  public:
    LiveTVRec(uint cardid, const QString &dir) : TuningTVRec(cardid, dir)
    {
        m_realLiveTV = true;
    }

    bool SwitchLive(const QString &channum, bool discont, bool set_rec)
    {
        bool ok = false;
        Locked([&] { ok = SwitchLiveTVRingBuffer(channum, discont, set_rec); });
        return ok;
    }
    bool CreateLive(const QString &channum)
    {
        bool ok = false;
        Locked([&] { ok = CreateLiveTVRingBuffer(channum); });
        return ok;
    }
    // The record of a new live-TV recording; null when none was made.
    std::unique_ptr<RecordingInfo> ProgramFor(const QString &channum)
    {
        RecordingInfo *pginfo = nullptr;
        RingBuffer *rb = nullptr;
        Locked([&] {
            GetProgramRingBufferForLiveTV(&pginfo, &rb, channum,
                                          m_channel->GetCurrentInputNum());
        });
        delete rb;
        return std::unique_ptr<RecordingInfo>(pginfo);
    }
    std::unique_ptr<RecordingInfo> SwitchRecording(const RecordingInfo &ri)
    {
        RecordingInfo *next = nullptr;
        Locked([&] { next = SwitchRecordingRingBuffer(ri); });
        return std::unique_ptr<RecordingInfo>(next);
    }
    void SetChain(LiveTVChain *chain)
    {
        Locked([&] {
            chain->IncrRef();
            if (m_tvChain)
                m_tvChain->DecrRef();
            m_tvChain = chain;
        });
    }
    // A copy of the current recording, or none.
    std::unique_ptr<RecordingInfo> Current(void)
    {
        std::unique_ptr<RecordingInfo> copy;
        Locked([&] {
            if (m_curRecording)
                copy = std::make_unique<RecordingInfo>(*m_curRecording);
        });
        return copy;
    }
    QString CurrentKey(void)
    {
        auto rec = Current();
        return rec ? rec->MakeUniqueKey() : QString();
    }
    bool Switching(void)
    {
        bool b = false;
        Locked([&] { b = m_switchingBuffer; });
        return b;
    }
    void SetSwitching(bool b)
    {
        Locked([&] { m_switchingBuffer = b; });
    }
    bool Kept(void)
    {
        bool b = false;
        Locked([&] { b = m_pseudoLiveTVRecording != nullptr; });
        return b;
    }
    RingBuffer *Buffer(void)
    {
        RingBuffer *rb = nullptr;
        Locked([&] { rb = m_ringBuffer; });
        return rb;
    }
    QDateTime EndTime(void)
    {
        QDateTime t;
        Locked([&] { t = m_recordEndTime; });
        return t;
    }
    std::vector<uint> QueuedFlags(void)
    {
        std::vector<uint> flags;
        Locked([&] {
            for (const TuningRequest &r : m_tuningRequests)
                flags.push_back(r.flags);
        });
        return flags;
    }
    void ClearQueue(void)
    {
        Locked([&] { m_tuningRequests.clear(); });
    }
    QMutex &ChannelLock(void) { return m_channelLock; }
    // Runs f on another thread while it holds the state lock.
    template <typename F>
    void WhileStateHeldElsewhere(F f)
    {
        std::atomic<bool> held {false};
        std::atomic<bool> done {false};
        std::unique_ptr<QThread> t(QThread::create([&] {
            HandOverMutexLocker lock(&m_stateLock);
            held = true;
            while (!done)
                QThread::msleep(1);
        }));
        t->start();
        while (!held)
            QThread::msleep(1);
        f();
        done = true;
        t->wait();
    }
};

// The scripted digital card with a "LiveTV" storage group of two
// directories, the second with the most room, and the backend's port.
class LiveTVTest : public TVRecTuningTest
{
  protected:
    void SetUp(void) override
    {
        TVRecTuningTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Exec("DELETE FROM tvchain"));
        ASSERT_TRUE(Exec("DELETE FROM storagegroup"));
        ASSERT_TRUE(Exec("DELETE FROM oldrecorded"));
        ASSERT_TRUE(QDir().mkpath(m_dir.FilePath("small")));
        ASSERT_TRUE(QDir().mkpath(m_dir.FilePath("roomy")));
        for (const char *sub : {"small", "roomy"})
        {
            ASSERT_TRUE(Exec(QString(
                "INSERT INTO storagegroup (groupname, hostname, dirname) "
                "VALUES ('LiveTV', '%1', '%2')")
                .arg(LocalHost(), m_dir.FilePath(sub))));
        }
        StorageGroup::ClearGroupToUseCache();
        const QString roomy = m_dir.FilePath("roomy");
        StorageGroup::SetFreeSpaceFunction([roomy](const QString &dir) {
            return QDir(dir).absolutePath() == QDir(roomy).absolutePath()
                       ? int64_t(900000000) : int64_t(1000);
        });
        Override("BackendServerPort", "6543");

        RecorderBase::SetRecorderMakerForTesting(
            [this](TVRec *tvrec, ChannelBase *, const GeneralDBOptions &opts)
                -> RecorderBase * {
                if (opts.cardType != "DVB")
                    return nullptr;
                auto *r = new SwitchingRecorder(tvrec);
                m_recorder = r;
                return r;
            });
        m_monitorGood = true;

        m_chain = new LiveTVChain();
        m_chainId = m_chain->InitializeNewChain("livetest");
        gCoreContext->addListener(&m_responder);
        m_liveReady = true;
    }
    void TearDown(void) override
    {
        if (m_liveReady)
        {
            gCoreContext->removeListener(&m_responder);
            m_chain->DecrRef();
            StorageGroup::SetFreeSpaceFunction(nullptr);
        }
        TVRecTuningTest::TearDown();
    }

    std::unique_ptr<LiveTVRec> LiveController(uint card)
    {
        auto rec = std::make_unique<LiveTVRec>(card, m_dir.Path());
        EXPECT_TRUE(rec->Init());
        return rec;
    }

    // The chain's rows: "<chainpos>|<discontinuity>|<cardtype>|<hostprefix>".
    QStringList ChainRows(void)
    {
        return Rows(QString("SELECT chainpos, discontinuity, cardtype, "
                            "hostprefix FROM tvchain WHERE chainid = '%1' "
                            "ORDER BY chainpos").arg(m_chainId));
    }
    // Live TV running on channel 5 with the real recorder started.
    std::unique_ptr<LiveTVRec> Watching(void)
    {
        auto rec = LiveController(m_card);
        rec->SpawnLiveTV(m_chain, false, "5");
        EXPECT_EQ(rec->GetState(), kState_WatchingLiveTV);
        EXPECT_TRUE(rec->PassUntil([&] {
            return rec->HasFlags(TVRec::kFlagRecorderRunning);
        }));
        return rec;
    }

    LiveTVChain                       *m_chain {nullptr};
    QString                            m_chainId;
    DirResponder                       m_responder;
    std::atomic<SwitchingRecorder *>   m_recorder {nullptr};
    bool                               m_liveReady {false};
};

} // namespace livetest

#endif // TVRECLIVETVTEST_H
