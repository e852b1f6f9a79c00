#include <gtest/gtest.h>

#include "tsdemuxtestutil.h"

using namespace tsdemux;
using mpegtest::PmtStream;

namespace {

Bytes WithTimeCodes(const Bytes &ts)
{
    Bytes out;
    for (size_t i = 0; i + 188 <= ts.size(); i += 188)
    {
        const uint32_t tc = uint32_t(i * 13);
        out.insert(out.end(), { uint8_t(tc >> 24), uint8_t(tc >> 16), uint8_t(tc >> 8), uint8_t(tc) });
        out.insert(out.end(), ts.begin() + long(i), ts.begin() + long(i + 188));
    }
    return out;
}

Bytes PlainProgram(int pesCount)
{
    TsWriter w;
    for (int i = 0; i < pesCount; ++i)
    {
        WriteTables(w);
        w.Pes(0x101, 0xe0, Pattern(300, uint8_t(i)), 9000 + 3600 * i);
        w.Pes(0x102, 0xc0, Pattern(100, uint8_t(i + 100)), 9000 + 3600 * i);
    }
    return w.m_out;
}

} // namespace

TEST(MpegTsOpen, PacketSizeIsDetected)
{
    struct Case
    {
        const char *name;
        Bytes       data;
        int         size;
        size_t      packets;
    };
    const Case cases[] = {
        { "188", PlainProgram(6), 188, 12 },
        { "192", WithTimeCodes(PlainProgram(6)), 192, 12 },
        // Too short to tell: the warning, and 188.
        { "short", PlainProgram(1), -1, 2 },
    };
    for (const Case &c : cases)
    {
        AvLogCapture log;
        Demux d(c.data);
        ASSERT_EQ(0, d.Open()) << c.name;
        const std::vector<ReadPacket> packets = d.ReadAll();
        EXPECT_EQ(c.packets, packets.size()) << c.name;
        EXPECT_TRUE(log.Has("mpegts_read_header: TS packet size = " + std::to_string(c.size) + "\n"))
            << c.name << log.Lines();
        EXPECT_EQ(c.size < 0, log.Has("Could not detect TS packet size, defaulting to non-FEC/DVHS\n"))
            << c.name;
        if (!packets.empty())
        {
            EXPECT_EQ(Pattern(300, 0), packets[0].data) << c.name;
        }
    }
}

TEST(MpegTsOpen, PmtsFailingTheirCrcAreTakenWithoutTheCheck)
{
    TsWriter w;
    for (int i = 0; i < 4; ++i)
    {
        w.Pat({ { 1, 0x100 } });
        Bytes pmt = TsWriter::PmtSection(1, 0x101, { { 0x02, 0x101, {} } });
        pmt.back() ^= 0xff;
        w.Section(0x100, pmt);
        w.Pes(0x101, 0xe0, Pattern(50, uint8_t(i)), 9000 + i);
    }
    AvLogCapture log;
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    EXPECT_TRUE(log.Has("Tuning to pnum: 0x1 without CRC check on PMT\n")) << log.Lines();
    EXPECT_FALSE(log.Has("Overriding PMT data length"));
    EXPECT_EQ((std::vector<int> { 0x101 }), d.StreamIds());
    EXPECT_EQ(4U, d.ReadAll().size());
}

TEST(MpegTsOpen, WithoutAnyPmtTheOpenFails)
{
    TsWriter w;
    for (int i = 0; i < 10; ++i)
    {
        w.Pat({ { 1, 0x100 } });
        w.Pes(0x101, 0xe0, Pattern(50, uint8_t(i)), 9000 + i);
    }
    AvLogCapture log;
    Demux d(w.m_out);
    EXPECT_LT(d.Open(), 0);
    EXPECT_TRUE(log.Has("mpegts_read_header: could not find any PMT's\n")) << log.Lines();
}

TEST(MpegTsOpen, TheFirstProgramWithAPmtIsFollowed)
{
    TsWriter w;
    for (int i = 0; i < 3; ++i)
    {
        w.Pat({ { 1, 0x100 }, { 2, 0x200 } });
        w.Pmt(0x200, 2, 0x201, { { 0x02, 0x201, {} }, { 0x04, 0x202, {} } });
        w.Pes(0x201, 0xe0, Pattern(50, uint8_t(i)), 9000 + i);
    }
    // Program 1's PMT comes after the scan's budget and is not followed; a
    // later change of program 2 is.
    w.Pmt(0x100, 1, 0x101, { { 0x02, 0x101, {} } });
    w.Pmt(0x200, 2, 0x201, { { 0x02, 0x201, {} } }, {}, 1);
    w.Pes(0x201, 0xe0, Pattern(50, 9), 19000);

    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open("mpegts", false, 9 * 188));
    EXPECT_EQ((std::vector<int> { 0x201, 0x202 }), d.StreamIds());
    d.WatchChanges();
    EXPECT_EQ(4U, d.ReadAll().size());
    EXPECT_EQ(1, d.m_changes);
    EXPECT_EQ((std::vector<int> { 0x201 }), d.StreamIds());
}

TEST(MpegTsOpen, WithoutAPatTheBitRateComesFromPcrs)
{
    TsWriter w;
    // PCRs on 0x300 ten packets apart, 27,000 ticks of 27 MHz each (1 ms).
    for (int i = 0; i < 20; ++i)
    {
        w.Payload(0x300, Pattern(150, uint8_t(i)), false, i * 90);
        w.Pes(0x301, 0xe0, Pattern(1500, uint8_t(i)), 9000 + 90 * i);
        // A padding stream on its own PID makes no stream.
        w.Pes(0x302, 0xbe, Pattern(20, 0), -1);
    }
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    ASSERT_GE(d.Ctx()->nb_streams, 1U);
    AVStream *raw = d.Ctx()->streams[0];
    EXPECT_EQ(AV_CODEC_ID_MPEG2TS, raw->codecpar->codec_id);
    EXPECT_EQ(AVMEDIA_TYPE_DATA, raw->codecpar->codec_type);
    // 11 transport packets per millisecond.
    const int64_t increment = 27000 / 11;
    EXPECT_EQ(188 * 8 * int64_t(27000000) / increment, d.Ctx()->bit_rate);
    EXPECT_EQ(d.Ctx()->bit_rate, raw->codecpar->bit_rate);

    const std::vector<ReadPacket> packets = d.ReadAll();
    // The video PID is picked up by auto-guess; the padding PID is not.
    EXPECT_EQ((std::vector<int> { 0, 0x301 }), d.StreamIds());
    EXPECT_EQ(20U, packets.size());
}

TEST(MpegTsOpen, EqualPcrsFailCleanly)
{
    TsWriter w;
    for (int i = 0; i < 100; ++i)
    {
        w.Payload(0x300, Pattern(150, uint8_t(i)), false, 1000);
        w.Pes(0x301, 0xe0, Pattern(300, uint8_t(i)), 9000);
    }
    AvLogCapture log;
    Demux d(w.m_out);
    EXPECT_LT(d.Open("mpegts", false, 50 * 188), 0);
    EXPECT_TRUE(log.Has("mpegts_read_header: no PCR increment within the probe size\n"))
        << log.Lines();
}
