// An IPTV card records end to end: a loopback sender streams a transport
// stream made here, and a controller double sets up channel, monitor and
// recorder in the controller's order on rows of a real database.
#include <gtest/gtest.h>

#include <memory>

#include <QThread>

#include "channeldbtest.h"
#include "corecontexttesthelpers.h"
#include "mpeg/mpegstreamdata.h"
#include "mpeg2builder.h"
#include "recorders/dtvchannel.h"
#include "recorders/iptvtestutil.h"
#include "recorders/dtvsignalmonitor.h"
#include "recordertestutil.h"
#include "recordinginfo.h"
#include "recordingprofile.h"
#include "ringbuffer.h"
#include "signalmonitorvalue.h"
#include "tempdir.h"
#include "threads/mthread.h"
#include "tsbuilder.h"

using mpegtest::Bytes;

namespace {

constexpr int kPmtPid = 0x100;
constexpr int kVideoPid = 0x101;
constexpr int kAudioPid = 0x102;
const QDateTime kStart = QDateTime::fromString("2026-07-01T20:00:00Z", Qt::ISODate);
const QByteArray kGop("\x00\x00\x01\xB8", 4);

// The 188-byte packets of some bytes, with their PIDs.
QList<QByteArray> Packets(const QByteArray &bytes)
{
    QList<QByteArray> out;
    for (int off = 0; off + 188 <= bytes.size(); off += 188)
        out << bytes.mid(off, 188);
    return out;
}
int Pid(const QByteArray &packet)
{
    return ((uchar(packet[1]) & 0x1f) << 8) | uchar(packet[2]);
}
bool UnitStart(const QByteArray &packet)
{
    return (uchar(packet[1]) & 0x40) != 0;
}

class IPTVRecordingDB : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *table : {"recorded", "recordedmarkup", "recordedseek"})
            ASSERT_TRUE(Exec(QString("DELETE FROM %1").arg(table)));
        m_port = iptvtest::FreeUdpPort();
        m_card = AddCard("FREEBOX", "freebox");
        const uint source = AddSource("iptv");
        ASSERT_NE(AddInput(m_card, "MPEG2TS", source), 0u);
        ASSERT_TRUE(Exec(QString("UPDATE cardinput SET startchan = '5' "
                                 "WHERE cardid = %1").arg(m_card)));
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO channel (chanid, channum, sourceid, callsign, serviceid) "
            "VALUES (1071, '5', %1, 'IPTV5', 1)").arg(source)));
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO iptv_channel (chanid, url, type, bitrate) "
            "VALUES (1071, 'udp://0.0.0.0:%1', 'data', 0)").arg(m_port)));
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO recorded (chanid, starttime, endtime, title, basename) "
            "VALUES (1071, '%1', '%2', 'Live', 'live.ts')")
            .arg(kStart.toString("yyyy-MM-dd hh:mm:ss"),
                 kStart.addSecs(3600).toString("yyyy-MM-dd hh:mm:ss"))));
        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        gCoreContext->addListener(&m_events);
        m_ready = true;
    }
    void TearDown(void) override
    {
        if (!m_ready)
            return;
        gCoreContext->removeListener(&m_events);
        gCoreContext->SetBackend(m_wasBackend);
    }

    // Sends bytes in 1316-byte datagrams, gently enough for loopback.
    void Send(const Bytes &bytes)
    {
        const QByteArray data = mpegtest::ToByteArray(bytes);
        for (int off = 0; off < data.size(); off += 1316)
        {
            m_sender.Send(data.mid(off, 1316), m_port);
            QThread::usleep(300);
        }
    }

    uint16_t                 m_port {0};
    uint                     m_card {0};
    iptvtest::DatagramSender m_sender;
    EventRecorder            m_events;
    bool                     m_wasBackend {false};
    bool                     m_ready {false};
    TempDir                  m_dir;
};

TEST_F(IPTVRecordingDB, RecordsTheProgramFromItsFirstKeyframe)
{
    rectest::TVRecDouble tvrec(m_card);
    GeneralDBOptions gen;
    gen.cardType = "FREEBOX";
    gen.videoDevice = "freebox";
    gen.audioSampleRate = 0;
    DVBDBOptions dvb;
    FireWireDBOptions fw;

    // Channel, tuned to the input's start channel from the database.
    QString ext;
    std::unique_ptr<ChannelBase> channel(ChannelBase::CreateChannel(
        &tvrec, gen, dvb, fw, "5", false, ext));
    ASSERT_NE(channel, nullptr);
    auto *dtv = dynamic_cast<DTVChannel *>(channel.get());
    ASSERT_NE(dtv, nullptr);
    ASSERT_EQ(dtv->GetProgramNumber(), 1);
    dtv->SetTuningMode(dtv->GetSuggestedTuningMode(false));

    // Monitor on the stream data that the recorder will own.
    SignalMonitorValue::InitCommonValues();
    std::unique_ptr<SignalMonitor> monitor(
        SignalMonitor::Init("FREEBOX", int(m_card), channel.get()));
    auto *dtvMonitor = dynamic_cast<DTVSignalMonitor *>(monitor.get());
    ASSERT_NE(dtvMonitor, nullptr);
    auto *sd = new MPEGStreamData(dtv->GetProgramNumber(), int(m_card), true);
    dtvMonitor->SetStreamData(sd);
    dtvMonitor->SetProgramNumber(1);
    dtvMonitor->AddFlags(kDTVSigMon_WaitForPAT | kDTVSigMon_WaitForPMT);
    monitor->AddListener(&tvrec);
    monitor->Start();

    tsbuild::TsWriter w;
    ASSERT_TRUE(iptvtest::WaitUntil([&]() {
        tsbuild::WriteTables(w, kVideoPid, kAudioPid, kPmtPid);
        Send(w.m_out);
        w.m_out.clear();
        return monitor->IsAllGood();
    }));

    // Recorder, as the controller sets it up.
    RecordingInfo ri;
    ri.SetChanID(1071);
    ri.SetTitle("Live");
    ri.SetRecordingStartTime(kStart);
    ri.SetScheduledStartTime(kStart);
    ri.SetScheduledEndTime(kStart.addSecs(3600));
    const QString path = m_dir.FilePath("live.ts");
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true, true, 2000));
    ASSERT_TRUE(rb->IsOpen());
    RecordingProfile profile;
    profile.setValue("recordingtype", "all");
    std::unique_ptr<RecorderBase> recorder(
        RecorderBase::CreateRecorder(&tvrec, channel.get(), profile, gen, dvb));
    ASSERT_NE(recorder, nullptr);
    auto *rec = dynamic_cast<DTVRecorder *>(recorder.get());
    rec->SetRingBuffer(rb.get());
    rec->Initialize();
    ASSERT_FALSE(rec->IsErrored());
    sd->SetRecordingType("all");
    rec->SetStreamData(sd);
    rec->SetRecording(&ri);
    MThread thread("RecThread", recorder.get());
    thread.start();
    ASSERT_TRUE(iptvtest::WaitUntil([&]() {
        return rec->IsRecording() || rec->IsErrored();
    }));
    ASSERT_FALSE(rec->IsErrored());

    // Joined in the middle of a GOP: two pictures (without sound) before
    // the first key frame, then three GOPs.
    mpeg2build::Picture base;
    auto picture = [&](int n, bool key, bool sound = true) {
        mpeg2build::Picture p = base;
        p.sequence = key;
        p.gop = key;
        p.codingType = key ? 1 : 2;
        const int64_t pts = 90000 + int64_t(n) * 3600;
        w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p, uint(n % 12)), pts,
              pts - 3600, false);
        if (sound)
            w.Pes(kAudioPid, 0xC0, tsbuild::Pattern(300, uint8_t(n)), pts);
    };
    picture(0, false, false);
    picture(1, false, false);
    const size_t keyAt = w.m_out.size();
    for (int n = 2; n < 38; ++n)
    {
        if ((n - 2) % 12 == 0)
            tsbuild::WriteTables(w, kVideoPid, kAudioPid, kPmtPid);
        picture(n, (n - 2) % 12 == 0);
    }
    const QByteArray sent = mpegtest::ToByteArray(w.m_out);
    QList<QByteArray> expected;
    for (const QByteArray &p : Packets(sent.mid(int(keyAt))))
    {
        if (Pid(p) == kVideoPid || Pid(p) == kAudioPid)
            expected << p;
    }
    // The stream goes on: the next picture's packets let the last ones
    // out, and they need not be in the file yet.
    picture(38, false);
    for (int i = 0; i < 21; ++i)
        w.RawPacket(0x1fff, false, 0x10, {});
    Send(w.m_out);

    // The controller saves the position map on each pass of its loop.
    QList<QByteArray> written;
    QByteArray file;
    ASSERT_TRUE(iptvtest::WaitUntil([&]() {
        recorder->SavePositionMap(false);
        rb->WriterFlush();
        file = rectest::ReadFile(path);
        written.clear();
        for (const QByteArray &p : Packets(file))
        {
            if (Pid(p) == kVideoPid || Pid(p) == kAudioPid)
                written << p;
        }
        return written.size() >= expected.size();
    }, 15000)) << written.size() << " of " << expected.size();
    ASSERT_TRUE(written.size() >= expected.size());
    const int seekRowsWhileRecording =
        Value("SELECT COUNT(*) FROM recordedseek WHERE chanid = 1071").toInt();

    iptvtest::RecordLog log;
    recorder->StopRecording();
    thread.wait();
    monitor->Stop();

    // Single-program PAT and PMT, then the key frame's PES, then every
    // packet of the program in order.
    const QList<QByteArray> packets = Packets(file);
    ASSERT_GE(packets.size(), 3);
    EXPECT_EQ(Pid(packets[0]), 0);
    EXPECT_EQ(Pid(packets[1]), kPmtPid);
    EXPECT_EQ(Pid(packets[2]), kVideoPid);
    EXPECT_TRUE(UnitStart(packets[2]));
    EXPECT_TRUE(packets[2].contains(kGop));
    EXPECT_TRUE(written.mid(0, expected.size()) == expected);

    // The key frames' positions reached the database, the first batch
    // while recording.
    EXPECT_GE(seekRowsWhileRecording, 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM recordedseek WHERE chanid = 1071 "
                    "AND type = 9"), "3");
    int started = 0;
    for (const QString &m : m_events.Messages())
        started += m.startsWith("SYSTEM_EVENT REC_STARTED_WRITING ") ? 1 : 0;
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(log.Collect().contains("IPTVRec: run -- end"));

    // The monitor goes before the recorder, which owns the stream data.
    monitor.reset();
    recorder.reset();
}

} // namespace
