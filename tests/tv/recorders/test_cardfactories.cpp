// The card-type factories of channels, signal monitors and recorders, with
// the cards' rows in a real database.
#include <gtest/gtest.h>

#include <memory>

#include "channeldbtest.h"
#include "recorders/dummychannel.h"
#include "recorders/importrecorder.h"
#include "recorders/iptvchannel.h"
#include "recorders/iptvrecorder.h"
#include "recorders/iptvsignalmonitor.h"
#include "recorders/iptvtestutil.h"
#include "recorders/scriptsignalmonitor.h"
#include "recordingprofile.h"
#include "tvrec.h"

using iptvtest::RecordLog;

namespace {

class CardFactoriesDB : public ChannelDBTest
{
  protected:
    // A card of the type with one input, and its controller.
    TVRec *Card(const QString &type, const QString &device, bool withInput = true)
    {
        const uint cardid = AddCard(type, device);
        EXPECT_NE(cardid, 0u);
        if (withInput)
        {
            EXPECT_NE(AddInput(cardid, "MPEG2TS",
                               AddSource("s" + QString::number(cardid))), 0u);
        }
        m_tvrecs.push_back(std::make_unique<TVRec>(cardid));
        return m_tvrecs.back().get();
    }
    static GeneralDBOptions Options(const QString &type, const QString &device)
    {
        GeneralDBOptions gen;
        gen.cardType = type;
        gen.videoDevice = device;
        return gen;
    }

    std::vector<std::unique_ptr<TVRec>> m_tvrecs;
    DVBDBOptions                        m_dvb;
    FireWireDBOptions                   m_fw;
};

TEST_F(CardFactoriesDB, ChannelsByCardType)
{
    enum Kind { kIPTV, kDummy, kNone };
    struct Case
    {
        QString type;
        QString device;
        Kind    kind;
    };
    const Case cases[] = {
        {"FREEBOX", "freebox", kIPTV},
        {"IMPORT", "/srv/a.ts", kDummy},
        {"DEMO", "/srv/a.ts", kDummy},
        {"MPEG", "file:/srv/a.ts", kDummy},
        {"MPEG", "FILE:/srv/a.ts", kDummy},
        {"MPEG", "/dev/video0", kNone},
        {"DVB", "/dev/dvb/adapter0/frontend0", kNone},
        {"freebox", "freebox", kNone},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE((c.type + " " + c.device).toStdString());
        TVRec *tvrec = Card(c.type, c.device);
        RecordLog log;
        QString ext = "ts";
        std::unique_ptr<ChannelBase> channel(ChannelBase::CreateChannel(
            tvrec, Options(c.type, c.device), m_dvb, m_fw, "", false, ext));
        EXPECT_EQ(ext, "mpg");
        const QString text = QString::fromUtf8(log.Collect());
        switch (c.kind)
        {
            case kIPTV:
                EXPECT_NE(dynamic_cast<IPTVChannel *>(channel.get()), nullptr);
                EXPECT_TRUE(channel->IsOpen());
                break;
            case kDummy:
                EXPECT_NE(dynamic_cast<DummyChannel *>(channel.get()), nullptr);
                break;
            case kNone:
                EXPECT_EQ(channel, nullptr);
                EXPECT_TRUE(text.contains(QString(
                    "ChannelBase: CreateChannel() Error: \n"
                    "%1 card configured on video device %2, \n"
                    "but ZorvTV was not compiled with %1 support. \n\n"
                    "Recompile ZorvTV with %1 support or remove the card \n"
                    "from the configuration and restart ZorvTV.\n")
                    .arg(c.type, c.device))) << text.toStdString();
                break;
        }
    }

    // A device that does not open: a card without inputs.
    TVRec *bare = Card("FREEBOX", "bare", false);
    RecordLog log;
    QString ext;
    EXPECT_EQ(ChannelBase::CreateChannel(bare, Options("FREEBOX", "bare"),
                                         m_dvb, m_fw, "", true, ext), nullptr);
    EXPECT_TRUE(log.Collect().contains(
        "ChannelBase: CreateChannel() Error: Failed to open device bare"));
}

TEST_F(CardFactoriesDB, SignalMonitorsByCardTypeAndChannel)
{
    IPTVChannel iptv(nullptr, "freebox");
    DummyChannel dummy(nullptr);

    std::unique_ptr<SignalMonitor> m(SignalMonitor::Init("freebox", 3, &iptv));
    EXPECT_NE(dynamic_cast<IPTVSignalMonitor *>(m.get()), nullptr);
    m.reset(SignalMonitor::Init("FREEBOX", 3, &dummy));
    EXPECT_NE(dynamic_cast<ScriptSignalMonitor *>(m.get()), nullptr);
    m.reset(SignalMonitor::Init("DVB", 3, &dummy));
    EXPECT_NE(dynamic_cast<ScriptSignalMonitor *>(m.get()), nullptr);

    RecordLog log;
    m.reset(SignalMonitor::Init("DVB", 3, nullptr));
    EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(log.Collect().contains(
        "Failed to create signal monitor in Init(DVB, 3, 0x0)"));
}

TEST_F(CardFactoriesDB, RecordersByCardType)
{
    IPTVChannel iptv(nullptr, "freebox");
    RecordingProfile profile;
    profile.setValue("recordingtype", "all");

    {
        RecordLog log;
        GeneralDBOptions gen = Options("FREEBOX", "freebox");
        gen.audioSampleRate = 48000;
        std::unique_ptr<RecorderBase> rec(
            RecorderBase::CreateRecorder(nullptr, &iptv, profile, gen, m_dvb));
        EXPECT_NE(dynamic_cast<IPTVRecorder *>(rec.get()), nullptr);
        const QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains("SetOption(mrl,freebox): Option not recognized"));
        EXPECT_TRUE(text.contains("SetOption(): Unknown int option: samplerate: 48000"));
    }
    {
        RecordLog log;
        GeneralDBOptions gen = Options("DEMO", "/nowhere.ts");
        gen.audioSampleRate = 0;
        std::unique_ptr<RecorderBase> rec(
            RecorderBase::CreateRecorder(nullptr, &iptv, profile, gen, m_dvb));
        EXPECT_NE(dynamic_cast<ImportRecorder *>(rec.get()), nullptr);
        const QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains("SetOption(vbiformat,"));
        EXPECT_FALSE(text.contains("samplerate"));
    }
    for (const char *type : {"DVB", "freebox", "MPEG"})
    {
        RecordLog log;
        EXPECT_EQ(RecorderBase::CreateRecorder(nullptr, &iptv, profile,
                                               Options(type, "dev"), m_dvb),
                  nullptr);
        EXPECT_TRUE(log.Collect().contains(QString(
            "RecorderBase::CreateRecorder() Error, Need %1 recorder, but "
            "compiled without %1 support!").arg(type).toUtf8())) << type;
    }
    RecordLog log;
    EXPECT_EQ(RecorderBase::CreateRecorder(nullptr, nullptr, profile,
                                           Options("FREEBOX", "f"), m_dvb),
              nullptr);
    EXPECT_FALSE(log.Collect().contains("CreateRecorder"));
}

} // namespace
