#include <gtest/gtest.h>

#include "tsdemuxtestutil.h"

using namespace tsdemux;
using mpegtest::PmtStream;

namespace {

const std::vector<PmtStream> kStreamsA = { { 0x02, 0x101, {} }, { 0x04, 0x102, {} } };
const std::vector<PmtStream> kStreamsB = { { 0x02, 0x101, {} }, { 0x04, 0x103, {} } };
const std::vector<PmtStream> kStreamsC = { { 0x02, 0x101, {} } };
const std::vector<PmtStream> kStreamsD = { { 0x02, 0x101, {} }, { 0x04, 0x104, {} },
                                           { 0x04, 0x105, {} } };

Bytes Section(uint16_t pid, const std::vector<PmtStream> &streams, uint8_t version)
{
    (void)pid;
    return TsWriter::PmtSection(1, 0x101, streams, {}, version);
}

} // namespace

TEST(MpegTsSections, SectionsBehindOnePointerFieldComeInOrderUntilStuffing)
{
    TsWriter w;
    w.Pat({ { 1, 0x100 } });
    w.Pmt(0x100, 1, 0x101, kStreamsA);
    w.Pes(0x101, 0xe0, Pattern(100, 1), 9000);
    // Three PMT versions in one payload, then 0xFF stuffing.
    Bytes payload = { 0x00 };
    for (const Bytes &s : { Section(0x100, kStreamsB, 1), Section(0x100, kStreamsC, 2),
                            Section(0x100, kStreamsD, 3) })
    {
        payload.insert(payload.end(), s.begin(), s.end());
    }
    ASSERT_LT(payload.size(), 184U);
    w.RawPacket(0x100, true, uint8_t(0x10 | w.m_cc[0x100]++), payload);
    w.Pes(0x101, 0xe0, Pattern(100, 2), 12600);

    AvLogCapture log;
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    d.WatchChanges();
    d.ReadAll();
    EXPECT_EQ(3, d.m_changes);
    EXPECT_EQ((std::vector<int> { 0x101, 0x104, 0x105 }), d.StreamIds());
    const Bytes last = Section(0x100, kStreamsD, 3);
    EXPECT_EQ(last, d.Bridge()->m_pmt);
    EXPECT_FALSE(log.Has("CRC error")) << log.Lines();
}

TEST(MpegTsSections, BrokenSectionsAreDroppedWithTheirMessages)
{
    TsWriter w;
    WriteTables(w);
    // A pointer field past the packet end, on the PMT PID.
    w.RawPacket(0x100, true, uint8_t(0x10 | w.m_cc[0x100]++), { 184 });
    // A changed PMT with a damaged CRC.
    Bytes bad = Section(0x100, kStreamsB, 1);
    bad.back() ^= 0x01;
    w.Section(0x100, bad);
    w.Pes(0x101, 0xe0, Pattern(100, 2), 12600);

    AvLogCapture log;
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    d.WatchChanges();
    d.ReadAll();
    EXPECT_TRUE(log.Has("handle_packet: Last section data too long on PID=0x100, ")) << log.Lines();
    EXPECT_TRUE(log.Has("write_section_data: PID 0x100 CRC error\n")) << log.Lines();
    EXPECT_EQ(0, d.m_changes);
    EXPECT_EQ((std::vector<int> { 0x101, 0x102 }), d.StreamIds());
}

TEST(MpegTsSections, AClosedPatFilterIsOpenedAgain)
{
    TsWriter w;
    w.Pat({ { 1, 0x100 } });
    // The program names PID 0 as a stream, which closes the PAT filter.
    w.Pmt(0x100, 1, 0x101, { { 0x02, 0x101, {} }, { 0x04, 0x000, {} } });
    w.Pes(0x101, 0xe0, Pattern(100, 1), 9000);
    w.Pat({ { 1, 0x100 } });
    w.Pmt(0x100, 1, 0x101, kStreamsA);
    w.Pes(0x101, 0xe0, Pattern(100, 2), 12600);

    AvLogCapture log;
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    d.ReadAll();
    EXPECT_TRUE(log.Has("Closing PAT Filter: pid=0x0\n")) << log.Lines();
    EXPECT_TRUE(log.Has("opening pat filter\n")) << log.Lines();
    // The PAT is followed again: the PMT behind it changed the streams.
    EXPECT_EQ((std::vector<int> { 0x101, 0x102 }), d.StreamIds());
}

TEST(MpegTsContinuity, RepeatedCountersMarkPesPacketsCorrupt)
{
    TsWriter w;
    w.Pat({ { 1, 0x100 } });
    w.Pmt(0x100, 1, 0x101, { { 0x02, 0x101, {} }, { 0x04, 0x1fff, {} } });
    w.Payload(0x101, MakePes(0xe0, Pattern(400, 1), 9000));
    // Adaptation-only packet repeating the last counter: in order.
    const uint8_t last = uint8_t((w.m_cc[0x101] - 1) & 0xf);
    w.RawPacket(0x101, false, uint8_t(0x20 | last), { 183, 0x00 });
    // A PES whose second packet repeats the first one's counter.
    {
        TsWriter tmp;
        tmp.m_cc[0x101] = w.m_cc[0x101];
        tmp.Payload(0x101, MakePes(0xe0, Pattern(300, 2), 12600));
        Bytes second = tmp.m_out;
        second[188 + 3] = uint8_t((second[188 + 3] & 0xf0) | (second[3] & 0x0f));
        w.Append(second);
        w.m_cc[0x101] = uint8_t(((second[3] & 0x0f) + 1) & 0x0f);
    }
    // On the null PID every counter is in order, even a repeated one.
    {
        TsWriter tmp;
        tmp.Payload(0x1fff, MakePes(0xc0, Pattern(300, 4), 12600));
        for (size_t i = 0; i < tmp.m_out.size(); i += 188)
            tmp.m_out[i + 3] = uint8_t((tmp.m_out[i + 3] & 0xf0) | 0x07);
        w.Append(tmp.m_out);
    }
    w.Pes(0x101, 0xe0, Pattern(100, 3), 16200);

    AvLogCapture log;
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    const std::vector<ReadPacket> packets = d.ReadAll();
    ASSERT_EQ(4U, packets.size());
    EXPECT_FALSE(packets[0].flags & AV_PKT_FLAG_CORRUPT);
    EXPECT_TRUE(packets[1].flags & AV_PKT_FLAG_CORRUPT);
    EXPECT_EQ(Pattern(300, 4), packets[2].data);
    EXPECT_FALSE(packets[2].flags & AV_PKT_FLAG_CORRUPT);
    EXPECT_FALSE(packets[3].flags & AV_PKT_FLAG_CORRUPT);
    EXPECT_EQ(1, log.Count("Continuity check failed for pid ")) << log.Lines();
    EXPECT_TRUE(log.Has("Continuity check failed for pid 257 expected")) << log.Lines();
}

TEST(MpegTsContinuity, ASeekRestartsEveryPesAtItsNextHeader)
{
    TsWriter w;
    WriteTables(w);
    std::vector<Bytes> payloads;
    for (int i = 0; i < 6; ++i)
    {
        payloads.push_back(Pattern(600, uint8_t(10 + i)));
        payloads.push_back(Pattern(500, uint8_t(50 + i)));
        // Interleave the two PIDs packet by packet.
        TsWriter v;
        TsWriter a;
        v.m_cc = w.m_cc;
        a.m_cc = w.m_cc;
        v.Payload(0x101, MakePes(0xe0, payloads[payloads.size() - 2], 9000 + 3600 * i));
        a.Payload(0x102, MakePes(0xc0, payloads.back(), 9000 + 3600 * i));
        w.m_cc[0x101] = v.m_cc[0x101];
        w.m_cc[0x102] = a.m_cc[0x102];
        for (size_t p = 0; p < std::max(v.m_out.size(), a.m_out.size()); p += 188)
        {
            if (p < v.m_out.size())
                w.Append(Bytes(v.m_out.begin() + long(p), v.m_out.begin() + long(p + 188)));
            if (p < a.m_out.size())
                w.Append(Bytes(a.m_out.begin() + long(p), a.m_out.begin() + long(p + 188)));
        }
    }

    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    ASSERT_EQ(1U, d.ReadAll(1).size());
    // Into the middle of the fourth pair: both PIDs are mid-PES there.
    const size_t middle = w.m_out.size() / 2 / 188 * 188 + 188;
    avformat_flush(d.Ctx());
    ASSERT_GE(avio_seek(d.Ctx()->pb, int64_t(middle), SEEK_SET), 0);
    const std::vector<ReadPacket> after = d.ReadAll();
    ASSERT_FALSE(after.empty());
    for (const ReadPacket &p : after)
    {
        EXPECT_NE(payloads.end(), std::find(payloads.begin(), payloads.end(), p.data))
            << "a partial PES of stream " << p.stream << " at " << p.pos;
        EXPECT_GE(p.pos, int64_t(middle));
    }
}

TEST(MpegTsReader, ResyncsAfterGarbageAndGivesUpAfter64KiB)
{
    TsWriter w;
    WriteTables(w);
    w.Pes(0x101, 0xe0, Pattern(100, 1), 9000);
    w.Append(Bytes(70000, 0x00));
    w.Pes(0x101, 0xe0, Pattern(100, 2), 12600);
    // A short burst of garbage is skipped silently.
    w.Append(Bytes(77, 0x11));
    w.Pes(0x101, 0xe0, Pattern(100, 3), 16200);

    AvLogCapture log;
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    const std::vector<ReadPacket> packets = d.ReadAll();
    ASSERT_EQ(3U, packets.size());
    EXPECT_EQ(Pattern(100, 2), packets[1].data);
    EXPECT_EQ(Pattern(100, 3), packets[2].data);
    EXPECT_EQ(1, log.Count("max resync size reached, could not find sync byte\n")) << log.Lines();
}
