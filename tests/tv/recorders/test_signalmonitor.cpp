// The signal monitor's thread, flags, status list, listeners and events.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

#include "channeltesthelpers.h"
#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "recorders/scriptsignalmonitor.h"
#include "recorders/signalmonitor.h"

namespace
{

class Recorder : public SignalMonitorListener
{
  public:
    void AllGood(void) override { Add("AllGood", SignalMonitorValue()); }
    void StatusChannelTuned(const SignalMonitorValue &v) override { Add("Tuned", v); }
    void StatusSignalLock(const SignalMonitorValue &v) override { Add("Lock", v); }
    void StatusSignalStrength(const SignalMonitorValue &v) override { Add("Strength", v); }

    QStringList Calls(void)
    {
        QMutexLocker locker(&m_lock);
        return m_calls;
    }
    int Count(const QString &call) { return Calls().count(call); }

  protected:
    void Add(const QString &call, const SignalMonitorValue &v)
    {
        QMutexLocker locker(&m_lock);
        m_calls << call;
        m_texts << v.GetStatusText();
    }
    QMutex      m_lock;
    QStringList m_calls;
    QStringList m_texts;

  public:
    QStringList Texts(void)
    {
        QMutexLocker locker(&m_lock);
        return m_texts;
    }
};

class DVBRecorder : public DVBSignalMonitorListener
{
  public:
    void AllGood(void) override { m_calls << "AllGood"; }
    void StatusChannelTuned(const SignalMonitorValue &) override { m_calls << "Tuned"; }
    void StatusSignalLock(const SignalMonitorValue &) override { m_calls << "Lock"; }
    void StatusSignalStrength(const SignalMonitorValue &) override { m_calls << "Strength"; }
    void StatusSNR(const SignalMonitorValue &) override { m_calls << "SNR"; }
    void StatusBitErrors(const SignalMonitorValue &) override { m_calls << "BER"; }
    void StatusUncorrectedBlocks(const SignalMonitorValue &) override { m_calls << "UB"; }
    void StatusPosition(const SignalMonitorValue &) override { m_calls << "Pos"; }
    QStringList m_calls;
};

// Reaches the protected parts and counts the update steps.
class ProbeMonitor : public SignalMonitor
{
  public:
    ProbeMonitor(int cardid, ChannelBase *channel, uint64_t flags = 0)
        : SignalMonitor(cardid, channel, flags) {}
    ~ProbeMonitor() override { SignalMonitor::Stop(); }

    using SignalMonitor::NotifyListeners;
    int UpdateRate(void) const { return m_update_rate; }
    int Polls(void) const { return m_polls; }

  protected:
    void PollValues(void) override
    {
        SignalMonitor::PollValues();
        ++m_polls;
    }

  private:
    std::atomic<int> m_polls {0};
};

class SignalMonitorTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        gCoreContext->addListener(&m_events);
        m_events.Clear();
    }
    void TearDown(void) override
    {
        gCoreContext->removeListener(&m_events);
    }

    bool WaitFor(const std::function<bool()> &done)
    {
        for (int i = 0; i < 2000 && !done(); ++i)
            QThread::msleep(5);
        return done();
    }

    TestChannel   m_channel;
    EventRecorder m_events;
};

TEST(SignalMonitorFlags, FlagWordText)
{
    const struct { uint64_t flags; const char *text; } cases[] = {
        {0, "Seen() Match() Wait()"},
        {0x1001001, "Seen(PAT,) Match(PAT,) Wait(PAT,)"},
        {0x8000000000ULL, "Seen() Match() Wait(Pos,)"},
        {kDTVSigMon_CryptSeen | kDTVSigMon_TVCTMatch | kSigMon_WaitForSig |
             kDTVSigMon_WaitForCrypt | kDVBSigMon_WaitForSNR,
         "Seen(Crypt,) Match(TVCT,) Wait(Sig,Crypt,SNR,)"},
        // Unused bits print nothing.
        {0x400 | 0x400000 | 0x200000000ULL | 0x10000000000ULL,
         "Seen() Match() Wait()"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sm_flags_to_string(c.flags), c.text) << std::hex << c.flags;
}

TEST(SignalMonitorFlags, CardTypesWithoutMonitor)
{
    for (const char *type : {"IMPORT", "DEMO"})
    {
        EXPECT_FALSE(SignalMonitor::IsMonitorRequired(type));
        EXPECT_FALSE(SignalMonitor::IsMonitorSupported(type));
    }
    for (const char *type : {"FREEBOX", "MPEG", "import", "DVB"})
        EXPECT_TRUE(SignalMonitor::IsMonitorRequired(type)) << type;
}

TEST_F(SignalMonitorTest, FreshStatusAndFlags)
{
    ProbeMonitor plain(3, &m_channel);
    EXPECT_EQ(plain.GetStatusStrings(),
              QStringList({"Script Status", "script 3 3 0 3 0 1 1",
                           "Signal Lock", "slock 0 1 0 1 0 1 0"}));
    EXPECT_FALSE(plain.HasSignalLock());
    EXPECT_FALSE(plain.IsAllGood());
    EXPECT_FALSE(plain.HasError());
    EXPECT_FALSE(plain.HasSlowTuning());

    ProbeMonitor sig(3, &m_channel, kSigMon_WaitForSig);
    EXPECT_EQ(sig.GetStatusStrings().mid(4),
              QStringList({"Signal Power", "signal 0 0 0 100 0 1 0"}));

    ScriptSignalMonitor script(3, &m_channel, 0);
    EXPECT_EQ(script.GetStatusStrings().at(3), "slock 1 1 0 1 0 1 1");
    EXPECT_TRUE(script.IsAllGood());

    // A channel that runs commands is not tuned until its command says so.
    TestChannel scripted(nullptr, true);
    ProbeMonitor waiting(3, &scripted);
    EXPECT_EQ(waiting.GetStatusStrings().at(1), "script 0 3 0 3 0 1 0");

    DebugLogCapture log;
    verboseMask |= VB_CHANNEL;
    plain.AddFlags(kDTVSigMon_WaitForPAT | kDTVSigMon_PATSeen);
    plain.RemoveFlags(kDTVSigMon_PATSeen);
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("SM[3]()::AddFlags: Seen(PAT,) Match() Wait(PAT,)"))
        << text.constData();
    EXPECT_TRUE(text.contains("SM[3]()::RemoveFlags: Seen(PAT,) Match() Wait()"));
    EXPECT_TRUE(plain.HasAllFlags(kDTVSigMon_WaitForPAT));
    EXPECT_TRUE(plain.HasAllFlags(0));
    EXPECT_FALSE(plain.HasAnyFlags(kDTVSigMon_PATSeen));
    EXPECT_FALSE(plain.HasAllFlags(kDTVSigMon_WaitForPAT | kDTVSigMon_PATSeen));
    EXPECT_TRUE(plain.HasAnyFlags(kDTVSigMon_WaitForPAT | kDTVSigMon_PATSeen));

    plain.SetMonitoringRate(1);
    EXPECT_EQ(plain.UpdateRate(), 5);
    plain.SetMonitoringRate(250);
    EXPECT_EQ(plain.UpdateRate(), 250);
}

TEST_F(SignalMonitorTest, ListenersByKind)
{
    ProbeMonitor monitor(3, &m_channel);
    Recorder plain;
    DVBRecorder dvb;
    monitor.AddListener(&plain);
    monitor.AddListener(&dvb);
    monitor.AddListener(&plain);

    SignalMonitorValue v("V", "v", 0, true, 0, 1, 0);
    for (int kind = kMsgAllGood; kind <= kMsgPosition; ++kind)
        monitor.NotifyListeners(SignalMonitorMessageType(kind), v);

    EXPECT_EQ(plain.Calls(),
              QStringList({"AllGood", "Tuned", "Lock", "Strength"}));
    EXPECT_EQ(dvb.m_calls, QStringList({"AllGood", "Tuned", "Lock", "Strength",
                                        "SNR", "BER", "UB", "Pos"}));

    monitor.RemoveListener(&plain);
    monitor.ReportStatus();
    EXPECT_EQ(plain.Calls().size(), 4);
    EXPECT_EQ(dvb.m_calls.mid(8), QStringList({"Tuned", "Lock"}));

    monitor.AddFlags(kSigMon_WaitForSig);
    monitor.ReportStatus();
    EXPECT_EQ(dvb.m_calls.mid(10), QStringList({"Tuned", "Lock", "Strength"}));
}

TEST_F(SignalMonitorTest, EventEachPeriodAndOnceAfterStop)
{
    ProbeMonitor monitor(7, &m_channel);
    monitor.Stop();  // never started: returns at once
    monitor.SetMonitoringRate(5);
    monitor.Start();
    ASSERT_TRUE(WaitFor([&] { return monitor.Polls() >= 3; }));
    monitor.Stop();

    QList<EventRecorder::Entry> events = m_events.Events();
    int signalEvents = 0;
    for (const EventRecorder::Entry &e : events)
    {
        if (e.first != "SIGNAL 7")
            continue;
        ++signalEvents;
        EXPECT_EQ(e.second, monitor.GetStatusStrings());
    }
    EXPECT_EQ(signalEvents, monitor.Polls() + 1);

    // It starts again after a stop.
    int before = monitor.Polls();
    monitor.Start();
    ASSERT_TRUE(WaitFor([&] { return monitor.Polls() > before; }));
    monitor.Stop();
}

TEST_F(SignalMonitorTest, NoEventsWithoutCardOrWhenSilenced)
{
    ProbeMonitor nocard(-1, &m_channel);
    ProbeMonitor silent(8, &m_channel);
    silent.SetFrontendNotify(false);
    nocard.Start();
    silent.Start();
    ASSERT_TRUE(WaitFor([&] { return nocard.Polls() >= 2 && silent.Polls() >= 2; }));
    nocard.Stop();
    silent.Stop();
    for (const QString &message : m_events.Messages())
        EXPECT_FALSE(message.startsWith("SIGNAL")) << message.toStdString();
}

TEST_F(SignalMonitorTest, ScriptMonitorFollowsTheChannelCommand)
{
    TestChannel channel(nullptr, true);
    channel.AddInput(new ChannelInputInfo("In", "5", "", "true", 1, 1, 1, 0,
                                          0, {}));
    channel.SetCurrentInput(1);

    ScriptSignalMonitor monitor(-1, &channel, 0);
    Recorder listener;
    monitor.AddListener(&listener);
    EXPECT_FALSE(monitor.IsAllGood());

    channel.HandleScript("57");
    monitor.Start();
    ASSERT_TRUE(WaitFor([&] { return listener.Count("AllGood") > 0; }));
    monitor.Stop();
    EXPECT_TRUE(monitor.IsAllGood());
    EXPECT_EQ(monitor.GetStatusStrings().at(1), "script 3 3 0 3 0 1 1");
    // Tuned, lock, then all good on the step that saw the success.
    QStringList calls = listener.Calls();
    int good = calls.indexOf("AllGood");
    ASSERT_GE(good, 2);
    EXPECT_EQ(calls.mid(good - 2, 3), QStringList({"Tuned", "Lock", "AllGood"}));
    EXPECT_EQ(listener.Texts().at(good - 2), "script 3 3 0 3 0 1 1");
}

} // namespace
