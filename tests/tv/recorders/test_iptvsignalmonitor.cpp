// The IPTV signal monitor on an IPTV channel tuned to a loopback source:
// what it reports at once, and when it attaches and detaches its stream
// data.
#include <gtest/gtest.h>

#include <QMutex>

#include "recorders/iptvchannel.h"
#include "recorders/iptvsignalmonitor.h"
#include "recorders/iptvtestutil.h"
#include "recorders/signalmonitorlistener.h"

using iptvtest::RecordLog;
using iptvtest::RecordingStreamData;

namespace {

class StatusListener : public SignalMonitorListener
{
  public:
    void AllGood(void) override {}
    void StatusChannelTuned(const SignalMonitorValue & /*val*/) override {}
    void StatusSignalLock(const SignalMonitorValue &val) override
    {
        QMutexLocker locker(&m_lock);
        m_locks << val.GetStatusText();
    }
    void StatusSignalStrength(const SignalMonitorValue &val) override
    {
        QMutexLocker locker(&m_lock);
        m_strengths << val.GetStatusText();
    }
    QStringList Locks(void)
    {
        QMutexLocker locker(&m_lock);
        return m_locks;
    }
    QStringList Strengths(void)
    {
        QMutexLocker locker(&m_lock);
        return m_strengths;
    }

  private:
    QMutex      m_lock;
    QStringList m_locks;
    QStringList m_strengths;
};

class IPTVSignalMonitorTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        m_port = iptvtest::FreeUdpPort();
        ASSERT_TRUE(m_channel.Tune(IPTVTuningData(
            QString("udp://0.0.0.0:%1").arg(m_port), 0,
            IPTVTuningData::FECNone, "", 0, "", 0)));
    }
    bool Flows(uint32_t number, int timeoutMs = 5000)
    {
        return iptvtest::ReachesStreamData(m_sd, m_port, number, timeoutMs);
    }

    uint16_t            m_port {0};
    IPTVChannel         m_channel {nullptr, "freebox"};
    RecordingStreamData m_sd;
};

TEST_F(IPTVSignalMonitorTest, LockAndFullStrengthFromTheStart)
{
    IPTVSignalMonitor monitor(-1, &m_channel);
    monitor.AddFlags(kSigMon_WaitForSig);
    StatusListener listener;
    monitor.AddListener(&listener);
    monitor.Start();
    ASSERT_TRUE(iptvtest::WaitUntil([&]() {
        return !listener.Strengths().isEmpty();
    }));
    monitor.Stop();
    EXPECT_TRUE(listener.Locks().first().startsWith("slock 1 "))
        << listener.Locks().first().toStdString();
    EXPECT_TRUE(listener.Strengths().first().startsWith("signal 100 "))
        << listener.Strengths().first().toStdString();
    EXPECT_TRUE(monitor.HasSignalLock());
}

TEST_F(IPTVSignalMonitorTest, PollingAttachesOnlyWhenWaitingForTables)
{
    IPTVSignalMonitor monitor(-1, &m_channel);
    monitor.SetStreamData(&m_sd);   // attaches
    ASSERT_TRUE(Flows(1));

    // Detached behind its back: polls without a wait flag leave it so.
    m_channel.SetStreamData(nullptr);
    monitor.Start();
    EXPECT_FALSE(Flows(2, 1000));

    monitor.AddFlags(kDTVSigMon_WaitForPAT);
    EXPECT_TRUE(Flows(3));
    monitor.Stop();
    EXPECT_FALSE(Flows(4, 1000));
    monitor.SetStreamData(nullptr);
}

TEST_F(IPTVSignalMonitorTest, StopDetachesEvenWhenNeverStarted)
{
    IPTVSignalMonitor monitor(-1, &m_channel);
    monitor.SetStreamData(&m_sd);
    ASSERT_TRUE(Flows(1));

    RecordLog log;
    verboseMask |= VB_CHANNEL;
    monitor.Stop();
    EXPECT_FALSE(Flows(2, 1000));
    EXPECT_TRUE(log.Collect().contains("Scheduling for deletion: StreamHandler(0x"));
    monitor.SetStreamData(nullptr);
}

} // namespace
