// Key frames of H.264, audio-only and data-only programmes, found by the
// transport-stream recorder in streams built or encoded here.
#include <gtest/gtest.h>

#include <memory>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "fuzzseed.h"
#include "h264builder.h"
#include "logcapture.h"
#include "mpeg/mpegstreamdata.h"
#include "recordertestutil.h"
#include "tempdir.h"
#include "tsbuilder.h"
#include "x264encode.h"

using namespace rectest;
using tsbuild::TsWriter;

namespace {

constexpr int kPmtPid = 0x100;
constexpr int kVideoPid = 0x101;
constexpr int kAudioPid = 0x102;
constexpr int kDataPid = 0x103;

std::vector<qint64> UnitStarts(const QByteArray &file, int pid)
{
    std::vector<qint64> starts;
    for (int off = 0; off + 188 <= file.size(); off += 188)
    {
        const auto *p = reinterpret_cast<const uint8_t *>(file.constData() + off);
        if ((p[1] & 0x40) && (((p[1] & 0x1f) << 8) | p[2]) == pid)
            starts.push_back(off);
    }
    return starts;
}

class DTVRecorderKeyframes : public ::testing::Test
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
        m_path = m_dir.FilePath("rec.ts");
        m_rb.reset(RingBuffer::Create(m_path, true));
        m_rec.reset(new TestRecorder());
        m_rec->SetRingBuffer(m_rb.get());
        auto *sd = new MPEGStreamData(1, 7, true);
        sd->SetRecordingType("all");
        m_rec->SetStreamData(sd);
        sd->AddAVListener(m_rec.get());
        sd->AddWritingListener(m_rec.get());
    }
    void TearDown() override
    {
        m_rec.reset();
        verboseMask = m_mask;
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }

    void Feed(TsWriter &w)
    {
        // Mode byte 0: the fuzz target's transport-stream path.
        WriteSeed("fuzz_dtvrecorder", QByteArray(1, '\0') + mpegtest::ToByteArray(w.m_out));
        m_rec->GetStreamData()->ProcessData(w.m_out.data(), int(w.m_out.size()));
        w.m_out.clear();
    }
    QByteArray File(void)
    {
        m_rb->WriterFlush();
        return ReadFile(m_path);
    }

    bool     m_wasIgnored {false};
    uint64_t m_mask {0};
    TempDir  m_dir;
    QString  m_path;
    std::unique_ptr<RingBuffer> m_rb;
    // Made once the core context is there; it reads a setting.
    std::unique_ptr<TestRecorder> m_rec;
};

TEST_F(DTVRecorderKeyframes, H264KeyframesAtTheirAccessUnits)
{
    if (!HaveX264())
        GTEST_SKIP() << "libavcodec has no libx264 encoder";
    EncodeParams params;
    params.frames = 30;
    params.gop = 10;
    const EncodedStream es = EncodeX264(params);
    ASSERT_TRUE(es.error.empty()) << es.error;
    ASSERT_EQ(es.units.size(), 30u);

    TsWriter w;
    w.Pat({ { 1, kPmtPid } });
    w.Pmt(kPmtPid, 1, kVideoPid, { { 0x1B, kVideoPid, {} } });
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < es.units.size(); ++i)
    {
        const EncodedUnit &u = es.units[i];
        const Bytes au(es.bytes.begin() + long(u.offset),
                       es.bytes.begin() + long(u.offset + u.size));
        w.Pes(kVideoPid, 0xE0, au, 3600 * int64_t(i + 1), -1, false);
        if (u.idr)
            keys.push_back(i);
    }
    Feed(w);

    const QByteArray file = File();
    const std::vector<qint64> starts = UnitStarts(file, kVideoPid);
    ASSERT_EQ(starts.size(), 30u);
    const RecorderPosMap positions = m_rec->PositionMap();
    ASSERT_EQ(positions.keys(), QList<uint64_t>(keys.begin(), keys.end()));
    EXPECT_EQ(positions.first(), 0u);
    for (uint64_t frame : keys)
        EXPECT_EQ(positions.value(frame), uint64_t(starts[frame])) << frame;
    EXPECT_EQ(m_rec->GetFramesWritten(), 30);
    EXPECT_DOUBLE_EQ(m_rec->GetFrameRate(), 25.0);
}

TEST_F(DTVRecorderKeyframes, H264BottomFieldsAndOversizedHeaders)
{
    SpsParams sps;
    sps.frameMbsOnly = false;
    sps.heightMapUnits = 18;
    auto field = [](uint8_t type, uint32_t frameNum, uint32_t sliceType,
                    bool bottom) {
        SliceParams s;
        s.unitType = type;
        s.refIdc = 3;
        s.frameNum = frameNum;
        s.sliceType = sliceType;
        s.fieldsAllowed = true;
        s.fieldPic = true;
        s.bottomField = bottom;
        s.pocLsb = frameNum * 4 + (bottom ? 1 : 0);
        s.pocBottomPresent = true;
        return s;
    };
    auto pair = [&](uint32_t n) {
        Bytes b = MakeAud();
        if (n == 0)
        {
            Append(b, MakeSps(sps));
            Append(b, MakePps(true));
        }
        Append(b, MakeSlice(field(n == 0 ? 5 : 1, n, n == 0 ? 7 : 5, false)));
        Append(b, MakeSlice(field(1, n, 5, true)));
        return b;
    };

    TsWriter w;
    w.Pat({ { 1, kPmtPid } });
    w.Pmt(kPmtPid, 1, kVideoPid, { { 0x1B, kVideoPid, {} } });
    w.Pes(kVideoPid, 0xE0, pair(0), 3600, -1, false);
    w.Pes(kVideoPid, 0xE0, pair(1), 7200, -1, false);
    // A header that does not fit its packet: the whole PES goes unparsed.
    w.Payload(kVideoPid, tsbuild::MakePes(0xE0, pair(2), 10800, -1, false,
                                          Bytes(200, 0xff)));
    w.Pes(kVideoPid, 0xE0, pair(3), 14400, -1, false);
    w.Pes(kVideoPid, 0xE0, MakeAud(), 18000, -1, false);

    DebugLogCapture log;
    Feed(w);
    EXPECT_TRUE(log.Collect().contains(
        "PES packet headers overflow to next TS packet, aborting keyframe search"));
    // Fields of pairs 0, 1 and 3 as one frame each.
    EXPECT_EQ(m_rec->GetFramesWritten(), 3);
    EXPECT_EQ(m_rec->PositionMap().keys(), QList<uint64_t>({ 0 }));
}

TEST_F(DTVRecorderKeyframes, AudioOnlyKeyframesFollowTheClock)
{
    ScopedTestClock clock;
    TsWriter w;
    w.Pat({ { 1, kPmtPid } });
    w.Pmt(kPmtPid, 1, kAudioPid, { { 0x04, kAudioPid, {} } });
    Feed(w);
    // One packet per audio PES, a little more than a frame period apart
    // at the nominal 29.97 frames per second.
    for (int i = 0; i < 20; ++i)
    {
        w.Pes(kAudioPid, 0xC0, tsbuild::Pattern(100, uint8_t(i)), 3000 * i);
        Feed(w);
        clock.Advance(34);
    }

    const RecorderPosMap positions = m_rec->PositionMap();
    EXPECT_EQ(positions.keys(), QList<uint64_t>({ 0, 8, 16 }));
    const std::vector<qint64> starts = UnitStarts(File(), kAudioPid);
    ASSERT_EQ(starts.size(), 20u);
    EXPECT_EQ(positions.value(0), 0u);
    for (uint64_t frame : { 8, 16 })
    {
        EXPECT_NE(std::find(starts.begin(), starts.end(),
                            qint64(positions.value(frame))), starts.end());
    }
    EXPECT_EQ(m_rec->GetFramesWritten(), 19);
}

TEST_F(DTVRecorderKeyframes, DataOnlyProgrammeGetsOneKeyframe)
{
    TsWriter w;
    w.Pat({ { 1, kPmtPid } });
    w.Pmt(kPmtPid, 1, kDataPid, { { 0x06, kDataPid, {} } });
    for (int i = 0; i < 10; ++i)
        w.Payload(kDataPid, tsbuild::Pattern(184, uint8_t(i)));

    DebugLogCapture log;
    Feed(w);
    const QByteArray text = log.Collect();
    EXPECT_EQ(text.count("DSMCC - FindOtherKeyframes() - generating initial key-frame"), 1);
    EXPECT_EQ(m_rec->PositionMap(), RecorderPosMap({ { 1, 0 } }));
    EXPECT_EQ(m_rec->FirstKeyframe(), 1);
    EXPECT_EQ(UnitStarts(File(), kDataPid).size(), 10u);
}

} // namespace
