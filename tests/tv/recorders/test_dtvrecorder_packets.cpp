// The transport-stream recorder's packet path: continuity, timestamps and
// gaps, field counting, the held packets and writes that fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "fuzzseed.h"
#include "logcapture.h"
#include "mpeg/mpegtables.h"
#include "mpeg2builder.h"
#include "recordertestutil.h"
#include "tempdir.h"
#include "tsbuilder.h"

using namespace rectest;
using mpegtest::Bytes;
using tsbuild::TsWriter;

namespace {

constexpr int kVideoPid = 0x101;
constexpr int kDataPid = 0x103;

TSPacket Packet(int pid, uint cc, bool unitStart = false, uint8_t fill = 0x55)
{
    TSPacket pkt;
    const unsigned char header[4] = {
        0x47, uint8_t((unitStart ? 0x40 : 0) | (pid >> 8)), uint8_t(pid & 0xff),
        uint8_t(0x10 | (cc & 0xf)) };
    pkt.InitHeader(header);
    Bytes payload(184, fill);
    pkt.InitPayload(payload.data(), 184);
    return pkt;
}

std::vector<TSPacket> ToPackets(const Bytes &bytes)
{
    std::vector<TSPacket> out(bytes.size() / 188);
    memcpy(static_cast<void *>(out.data()), bytes.data(), out.size() * 188);
    return out;
}

class DTVRecorderPackets : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        m_wasIgnored = GetZorvDB()->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
        m_mask = verboseMask;
        verboseMask |= VB_RECORD;
    }
    void TearDown() override
    {
        verboseMask = m_mask;
        GetZorvDB()->ClearOverrideSettingForSession("MinimumRecordingQuality");
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }

    // Tells the recorder the stream types of the programme, as the stream
    // data's single-program PMT does.
    static void GiveTypes(TestRecorder &rec, uint videoType = StreamID::kVideoMpeg2)
    {
        std::unique_ptr<ProgramMapTable> pmt(ProgramMapTable::Create(
            1, 0x100, kVideoPid, 0, { kVideoPid, kDataPid },
            { videoType, StreamID::kPrivateData }));
        rec.HandleSingleProgramPMT(pmt.get(), false);
    }
    static void FeedVideo(TestRecorder &rec, const Bytes &bytes)
    {
        for (const TSPacket &pkt : ToPackets(bytes))
            rec.ProcessVideoTSPacket(pkt);
    }

    bool     m_wasIgnored {false};
    uint64_t m_mask {0};
    TempDir  m_dir;
};

TEST_F(DTVRecorderPackets, ContinuityIsCheckedPerPid)
{
    TestRecorder rec;
    DebugLogCapture log;
    for (uint cc : { 3u, 4u, 4u, 5u, 7u, 8u })     // first, repeat, jump
        rec.ProcessTSPacket(Packet(kDataPid, cc));
    for (uint cc : { 9u, 2u, 14u })                 // null packets: ignored
        rec.ProcessTSPacket(Packet(0x1fff, cc));
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("PID 0x103 discontinuity detected (( 5+1)%16!= 7) "
                              "20%"));
    EXPECT_EQ(text.count("discontinuity detected"), 1);

    std::unique_ptr<RecordingQuality> q(rec.GetRecordingQuality(nullptr));
    EXPECT_TRUE(q->toStringXML().contains(
        "countinuity_error_count=\"1\" packet_count=\"6\""));
}

TEST_F(DTVRecorderPackets, ErrorsAndPacketsReachTheVerdict)
{
    TestRecorder rec;
    uint cc = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // Every 50th packet skips a counter.
        cc = (cc + ((i % 50 == 49) ? 2 : 1)) & 0xf;
        rec.ProcessTSPacket(Packet(kDataPid, cc));
    }
    std::unique_ptr<RecordingQuality> q(rec.GetRecordingQuality(nullptr));
    EXPECT_TRUE(q->toStringXML().contains(
        "countinuity_error_count=\"20\" packet_count=\"1000\""));
    EXPECT_DOUBLE_EQ(q->GetOverallScore(), 0.5);
}

TEST_F(DTVRecorderPackets, TimestampJumpsBecomeGaps)
{
    struct Step { int64_t pts; int64_t dts; };
    struct Case { const char *name; std::vector<Step> steps; int gaps; };
    const int64_t top = 0x1ffffffffLL;
    const Case cases[] = {
        { "steady DTS", { { 3600, 0 }, { 7200, 3600 }, { 10800, 7200 } }, 0 },
        { "DTS jump over a second",
          { { 3600, 0 }, { 7200, 3600 }, { 200000, 100000 }, { 203600, 103600 } }, 1 },
        { "DTS just under a second", { { 3600, 0 }, { 93600, 90000 } }, 0 },
        { "33-bit wrap", { { top - 3600, top - 7200 }, { 100, top - 3600 }, { 3700, 100 } }, 0 },
        { "PTS after a header without DTS",
          { { 3600, 0 }, { 7200, -1 }, { 187200, -1 }, { 190800, -1 } }, 0 },
        { "PTS jump over two seconds",
          { { 7200, -1 }, { 7200 + 180001, -1 } }, 1 },
        { "no PTS forgets the last",
          { { 3600, 0 }, { -1, -1 }, { 900000, 896400 } }, 0 },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TestRecorder rec;
        for (const Step &s : c.steps)
            rec.HandleTimestamps(0xE0, s.pts, s.dts);
        std::unique_ptr<RecordingQuality> q(rec.GetRecordingQuality(nullptr));
        EXPECT_EQ(q->GetRecordingGaps().size(), c.gaps);
    }
}

TEST_F(DTVRecorderPackets, RepeatedFieldsLengthenTheDuration)
{
    const QString path = m_dir.FilePath("fields.ts");
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true));
    TestRecorder rec;
    rec.SetRingBuffer(rb.get());
    GiveTypes(rec);

    TsWriter w;
    mpeg2build::Picture p;
    p.sequence = p.gop = true;
    p.codingType = 1;
    p.progressiveSequence = true;               // 25 frames per second
    w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p), 3600, -1, false);
    p.sequence = p.gop = false;
    p.codingType = 2;
    p.topFieldFirst = p.repeatFirstField = true;
    w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p), 7200, -1, false);
    p.topFieldFirst = p.repeatFirstField = false;
    w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p), 10800, -1, false);
    FeedVideo(rec, w.m_out);

    // 2 + 6 + 2 field periods at 50 fields per second.
    EXPECT_EQ(rec.GetFramesWritten(), 3);
    EXPECT_DOUBLE_EQ(rec.TotalDuration(), 200.0);
}

TEST_F(DTVRecorderPackets, EachWriteOfTheProgramTableAdvancesItsCounter)
{
    const QString path = m_dir.FilePath("pat.ts");
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true));
    TestRecorder rec;
    rec.SetRingBuffer(rb.get());
    std::unique_ptr<ProgramAssociationTable> pat(
        ProgramAssociationTable::Create(1, 0, { 1 }, { 0x100 }));
    for (int i = 0; i < 3; ++i)
        rec.HandleSingleProgramPAT(pat.get(), true);
    rb->WriterFlush();

    const QByteArray file = ReadFile(path);
    ASSERT_EQ(file.size(), 3 * 188);
    const int first = file[3] & 0xf;
    EXPECT_EQ(file[188 + 3] & 0xf, (first + 1) & 0xf);
    EXPECT_EQ(file[376 + 3] & 0xf, (first + 2) & 0xf);
}

TEST_F(DTVRecorderPackets, HeldPacketsAreBoundedWithoutAKeyframe)
{
    const QString path = m_dir.FilePath("held.ts");
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true));
    TestRecorder rec;
    rec.SetRingBuffer(rb.get());
    GiveTypes(rec);

    DebugLogCapture log;
    size_t most = 0;
    // One PES of 5 MiB in which no picture can be found.
    rec.ProcessVideoTSPacket(Packet(kVideoPid, 0, true));
    for (int i = 1; i < 5 * 1024 * 1024 / 184; ++i)
    {
        rec.ProcessVideoTSPacket(Packet(kVideoPid, uint(i)));
        most = std::max(most, rec.HeldBytes());
    }
    EXPECT_LE(most, size_t(DTVRecorder::kMaxHeldBytes));
    EXPECT_GT(most, size_t(DTVRecorder::kMaxHeldBytes) / 2);

    TsWriter w;
    mpeg2build::Picture p;
    p.sequence = p.gop = true;
    w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p), 3600, -1, false);
    w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p), 7200, -1, false);
    FeedVideo(rec, w.m_out);
    const QByteArray text = log.Collect();
    EXPECT_EQ(text.count("Dropping held packets, no key frame in "), 1);
    EXPECT_EQ(rec.FirstKeyframe(), 0);
    EXPECT_EQ(rec.GetFramesWritten(), 2);
    rb->WriterFlush();
    EXPECT_GT(QFile(path).size(), 0);
}

// A program stream read as bytes: key frames are entered at their own
// start codes, wherever the reads happen to split the stream.
TEST_F(DTVRecorderPackets, ProgramStreamKeyframesAtTheirStartCodes)
{
    // Each PES behind a pack header, as in a program stream.
    auto pes = [](const Bytes &es) {
        const size_t len = 3 + es.size();
        Bytes out = { 0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04,
                      0x01, 0x01, 0x89, 0xC3, 0xF8,
                      0x00, 0x00, 0x01, 0xE0, uint8_t(len >> 8),
                      uint8_t(len & 0xff), 0x80, 0x00, 0x00 };
        out.insert(out.end(), es.begin(), es.end());
        return out;
    };
    mpeg2build::Picture key;
    key.sequence = key.gop = true;
    key.codingType = 1;
    const mpeg2build::Picture plain;
    const Bytes ps = mpegtest::Concat({
        pes(mpeg2build::MakePicture(key)), pes(mpeg2build::MakePicture(plain)),
        pes(mpeg2build::MakePicture(key)), pes(mpeg2build::MakePicture(plain)) });
    std::vector<uint64_t> gops;
    for (size_t i = 0; i + 4 <= ps.size(); ++i)
    {
        if (ps[i] == 0 && ps[i + 1] == 0 && ps[i + 2] == 1 && ps[i + 3] == 0xB8)
            gops.push_back(i);
    }
    ASSERT_EQ(gops.size(), 2u);
    // Mode byte 1: the fuzz target's program-stream path.
    WriteSeed("fuzz_dtvrecorder", "program-stream",
              QByteArray(1, '\1') + mpegtest::ToByteArray(ps));

    for (size_t piece : { size_t(7), size_t(100), ps.size() })
    {
        SCOPED_TRACE(piece);
        const QString path = m_dir.FilePath(QString("ps%1.mpg").arg(piece));
        std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true));
        TestRecorder rec;
        rec.SetRingBuffer(rb.get());
        for (size_t pos = 0; pos < ps.size(); pos += piece)
            rec.FindPSKeyFrames(ps.data() + pos, uint(std::min(piece, ps.size() - pos)));

        EXPECT_EQ(rec.PositionMap(),
                  RecorderPosMap({ { 0, gops[0] }, { 2, gops[1] } }));
        EXPECT_EQ(rec.GetFramesWritten(), 4);
        // A sequence header is read only when its fields are in the piece.
        if (piece >= 100)
        {
            EXPECT_DOUBLE_EQ(rec.GetFrameRate(), 25.0);
        }
    }
}

// A file that did not reach the disk is damaged whatever the threshold,
// whether the disk is full or the writer fails.
TEST_F(DTVRecorderPackets, LostWritesDamageTheFile)
{
    GetZorvDB()->OverrideSettingForSession("MinimumRecordingQuality", "0");
    for (bool devFull : { true, false })
    {
        SCOPED_TRACE(devFull ? "/dev/full" : "failing write call");
        std::unique_ptr<TestFileRingBuffer> rb(new TestFileRingBuffer(
            devFull ? QString("/dev/full") : m_dir.FilePath("failing.ts")));
        ASSERT_TRUE(rb->IsOpen());
        if (!devFull)
        {
            rb->SetWriteCall([](int, const void *, size_t) -> ssize_t {
                errno = EIO;
                return -1;
            });
        }
        TestRecorder rec;
        rec.SetRingBuffer(rb.get());
        GiveTypes(rec);

        DebugLogCapture log;
        TsWriter w;
        mpeg2build::Picture p;
        for (int n = 0; n < 300; ++n)
        {
            p.sequence = p.gop = (n % 12 == 0);
            w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p), 3600 * n, -1, false);
            if (n % 50 == 49)
            {
                FeedVideo(rec, w.m_out);
                w.m_out.clear();
                rb->WriterFlush();
            }
        }
        const QByteArray text = log.Collect();

        std::unique_ptr<RecordingQuality> q(rec.GetRecordingQuality(nullptr));
        EXPECT_GT(rec.GetLostBytes(), 0u);
        EXPECT_TRUE(q->IsDamaged());
        EXPECT_LE(q->GetOverallScore(), 0.5);
        EXPECT_TRUE(q->toStringXML().contains(
            QString(" lost_bytes=\"%1\"").arg(rec.GetLostBytes())));
        EXPECT_GE(text.count("Ring buffer write failed, "), 1);
        EXPECT_LT(text.count("Ring buffer write failed, "), 10);

        // The next file starts with a clean record, on the same writer.
        rec.ResetForNewFile();
        EXPECT_EQ(rec.GetLostBytes(), 0u);
    }
}

} // namespace
