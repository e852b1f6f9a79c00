// H264Parser on NAL units written bit by bit.
#include <malloc.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "mpeg/h264parser.h"
#include "outputcapture.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

#include "h264builder.h"
#include "parserfeed.h"

namespace
{
SpsParams Sps720x576(void)
{
    SpsParams sps;
    sps.vui = true;
    sps.timing = true;
    sps.unitsInTick = 1;
    sps.timeScale = 50;
    return sps;
}

SliceParams Slice(uint8_t type, uint32_t frame_num, uint32_t slice_type = 5)
{
    SliceParams s;
    s.unitType = type;
    s.refIdc = (type == 5) ? 3 : 2;
    s.sliceType = (type == 5) ? 7 : slice_type;
    s.frameNum = frame_num;
    s.pocLsb = frame_num * 2;
    return s;
}

// A unit's header byte position, for expected key-frame offsets.
struct StreamBuilder
{
    Bytes               bytes;
    std::vector<size_t> headers;

    size_t Add(const Bytes &unit)
    {
        size_t pos = bytes.size();
        Append(bytes, unit);
        size_t zeros = 0;
        while (unit[zeros] == 0)
            ++zeros;
        headers.push_back(pos + zeros + 1);
        return headers.back();
    }
};
} // namespace

TEST(H264ParserSps, SizeCropAndAspect)
{
    struct Case
    {
        const char *name;
        SpsParams   sps;
        uint32_t    width, height, croppedWidth, croppedHeight, aspect;
        bool        interlaced;
    };

    auto make = [](uint32_t wmbs, uint32_t hmu, int idc) {
        SpsParams s;
        s.widthMbs = wmbs;
        s.heightMapUnits = hmu;
        s.vui = idc >= 0;
        s.aspectRatioIdc = idc;
        return s;
    };

    std::vector<Case> cases;
    cases.push_back({ "704x576 12:11", make(44, 36, 2), 704, 576, 704, 576, 2, false });
    cases.push_back({ "720x576 12:11", make(45, 36, 2), 720, 576, 720, 576, 1363636, false });
    {
        SpsParams s = make(45, 36, 255);
        s.sarWidth = 16;
        s.sarHeight = 0;
        cases.push_back({ "sar height 0", s, 720, 576, 720, 576, 0, false });
        s.sarWidth = 64;
        s.sarHeight = 45;
        cases.push_back({ "sar 64:45", s, 720, 576, 720, 576, 3, false });
    }
    {
        SpsParams s = make(120, 68, 1);
        s.crop = true;
        s.cropBottom = 4;
        cases.push_back({ "1080p", s, 1920, 1088, 1920, 1080, 3, false });
        s.vui = false;
        cases.push_back({ "1080p no VUI", s, 1920, 1088, 1920, 1080, 3, false });
        s.frameMbsOnly = false;
        s.heightMapUnits = 34;
        s.cropBottom = 2;
        cases.push_back({ "1080i", s, 1920, 1088, 1920, 1080, 3, true });
    }
    cases.push_back({ "CIF", make(22, 18, -1), 352, 288, 352, 288, 1222222, false });
    {
        SpsParams s = make(45, 36, -1);
        s.profile = 244;
        s.chromaFormatIdc = 3;
        s.crop = true;
        s.cropRight = 8;
        s.cropBottom = 6;
        cases.push_back({ "4:4:4 crop", s, 720, 576, 712, 570, 1249122, false });
        s.profile = 100;
        s.chromaFormatIdc = 0;
        cases.push_back({ "monochrome crop", s, 720, 576, 712, 570, 1249122, false });
        s.chromaFormatIdc = 2;
        cases.push_back({ "4:2:2 crop", s, 720, 576, 704, 570, 1235087, false });
    }
    {
        // Crops past the picture: nothing left, no wrap-around.
        SpsParams s = make(45, 36, 1);
        s.crop = true;
        s.cropLeft = 200;
        s.cropRight = 200;
        cases.push_back({ "crop wider than picture", s, 720, 576, 0, 576, 0, false });
        s.cropLeft = s.cropRight = 0;
        s.cropTop = 0xFFFFFFF0;
        cases.push_back({ "huge top crop", s, 720, 576, 720, 0, 0, false });
        s.cropTop = 288;
        cases.push_back({ "crop exactly the height", s, 720, 576, 720, 0, 0, false });
    }

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        H264Parser parser;
        Bytes rbsp = MakeSpsRbsp(c.sps);
        bool interlaced = !c.interlaced;
        uint32_t refs = 99;
        parser.ParseSPSInfo(rbsp.data(), uint32_t(rbsp.size()), interlaced, refs);
        EXPECT_EQ(interlaced, c.interlaced);
        EXPECT_EQ(refs, c.sps.numRefFrames);
        EXPECT_EQ(parser.PictureWidth(), c.width);
        EXPECT_EQ(parser.PictureHeight(), c.height);
        EXPECT_EQ(parser.CroppedWidth(), c.croppedWidth);
        EXPECT_EQ(parser.CroppedHeight(), c.croppedHeight);
        EXPECT_EQ(parser.GetAspectRatio(), c.aspect);
    }
}

TEST(H264ParserSps, FrameRate)
{
    struct Case
    {
        uint32_t timeScale, unitsInTick;
        double   rate;
        uint32_t num, den;
    };
    const Case cases[] = {
        { 50, 1, 25.0, 25, 1 },
        { 60000, 1001, 29.97, 30000, 1001 },
        { 59, 1, 29.5, 59, 2 },
        { 100, 1, 50.0, 50, 1 },
        // Whole thousandths of a frame per second.
        { 48000, 1001, 23.976, 24000, 1001 },
        // 2 x tick does not fit 32 bits: no usable fraction.
        { 3, 0x80000000U, 0.0, 0, 1 },
        { 0xFFFFFFFFU, 1, 2147483647.5, 0xFFFFFFFFU, 2 },
        { 50, 0, 0.0, 0, 1 },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.timeScale << "/" << c.unitsInTick);
        SpsParams sps = Sps720x576();
        sps.timeScale = c.timeScale;
        sps.unitsInTick = c.unitsInTick;
        Bytes rbsp = MakeSpsRbsp(sps);
        H264Parser parser;
        bool interlaced = false;
        uint32_t refs = 0;
        parser.ParseSPSInfo(rbsp.data(), uint32_t(rbsp.size()), interlaced, refs);
        EXPECT_EQ(parser.TimeScale(), c.timeScale);
        EXPECT_EQ(parser.UnitsInTick(), c.unitsInTick);
        EXPECT_NEAR(parser.FrameRate(), c.rate, 1e-9);
        EXPECT_EQ(parser.FrameRateRatio(), FrameRate(c.num, c.den));
    }
}

TEST(H264ParserSps, OutOfRangeSpsIsRejected)
{
    SpsParams good = Sps720x576();

    auto bad = [&good](const char *what) {
        SpsParams s = good;
        s.widthMbs = 120;
        s.heightMapUnits = 68;
        s.timeScale = 60000;
        s.unitsInTick = 1001;
        if (!strcmp(what, "frame num"))
            s.log2MaxFrameNumMinus4 = 13;
        else if (!strcmp(what, "poc lsb"))
            s.log2MaxPocLsbMinus4 = 13;
        else if (!strcmp(what, "poc cycle"))
        {
            s.pocType = 1;
            s.pocCycle = 256;
        }
        else if (!strcmp(what, "chroma"))
        {
            s.profile = 100;
            s.chromaFormatIdc = 4;
        }
        return s;
    };

    for (const char *what : { "frame num", "poc lsb", "poc cycle", "chroma" })
    {
        SCOPED_TRACE(what);
        H264Parser parser;
        bool interlaced = false;
        uint32_t refs = 0;
        Bytes rbsp = MakeSpsRbsp(good);
        parser.ParseSPSInfo(rbsp.data(), uint32_t(rbsp.size()), interlaced, refs);
        ASSERT_EQ(parser.PictureWidth(), 720U);

        Bytes wrong = MakeSpsRbsp(bad(what));
        parser.ParseSPSInfo(wrong.data(), uint32_t(wrong.size()), interlaced, refs);
        EXPECT_EQ(parser.PictureWidth(), 720U);
        EXPECT_EQ(parser.PictureHeight(), 576U);
        EXPECT_EQ(parser.FrameRateRatio(), FrameRate(25, 1));

        // The limits themselves are still accepted.
        SpsParams edge = bad(what);
        edge.log2MaxFrameNumMinus4 = std::min(edge.log2MaxFrameNumMinus4, 12U);
        edge.log2MaxPocLsbMinus4 = std::min(edge.log2MaxPocLsbMinus4, 12U);
        edge.pocCycle = std::min(edge.pocCycle, 255U);
        edge.chromaFormatIdc = std::min(edge.chromaFormatIdc, 3U);
        Bytes ok = MakeSpsRbsp(edge);
        parser.ParseSPSInfo(ok.data(), uint32_t(ok.size()), interlaced, refs);
        EXPECT_EQ(parser.PictureWidth(), 1920U);
    }

    // In a stream, the slices after a rejected SPS are still read with the
    // previous one: every picture is found.
    StreamBuilder sb;
    sb.Add(MakeSps(good));
    sb.Add(MakePps());
    sb.Add(MakeSlice(Slice(5, 0)));
    sb.Add(MakeSps(bad("frame num")));
    sb.Add(MakeSlice(Slice(1, 1)));
    sb.Add(MakeSlice(Slice(1, 2)));
    sb.Add(MakeAud());
    H264Parser parser;
    auto events = FeedPieces(parser, sb.bytes, 188);
    EXPECT_EQ(events.size(), 3U);
    EXPECT_EQ(parser.PictureWidth(), 720U);
}

TEST(H264ParserSps, SpsWithoutCroppingClearsEarlierCrop)
{
    H264Parser parser;
    bool interlaced = false;
    uint32_t refs = 0;
    SpsParams s = Sps720x576();
    s.crop = true;
    s.cropBottom = 8;
    Bytes rbsp = MakeSpsRbsp(s);
    parser.ParseSPSInfo(rbsp.data(), uint32_t(rbsp.size()), interlaced, refs);
    EXPECT_EQ(parser.CroppedHeight(), 560U);
    s.crop = false;
    rbsp = MakeSpsRbsp(s);
    parser.ParseSPSInfo(rbsp.data(), uint32_t(rbsp.size()), interlaced, refs);
    EXPECT_EQ(parser.CroppedHeight(), 576U);
}

TEST(H264ParserStream, SplitAnywhereGivesTheSameFrames)
{
    StreamBuilder sb;
    std::vector<size_t> auStarts; // header byte of each access unit's opener
    SpsParams sps = Sps720x576();
    sps.timeScale = 60000;
    sps.unitsInTick = 1001;
    auStarts.push_back(sb.Add(MakeSps(sps)));
    sb.Add(MakePps());
    sb.Add(MakeSlice(Slice(5, 0)));
    auStarts.push_back(sb.Add(MakeSlice(Slice(1, 1))));
    auStarts.push_back(sb.Add(MakeRecoverySei(0)));
    sb.Add(MakeSlice(Slice(1, 2)));
    auStarts.push_back(sb.Add(MakeAud()));
    SliceParams big = Slice(1, 3);
    big.dataBytes = 600; // collected only up to the slice header
    sb.Add(MakeSlice(big));
    auStarts.push_back(sb.Add(MakeSlice(Slice(1, 4, 7))));
    sb.Add(MakeAud());
    const bool keys[] = { true, false, true, false, true };

    auto check = [&](const std::vector<FrameEvent> &events, size_t split,
                     const H264Parser &parser) {
        ASSERT_EQ(events.size(), 5U);
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i].key, keys[i]) << "frame " << i;
            EXPECT_EQ(events[i].fieldType, 'F');
            if (keys[i])
            {
                uint64_t expected = auStarts[i] < split ? 0 : split;
                EXPECT_EQ(events[i].keyOffset, expected) << "frame " << i;
            }
        }
        // The SPS ends in its timing fields: cut short or run long, they
        // would read differently.
        EXPECT_EQ(parser.FrameRateRatio(), FrameRate(30000, 1001));
        EXPECT_EQ(parser.PictureHeight(), 576U);
    };

    for (size_t split = 1; split < sb.bytes.size(); ++split)
    {
        SCOPED_TRACE(testing::Message() << "split at " << split);
        H264Parser parser;
        check(FeedSplits(parser, sb.bytes, { split }), split, parser);
        if (HasFailure())
            break;
    }

    // Byte by byte, the key-frame offset is the position of the header
    // byte of the unit that opened the access unit.
    H264Parser parser;
    auto events = FeedPieces(parser, sb.bytes, 1);
    ASSERT_EQ(events.size(), 5U);
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (keys[i])
        {
            EXPECT_EQ(events[i].keyOffset, auStarts[i]);
        }
    }
}

TEST(H264ParserStream, ReturnsAtEachFrameStart)
{
    StreamBuilder sb;
    sb.Add(MakeSps(Sps720x576()));
    sb.Add(MakePps());
    sb.Add(MakeSlice(Slice(5, 0)));
    size_t second = sb.Add(MakeSlice(Slice(1, 1)));
    size_t third = sb.Add(MakeSlice(Slice(1, 2)));
    size_t end = sb.Add(MakeAud());

    H264Parser parser;
    const uint8_t *data = sb.bytes.data();
    uint32_t size = uint32_t(sb.bytes.size());
    uint32_t pos = 0;
    std::vector<uint32_t> stops;
    int calls = 0;
    while (pos < size && calls++ < 10)
    {
        uint32_t used = parser.addBytes(data + pos, size - pos, 1000);
        pos += used;
        if (parser.FrameStarted())
        {
            EXPECT_TRUE(parser.Changed());
            stops.push_back(pos);
        }
        else
        {
            EXPECT_FALSE(parser.Changed());
        }
    }
    // Each first slice is complete at the next start code; the count takes
    // in that start code and its header byte.
    std::vector<uint32_t> expected { uint32_t(second + 1), uint32_t(third + 1),
                                     uint32_t(end + 1) };
    EXPECT_EQ(stops, expected);
    EXPECT_EQ(pos, size);
    EXPECT_EQ(parser.KeyFrameOffset(), 1000U);
}

TEST(H264ParserStream, EmulationPreventionBytesAreRemoved)
{
    struct Case
    {
        const char *name;
        Bytes       raw;        // as written in the unit
        size_t      collected;  // RBSP bytes they stand for
    };
    const Case cases[] = {
        { "00 00 03 01", { 0, 0, 3, 1 }, 3 },
        { "00 00 00 03", { 0, 0, 0, 3 }, 3 },
        { "00 00 03 03", { 0, 0, 3, 3 }, 3 },
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A user-data message holding the bytes, then a recovery point that
        // is only found when its predecessor's size matches what was
        // collected.
        Bytes payload(16, 0x5A);
        payload.insert(payload.end(), c.raw.begin(), c.raw.end());
        payload.push_back(0x5A);
        Bytes rbsp { 5, uint8_t(16 + c.collected + 1) };
        Append(rbsp, payload);
        AppendSeiMessage(rbsp, 6, RecoveryPointPayload(0));
        rbsp.push_back(0x80);

        StreamBuilder sb;
        sb.Add(MakeSps(Sps720x576()));
        sb.Add(MakePps());
        sb.Add(MakeSlice(Slice(5, 0)));
        sb.Add(MakeSlice(Slice(1, 1)));
        sb.Add(MakeRawNal(0, 6, rbsp));
        sb.Add(MakeSlice(Slice(1, 2)));
        sb.Add(MakeSlice(Slice(1, 3)));
        sb.Add(MakeAud());

        H264Parser parser;
        auto events = FeedPieces(parser, sb.bytes, 188);
        ASSERT_EQ(events.size(), 4U);
        EXPECT_TRUE(events[0].key);
        EXPECT_FALSE(events[1].key);
        EXPECT_TRUE(events[2].key);
        EXPECT_FALSE(events[3].key);
    }
}

TEST(H264ParserStream, FirstSliceAfterResetStartsNoFrame)
{
    StreamBuilder first;
    first.Add(MakeSps(Sps720x576()));
    first.Add(MakePps());
    first.Add(MakeSlice(Slice(5, 0)));
    first.Add(MakeSlice(Slice(1, 1)));
    first.Add(MakeAud());

    StreamBuilder joined;
    joined.Add(MakeSlice(Slice(1, 7)));
    joined.Add(MakeSlice(Slice(1, 8)));
    size_t sps = joined.Add(MakeSps(Sps720x576()));
    joined.Add(MakePps());
    joined.Add(MakeSlice(Slice(5, 0)));
    joined.Add(MakeSlice(Slice(1, 1)));
    joined.Add(MakeAud());

    H264Parser parser;
    EXPECT_EQ(FeedPieces(parser, first.bytes, 188).size(), 2U);
    parser.Reset();
    EXPECT_EQ(parser.PictureWidth(), 0U);
    auto events = FeedPieces(parser, joined.bytes, 1);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_TRUE(events[0].key);
    EXPECT_EQ(events[0].keyOffset, sps);
    EXPECT_FALSE(events[1].key);
}

TEST(H264ParserStream, KeyFrameRules)
{
    struct Case
    {
        const char *name;
        Bytes       picture;     // units of the second picture
        bool        iFramesAreKey;
        bool        key;
    };
    Bytes withRecovery0 = MakeRecoverySei(0);
    Append(withRecovery0, MakeSlice(Slice(1, 1)));
    Bytes withRecovery3 = MakeRecoverySei(3);
    Append(withRecovery3, MakeSlice(Slice(1, 1)));
    const Case cases[] = {
        { "IDR", MakeSlice(Slice(5, 0)), true, true },
        { "IDR, I not key", MakeSlice(Slice(5, 0)), false, true },
        { "I", MakeSlice(Slice(1, 1, 7)), true, true },
        { "I (single slice type)", MakeSlice(Slice(1, 1, 2)), true, true },
        { "SI", MakeSlice(Slice(1, 1, 4)), true, true },
        { "I, I not key", MakeSlice(Slice(1, 1, 7)), false, false },
        { "P", MakeSlice(Slice(1, 1, 5)), true, false },
        { "B", MakeSlice(Slice(1, 1, 6)), true, false },
        { "P after recovery point 0", withRecovery0, true, true },
        { "P after recovery point 0, I not key", withRecovery0, false, true },
        { "P after recovery point 3", withRecovery3, true, false },
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        StreamBuilder sb;
        sb.Add(MakeSps(Sps720x576()));
        sb.Add(MakePps());
        SliceParams idr = Slice(5, 0);
        idr.idrPicId = 5;
        sb.Add(MakeSlice(idr));
        sb.bytes.insert(sb.bytes.end(), c.picture.begin(), c.picture.end());
        sb.Add(MakeSlice(Slice(1, 2)));
        sb.Add(MakeAud());

        H264Parser parser;
        parser.SetIFramesAreKeyFrames(c.iFramesAreKey);
        auto events = FeedPieces(parser, sb.bytes, 188);
        ASSERT_EQ(events.size(), 3U);
        EXPECT_TRUE(events[0].key);
        EXPECT_EQ(events[1].key, c.key);
        EXPECT_FALSE(events[2].key);
    }
}

TEST(H264ParserStream, FieldPictures)
{
    SpsParams sps = Sps720x576();
    sps.frameMbsOnly = false;
    sps.heightMapUnits = 18;

    auto field = [](uint8_t type, uint32_t frame_num, uint32_t slice_type,
                    bool field_pic, bool bottom) {
        SliceParams s = Slice(type, frame_num, slice_type);
        s.fieldsAllowed = true;
        s.fieldPic = field_pic;
        s.bottomField = bottom;
        s.pocLsb = frame_num * 4 + (bottom ? 1 : 0);
        s.pocBottomPresent = true;
        return s;
    };

    StreamBuilder sb;
    sb.Add(MakeSps(sps));
    sb.Add(MakePps(true));
    sb.Add(MakeSlice(field(5, 0, 7, true, false)));
    sb.Add(MakeSlice(field(1, 0, 5, true, true)));
    sb.Add(MakeSlice(field(1, 1, 5, true, false)));
    sb.Add(MakeSlice(field(1, 1, 5, true, true)));
    // A frame picture of a sequence that allows fields (MBAFF).
    sb.Add(MakeSlice(field(1, 2, 5, false, false)));
    sb.Add(MakeAud());

    H264Parser parser;
    auto events = FeedPieces(parser, sb.bytes, 188);
    std::string types;
    for (const FrameEvent &e : events)
        types += e.fieldType;
    EXPECT_EQ(types, "TBTBT");
    EXPECT_EQ(parser.PictureHeight(), 576U);
}

TEST(H264ParserStream, MalformedUnitsAreLoggedAndIgnored)
{
    logStart("", 0, 0, 0, LOG_INFO);
    OutputCapture capture(1);

    StreamBuilder sb;
    sb.Add(MakeSps(Sps720x576()));
    sb.Add(MakePps());
    sb.Add(MakeSlice(Slice(5, 0)));
    // nal_ref_idc 1 on an SEI: its recovery point must not count.
    sb.Add(MakeRecoverySei(0, 1));
    sb.Add(MakeSlice(Slice(1, 1)));
    // nal_ref_idc 0 on an IDR slice.
    SliceParams idr = Slice(5, 0);
    idr.refIdc = 0;
    idr.idrPicId = 1;
    sb.Add(MakeSlice(idr));
    sb.Add(MakeSlice(Slice(1, 2)));
    sb.Add(MakeAud());

    H264Parser parser;
    auto events = FeedPieces(parser, sb.bytes, 188);
    ASSERT_EQ(events.size(), 3U);
    EXPECT_TRUE(events[0].key);
    EXPECT_FALSE(events[1].key);
    EXPECT_FALSE(events[2].key);

    EXPECT_TRUE(capture.WaitFor("H264Parser::addbytes: malformed NAL units"));
    QByteArray out = capture.Stop();
    EXPECT_EQ(out.count("H264Parser::addbytes: malformed NAL units"), 2)
        << out.constData();
}

TEST(H264ParserStream, SeiEndingInFFRunEnds)
{
    const Bytes tails[] = {
        Bytes(64, 0xFF),                  // a payload type that never ends
        [] { Bytes b { 5 }; b.insert(b.end(), 64, 0xFF); return b; }(),
        { 5, 0xFE, 0xFF },                // a size past the end
        { 0xFF },
    };
    for (const Bytes &tail : tails)
    {
        StreamBuilder sb;
        sb.Add(MakeSps(Sps720x576()));
        sb.Add(MakePps());
        sb.Add(MakeSlice(Slice(5, 0)));
        sb.Add(MakeRawNal(0, 6, tail));
        sb.Add(MakeSlice(Slice(1, 1)));
        sb.Add(MakeAud());
        H264Parser parser;
        auto events = FeedPieces(parser, sb.bytes, 188);
        EXPECT_EQ(events.size(), 2U);
    }
}

TEST(H264ParserStream, OversizedSeiIsDroppedWithBoundedMemory)
{
    for (size_t piece : { size_t(188), size_t(4 << 20) })
    {
        SCOPED_TRACE(piece);
        StreamBuilder sb;
        sb.Add(MakeSps(Sps720x576()));
        sb.Add(MakePps());
        sb.Add(MakeSlice(Slice(5, 0)));
        sb.Add(MakeRawNal(0, 6, Bytes(1 << 20, 0x55)));
        sb.Add(MakeSlice(Slice(1, 1)));
        sb.Add(MakeSlice(Slice(1, 2)));
        sb.Add(MakeAud());

        size_t before = mallinfo2().uordblks;
        H264Parser parser;
        auto events = FeedPieces(parser, sb.bytes, piece);
        size_t grown = mallinfo2().uordblks - before;
        EXPECT_EQ(events.size(), 3U);
        EXPECT_LT(grown, size_t(256 * 1024));
    }
}

TEST(H264Parser, UnitTypeNames)
{
    const char *names[] = {
        "UNKNOWN", "SLICE", "SLICE_DPA", "SLICE_DPB", "SLICE_DPC",
        "SLICE_IDR", "SEI", "SPS", "PPS", "AU_DELIMITER", "END_SEQUENCE",
        "END_STREAM", "FILLER_DATA", "SPS_EXT"
    };
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(H264Parser::UnitTypeName(uint8_t(i)), QString(names[i]));
    EXPECT_EQ(H264Parser::UnitTypeName(14), QString("OTHER"));
    EXPECT_EQ(H264Parser::UnitTypeName(255), QString("OTHER"));
}
