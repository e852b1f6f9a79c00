#ifndef TVRECTUNINGTEST_H
#define TVRECTUNINGTEST_H

// Shared by the tuning suites of the recorder controller: a digital card
// whose channel, signal monitor and recorder the tests script through the
// factories' seams, on channel rows of a real database, and a controller
// that lets the tests reach its tuning steps.

#include <atomic>
#include <memory>

#include <QFile>

#include "mpeg/mpegstreamdata.h"
#include "recorders/dtvchannel.h"
#include "recorders/dtvsignalmonitor.h"
#include "recorders/recordertestutil.h"
#include "ringbuffer.h"
#include "tvrectest.h"

namespace tunetest {

using namespace tvrectest;

// A digital channel whose tuner answers what the test sets.
class FakeDTVChannel : public DTVChannel
{
  public:
    explicit FakeDTVChannel(TVRec *parent) : DTVChannel(parent) {}

    bool Open(void) override
    {
        m_open = InitializeInputs();
        // An input of another card, as channels of shared tuners list.
        const ChannelInputInfo &foreign = Foreign();
        if (m_open && foreign.inputid && !m_inputs.contains(foreign.inputid))
            m_inputs[foreign.inputid] = new ChannelInputInfo(foreign);
        return m_open;
    }
    void Close(void) override { m_open = false; }
    bool IsOpen(void) const override { return m_open; }
    bool Tune(const DTVMultiplex & /*tuning*/,
              const QString & /*inputname*/) override
    {
        return TuneOk();
    }
    bool Tune(uint64_t /*frequency*/, const QString & /*inputname*/) override
    {
        return TuneOk();
    }
    using DTVChannel::Tune;
    // The raw picture attribute the test sets, in 0 to 65535 or -1.
    int GetPictureAttribute(PictureAttribute /*attr*/) const override
    {
        return AttributeValue();
    }
    int ChangePictureAttribute(PictureAdjustType /*type*/,
                               PictureAttribute /*attr*/,
                               bool /*up*/) override
    {
        return AttributeValue();
    }
    static std::atomic<int> &AttributeValue(void)
    {
        static std::atomic<int> s_value {-1};
        return s_value;
    }

    // Shared by every channel the seam makes: the test sets it before or
    // after the controller made its channel.
    static std::atomic<bool> &TuneOkFlag(void)
    {
        static std::atomic<bool> s_ok {true};
        return s_ok;
    }
    static ChannelInputInfo &Foreign(void)
    {
        static ChannelInputInfo s_foreign;
        return s_foreign;
    }

  private:
    static bool TuneOk(void) { return TuneOkFlag(); }
    bool m_open {false};
};

// A digital monitor whose verdict the test sets.
class ScriptedMonitor : public DTVSignalMonitor
{
  public:
    ScriptedMonitor(int cardnum, DTVChannel *channel)
        : DTVSignalMonitor(cardnum, channel, 0) {}
    ~ScriptedMonitor() override { SignalMonitor::Stop(); }

    bool IsAllGood(void) const override { return m_good; }
    void Fail(void)
    {
        QMutexLocker locker(&m_statusLock);
        m_error = "scripted failure";
    }
    int PollInterval(void) const { return m_update_rate; }
    bool Notifies(void) const { return m_notify_frontend; }

    std::atomic<bool> m_good {false};

  protected:
    void PollValues(void) override { m_updateDone = true; }
};

// A transport-stream recorder that records until stopped, or never
// starts to.
class ScriptedRecorder : public rectest::TestRecorder
{
  public:
    explicit ScriptedRecorder(TVRec *rec, bool neverRecords)
        : TestRecorder(rec), m_neverRecords(neverRecords) {}

    void run(void) override
    {
        if (!m_neverRecords)
        {
            TestRecorder::run();
            return;
        }
        while (!m_stop)
            QThread::msleep(2);
    }
    void StopRecording(void) override
    {
        m_stop = true;
        TestRecorder::StopRecording();
    }

  private:
    bool              m_neverRecords;
    std::atomic<bool> m_stop {false};
};

// A controller whose tuning the tests drive; live TV's files are plain
// files of the tests' directory.
class TuningTVRec : public TestTVRec
{
  public:
    TuningTVRec(uint cardid, const QString &dir)
        : TestTVRec(cardid), m_dir(dir) {}

    void Queue(const TuningRequest &request)
    {
        Locked([&] { m_tuningRequests.push_back(request); });
    }
    QString ChanNum(const TuningRequest &request, QString &input)
    {
        QString channum;
        Locked([&] { channum = TuningGetChanNum(request, input); });
        return channum;
    }
    void SetLiveTVStartChannel(const QString &channum)
    {
        Locked([&] { m_liveTVStartChannel = channum; });
    }
    // Runs f with the state lock held and the channel, monitor and
    // recorder at hand.
    template <typename F>
    void WithParts(F f)
    {
        Locked([&] { f(m_channel, m_signalMonitor, m_recorder); });
    }
    // Without ids the channel stands for one tuned by its PIDs alone.
    bool Tune(const QString &channum, const QString &mode, bool noIds = false)
    {
        bool ok = false;
        Locked([&] {
            DTVChannel *dtv = GetDTVChannel();
            if (!dtv)
                return;
            ok = dtv->SetChannelByString(channum);
            dtv->SetTuningMode(mode);
            if (noIds)
                dtv->ClearDTVInfo();
        });
        return ok;
    }
    bool SetupMonitor(bool tablemon, bool eitscan = false, bool notify = false)
    {
        bool ok = false;
        Locked([&] { ok = SetupSignalMonitor(tablemon, eitscan, notify); });
        return ok;
    }
    // Tears the monitor down and frees the stream data that nobody owns.
    void TeardownMonitor(void)
    {
        Locked([&] {
            MPEGStreamData *sd = nullptr;
            if (DTVSignalMonitor *m = GetDTVSignalMonitor())
                sd = m->GetStreamData();
            TeardownSignalMonitor();
            if (sd && (!GetDTVRecorder() ||
                       GetDTVRecorder()->GetStreamData() != sd))
                delete sd;
        });
    }
    QDateTime Deadline(void)
    {
        QDateTime t;
        Locked([&] { t = m_signalDeadline; });
        return t;
    }
    uint ChannelTimeout(void) const { return m_generalOptions.channelTimeout; }
    QString VideoDevice(void) const { return m_generalOptions.videoDevice; }
    size_t Queued(void)
    {
        size_t n = 0;
        Locked([&] { n = m_tuningRequests.size(); });
        return n;
    }
    RecorderBase *Recorder(void) { return m_recorder; }

    // Live TV's own files and chain entries in place of the stand-ins.
    std::atomic<bool> m_realLiveTV {false};
    std::atomic<bool> m_liveRBOk {true};
    std::atomic<int>  m_liveRBCalls {0};
    std::atomic<int>  m_switches {0};

  protected:
    bool CreateLiveTVRingBuffer(const QString &channum) override
    {
        if (m_realLiveTV)
            return TVRec::CreateLiveTVRingBuffer(channum);
        ++m_liveRBCalls;
        if (!m_liveRBOk)
            return false;
        SetRingBuffer(RingBuffer::Create(
            QString("%1/live-%2-%3.ts").arg(m_dir, channum)
                .arg(m_liveRBCalls.load()), true));
        return true;
    }
    // A running recorder keeps writing its file; the live-TV chain that
    // would hand it the next one is not here.
    bool SwitchLiveTVRingBuffer(const QString &channum, bool discont,
                                bool set_rec) override
    {
        if (m_realLiveTV)
            return TVRec::SwitchLiveTVRingBuffer(channum, discont, set_rec);
        ++m_switches;
        return m_recorder ? true : CreateLiveTVRingBuffer(channum);
    }

  private:
    QString m_dir;
};

// A "DVB" card whose channel, monitor and recorder are the fakes above,
// with multiplexes of each standard and channels on them.
class TVRecTuningTest : public TVRecTest
{
  protected:
    void SetUp(void) override
    {
        TVRecTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FakeDTVChannel::TuneOkFlag() = true;
        FakeDTVChannel::Foreign() = ChannelInputInfo();
        FakeDTVChannel::AttributeValue() = -1;
        m_made = 0;

        ChannelBase::SetChannelMakerForTesting(
            [this](TVRec *tvrec, const GeneralDBOptions &opts) -> ChannelBase * {
                if (opts.cardType != "DVB")
                    return nullptr;
                m_channelDevices << opts.videoDevice;
                return new FakeDTVChannel(tvrec);
            });
        SignalMonitor::SetMonitorMakerForTesting(
            [this](const QString &type, int card, ChannelBase *chan)
                -> SignalMonitor * {
                auto *dtv = dynamic_cast<DTVChannel *>(chan);
                if (type != "DVB" || !dtv)
                    return nullptr;
                auto *mon = new ScriptedMonitor(card, dtv);
                mon->m_good = m_monitorGood.load();
                if (m_monitorFails)
                    mon->Fail();
                m_monitor = mon;
                ++m_made;
                return mon;
            });
        RecorderBase::SetRecorderMakerForTesting(
            [this](TVRec *tvrec, ChannelBase *, const GeneralDBOptions &opts)
                -> RecorderBase * {
                if (opts.cardType != "DVB")
                    return nullptr;
                return new ScriptedRecorder(tvrec, m_neverRecords);
            });

        m_card = AddCard("DVB", "fake0");
        m_input = AddInput(m_card, "MPEG2TS", m_source);
        // A short channel time-out keeps the bounded waits short.
        ASSERT_TRUE(Exec(QString("UPDATE capturecard SET signal_timeout = 0, "
                                 "channel_timeout = 200 WHERE cardid = %1")
                         .arg(m_card)));
        ASSERT_TRUE(Exec(QString("UPDATE cardinput SET startchan = '5' "
                                 "WHERE cardinputid = %1").arg(m_input)));
        AddMplex(1, "dvb", 10, 20);
        AddMplex(2, "atsc", 30, 0);
        AddMplex(3, "mpeg", 40, 0);
        AddDigitalChannel(2005, "5", 1, 1);
        AddDigitalChannel(2006, "6", 1, 2);
        AddDigitalChannel(2007, "7", 2, 3, 7, 1);
        AddDigitalChannel(2008, "8", 3, 4);
        AddDigitalChannel(2009, "9", 3, 0);
        AddDigitalChannel(2010, "10", 2, 5, 10, 0);
        m_tuningReady = true;
    }
    void TearDown(void) override
    {
        if (m_tuningReady)
        {
            ChannelBase::SetChannelMakerForTesting(nullptr);
            SignalMonitor::SetMonitorMakerForTesting(nullptr);
            RecorderBase::SetRecorderMakerForTesting(nullptr);
            FakeDTVChannel::Foreign() = ChannelInputInfo();
        }
        TVRecTest::TearDown();
    }

    void AddMplex(uint mplexid, const QString &si, uint tsid, uint netid)
    {
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO dtv_multiplex (mplexid, sourceid, transportid, "
            "networkid, frequency, sistandard) VALUES (%1, %2, %3, %4, %5, '%6')")
            .arg(mplexid).arg(m_source).arg(tsid).arg(netid)
            .arg(500000000ULL + mplexid * 8000000ULL).arg(si)));
    }
    void AddDigitalChannel(uint chanid, const QString &channum, uint mplexid,
                           uint serviceid, uint major = 0, uint minor = 0)
    {
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO channel (chanid, channum, sourceid, callsign, mplexid, "
            "serviceid, atsc_major_chan, atsc_minor_chan) "
            "VALUES (%1, '%2', %3, 'D%1', %4, %5, %6, %7)")
            .arg(chanid).arg(channum).arg(m_source).arg(mplexid)
            .arg(serviceid).arg(major).arg(minor)));
    }

    std::unique_ptr<TuningTVRec> Controller(uint card)
    {
        auto rec = std::make_unique<TuningTVRec>(card, m_dir.Path());
        EXPECT_TRUE(rec->Init());
        return rec;
    }

    // The controller's log lines that contain text.
    static int Count(const QByteArray &log, const QString &text)
    {
        return log.count(text.toUtf8());
    }

    uint                         m_card {0};
    uint                         m_input {0};
    QStringList                  m_channelDevices;
    std::atomic<ScriptedMonitor *> m_monitor {nullptr};
    std::atomic<int>             m_made {0};
    std::atomic<bool>            m_monitorGood {false};
    std::atomic<bool>            m_monitorFails {false};
    std::atomic<bool>            m_neverRecords {false};
    bool                         m_tuningReady {false};
};

} // namespace tunetest

#endif // TVRECTUNINGTEST_H
