// The IPTV channel with real stream handlers on loopback ports: tuning,
// attaching the card's stream data, the delayed give-back of the handler
// (driven by this thread's event loop) and re-tuning.
#include <gtest/gtest.h>

#include <memory>

#include "channeldbtest.h"
#include "dtvmultiplex.h"
#include "recorders/iptvchannel.h"
#include "recorders/iptvtestutil.h"
#include "tvrec.h"

using iptvtest::RecordLog;
using iptvtest::RecordingStreamData;

namespace {

IPTVTuningData Udp(uint16_t port)
{
    return IPTVTuningData(QString("udp://0.0.0.0:%1").arg(port), 0,
                          IPTVTuningData::FECNone, "", 0, "", 0);
}

bool Reaches(RecordingStreamData &sd, uint16_t port, uint32_t number,
             int timeoutMs = 5000)
{
    return iptvtest::ReachesStreamData(sd, port, number, timeoutMs);
}

class IPTVChannelDB : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_card = AddCard("FREEBOX", "freebox");
        ASSERT_NE(m_card, 0u);
        ASSERT_NE(AddInput(m_card, "MPEG2TS", AddSource("net")), 0u);
        m_tvrec = std::make_unique<TVRec>(m_card);
        m_channel = std::make_unique<IPTVChannel>(m_tvrec.get(), "freebox");
    }
    void TearDown(void) override
    {
        m_channel.reset();
        m_tvrec.reset();
    }

    uint                         m_card {0};
    std::unique_ptr<TVRec>       m_tvrec;
    std::unique_ptr<IPTVChannel> m_channel;
};

TEST_F(IPTVChannelDB, TuningIsCheckedAndRemembered)
{
    const uint16_t port = iptvtest::FreeUdpPort();
    RecordLog log;
    verboseMask |= VB_CHANNEL;
    EXPECT_TRUE(m_channel->IsIPTV());
    EXPECT_FALSE(m_channel->Tune(DTVMultiplex(), "MPEG2TS"));

    ASSERT_TRUE(m_channel->Tune(Udp(port)));
    EXPECT_FALSE(m_channel->Tune(IPTVTuningData("udp://239.1.1.1", 0,
        IPTVTuningData::FECNone, "", 0, "", 0)));
    // The bad one changed nothing.
    EXPECT_TRUE(m_channel->Tune(Udp(port)));

    // The first attach acquires the handler of the tuning; tuning to the
    // same source again acquires nothing more.
    RecordingStreamData sd;
    m_channel->SetStreamData(&sd);
    EXPECT_TRUE(Reaches(sd, port, 1));
    EXPECT_TRUE(m_channel->Tune(Udp(port)));
    m_channel->Close();

    const QString text = QString::fromUtf8(log.Collect());
    const QString loc = QString("IPTVChan[%1]: ").arg(m_card);
    EXPECT_TRUE(text.contains(loc + "Invalid tuning info [data]udp://239.1.1.1"));
    EXPECT_EQ(text.count(loc + QString("Already tuned to [data]udp://0.0.0.0:%1")
                                   .arg(port)), 2);
    EXPECT_EQ(text.count("IPTVSH: Creating new stream handler"), 1);
    EXPECT_EQ(text.count("IPTVSH: Using existing stream handler"), 0);
}

TEST_F(IPTVChannelDB, RetuneMovesTheStreamDataAndReopenReattaches)
{
    const uint16_t first = iptvtest::FreeUdpPort();
    const uint16_t second = iptvtest::FreeUdpPort();
    ASSERT_NE(first, second);
    ASSERT_TRUE(m_channel->Open());
    ASSERT_TRUE(m_channel->IsOpen());
    ASSERT_TRUE(m_channel->Tune(Udp(first)));

    RecordingStreamData sd;
    m_channel->SetStreamData(&sd);
    ASSERT_TRUE(Reaches(sd, first, 10));

    ASSERT_TRUE(m_channel->Tune(Udp(second)));
    EXPECT_TRUE(Reaches(sd, second, 20));
    EXPECT_FALSE(Reaches(sd, first, 30, 1000));

    // Close gives the handler back at once; the stream data stays set and
    // Open attaches it again.
    m_channel->Close();
    EXPECT_FALSE(m_channel->IsOpen());
    EXPECT_FALSE(Reaches(sd, second, 40, 1000));
    ASSERT_TRUE(m_channel->Open());
    EXPECT_TRUE(Reaches(sd, second, 50));
}

TEST_F(IPTVChannelDB, OpenFailsWithoutInputs)
{
    IPTVChannel orphan(nullptr, "freebox");
    orphan.SetCardID(m_card + 1000);
    EXPECT_FALSE(orphan.Open());
    EXPECT_FALSE(orphan.IsOpen());
}

// These wait for the 5 s timer ticks: one test for both paths.
TEST_F(IPTVChannelDB, DetachedHandlerGoesBackAfterTwoTicks)
{
    const uint16_t port = iptvtest::FreeUdpPort();
    ASSERT_TRUE(m_channel->Tune(Udp(port)));
    RecordLog log;
    verboseMask |= VB_CHANNEL;

    RecordingStreamData monitorData;
    RecordingStreamData recorderData;
    m_channel->SetStreamData(&monitorData);
    ASSERT_TRUE(Reaches(monitorData, port, 1));

    // Detached and attached again within the grace period: same handler.
    m_channel->SetStreamData(nullptr);
    m_channel->SetStreamData(&recorderData);
    EXPECT_TRUE(Reaches(recorderData, port, 2));
    EXPECT_FALSE(log.Peek().contains("IPTVSH: Closing handler"));

    // Detached for good: back to the registry at the second tick, which
    // deletes the handler nobody else uses.
    m_channel->SetStreamData(nullptr);
    const QString scheduled = "Scheduling for deletion: StreamHandler(0x";
    EXPECT_TRUE(iptvtest::WaitUntil([&]() {
        return log.Peek().contains(scheduled.toUtf8()) &&
               log.Peek().contains("IPTVSH: Closing handler");
    }, 15000));
    const QString text = QString::fromUtf8(log.Collect());
    EXPECT_EQ(text.count("IPTVSH: Creating new stream handler"), 1);
    EXPECT_EQ(text.count(QString("IPTVChan[%1]: timerEvent()").arg(m_card)), 1);
}

} // namespace
