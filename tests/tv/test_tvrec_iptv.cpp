// A recorder controller records from an IPTV card end to end: a loopback
// sender streams a transport stream made here, and the controller tunes
// through the real channel, signal monitor and recorder.
#include <gtest/gtest.h>

#include <memory>

#include <QFileInfo>
#include <QThread>

#include "mpeg2builder.h"
#include "recorders/iptvtestutil.h"
#include "tsbuilder.h"
#include "tvrectest.h"

using namespace tvrectest;
using mpegtest::Bytes;

namespace {

constexpr int kPmtPid = 0x100;
constexpr int kVideoPid = 0x101;
constexpr int kAudioPid = 0x102;

class TVRecIPTV : public TVRecTest
{
  protected:
    void SetUp(void) override
    {
        TVRecTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_port = iptvtest::FreeUdpPort();
        m_card = AddCard("FREEBOX", "freebox");
        m_input = AddInput(m_card, "MPEG2TS", m_source);
        ASSERT_NE(m_input, 0U);
        ASSERT_TRUE(Exec(QString("UPDATE cardinput SET startchan = '5' "
                                 "WHERE cardid = %1").arg(m_card)));
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO channel (chanid, channum, sourceid, callsign, serviceid) "
            "VALUES (1071, '5', %1, 'IPTV5', 1)").arg(m_source)));
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO iptv_channel (chanid, url, type, bitrate) "
            "VALUES (1071, 'udp://0.0.0.0:%1', 'data', 0)").arg(m_port)));
    }

    // Sends bytes in 1316-byte datagrams, gently enough for loopback.
    void Send(tsbuild::TsWriter &w)
    {
        const QByteArray data = mpegtest::ToByteArray(w.m_out);
        w.m_out.clear();
        for (int off = 0; off < data.size(); off += 1316)
        {
            m_sender.Send(data.mid(off, 1316), m_port);
            QThread::usleep(300);
        }
    }

    // Pictures n to n + count - 1 of a stream of 12-picture GOPs, each
    // with its sound, the tables before each GOP.
    static void Pictures(tsbuild::TsWriter &w, int n, int count)
    {
        mpeg2build::Picture base;
        for (int i = n; i < n + count; ++i)
        {
            const bool key = (i % 12) == 0;
            if (key)
                tsbuild::WriteTables(w, kVideoPid, kAudioPid, kPmtPid);
            mpeg2build::Picture p = base;
            p.sequence = key;
            p.gop = key;
            p.codingType = key ? 1 : 2;
            const int64_t pts = 90000 + int64_t(i) * 3600;
            w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p, uint(i % 12)),
                  pts, pts - 3600, false);
            w.Pes(kAudioPid, 0xC0, tsbuild::Pattern(300, uint8_t(i)), pts);
        }
    }

    uint16_t                 m_port {0};
    uint                     m_card {0};
    uint                     m_input {0};
    iptvtest::DatagramSender m_sender;
};

} // namespace

TEST_F(TVRecIPTV, RecordsThroughTheRealChannelMonitorAndRecorder)
{
    auto rec = std::make_unique<TestTVRec>(m_card);
    ASSERT_TRUE(rec->Init());
    ProgramInfo p = Showing(m_card, m_input, 1071, kBase, 600);

    // Nothing arrives yet: the card waits for the program's tables.
    ASSERT_EQ(rec->StartRecording(&p), rsTuning);
    EXPECT_EQ(rec->GetState(), kState_RecordingOnly);
    EXPECT_TRUE(rec->HasFlags(TVRec::kFlagWaitingForSignal));

    tsbuild::TsWriter w;
    ASSERT_TRUE(iptvtest::WaitUntil([&]() {
        tsbuild::WriteTables(w, kVideoPid, kAudioPid, kPmtPid);
        Send(w);
        return rec->HasFlags(TVRec::kFlagRecorderRunning);
    }, 15000));
    EXPECT_EQ(rec->GetRecordingStatus(), rsRecording);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM recorded WHERE chanid = 1071"), "1");

    QString path;
    rec->Locked([&] { path = rec->CurrentRecording()->GetPathname(); });
    ASSERT_FALSE(path.isEmpty());

    // The file grows while the stream goes on.
    int n = 0;
    ASSERT_TRUE(iptvtest::WaitUntil([&]() {
        Pictures(w, n, 12);
        n += 12;
        Send(w);
        rec->GetFramesWritten();
        return QFileInfo(path).size() > 20 * 188 && rec->GetFramesWritten() > 0;
    }, 15000)) << QFileInfo(path).size();

    m_events.Clear();
    rec->StopRecording();
    EXPECT_EQ(rec->GetState(), kState_None);

    const QStringList status = Events("UPDATE_RECORDING_STATUS");
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].startsWith(
        QString("UPDATE_RECORDING_STATUS %1 1071 ").arg(m_card)));
    EXPECT_EQ(status[0].section(' ', 4, 4), "-3") << status[0].toStdString();
    const QStringList done = Events("DONE_RECORDING");
    ASSERT_EQ(done.size(), 1);
    EXPECT_GT(done[0].section(' ', 3, 3).toLongLong(), 0)
        << done[0].toStdString();
}
