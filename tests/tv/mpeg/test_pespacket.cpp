#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mpeg/mpegtables.h"
#include "mpeg/pespacket.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

// Sees the capacity of a section buffer, which only growth reveals.
class SectionProbe : public PSIPTable
{
  public:
    explicit SectionProbe(const TSPacket &pkt) : PSIPTable(pkt) {}
    explicit SectionProbe(const PSIPTable &table) : PSIPTable(table) {}
    uint32_t Capacity(void) const { return m_allocSize; }
};

// A DVB service description section (table 0x42, with CRC) of `size` bytes
// whose body counts up, so misplaced bytes show.
Bytes CountingSection(uint32_t size, uint8_t tableId = 0x42)
{
    Bytes body(size - 12);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(i * 7 + 3);
    return MakeSection(tableId, 0x1234, body);
}

// Feeds packets[1..] to a table seeded with packets[0]; returns the index of
// the packet that finished it, or -1.
int Gather(PSIPTable &table, const std::vector<TSPacket> &packets, bool &broken)
{
    broken = false;
    for (size_t i = 1; i < packets.size(); ++i)
    {
        if (table.AddTSPacket(&packets[i], broken))
            return int(i);
    }
    return -1;
}

bool SameBytes(const unsigned char *a, const Bytes &b)
{
    return memcmp(a, b.data(), b.size()) == 0;
}

} // namespace

TEST(PESPacket, GathersSectionOverPacketsSkippingRepeats)
{
    const Bytes section = CountingSection(1000);
    std::vector<TSPacket> packets = Packetize(section, 0x0011, 14);
    ASSERT_EQ(6u, packets.size());
    packets.insert(packets.begin() + 3, packets[2]); // a repeated packet
    WriteSeed("fuzz_pesgather", "repeat", ToByteArray(packets));

    PSIPTable table(packets[0]);
    EXPECT_FALSE(table.IsGood()); // not complete yet
    bool broken = true;
    QByteArray log = Logged([&] {
        EXPECT_EQ(6, Gather(table, packets, broken));
    });
    EXPECT_FALSE(broken);
    EXPECT_TRUE(table.IsGood());
    EXPECT_EQ(1000u, table.SectionLength());
    EXPECT_TRUE(SameBytes(table.pesdata(), section));
    EXPECT_EQ(table.CalcCRC(), table.CRC());
    EXPECT_FALSE(log.contains("Out of sync")) << log.constData();
}

TEST(PESPacket, ContinuityJumpBreaksTheSection)
{
    const Bytes section = CountingSection(600);
    std::vector<TSPacket> packets = Packetize(section, 0x0123, 3);
    packets[2].SetContinuityCounter(9);

    PSIPTable table(packets[0]);
    bool broken = false;
    int done = -1;
    QByteArray log = Logged([&] { done = Gather(table, packets, broken); });
    EXPECT_EQ(2, done);
    EXPECT_TRUE(broken);
    EXPECT_TRUE(log.contains(
        "AddTSPacket: Out of sync!!! Need to wait for next payloadStart "
        "PID: 0x123, continuity counter: 9 (expected 5).")) << log.constData();
}

TEST(PESPacket, ContinuationPayloadStartsAfterAdaptationField)
{
    // Continuation packets that carry a PCR or stuffing in an adaptation
    // field, and one that carries nothing at all, around the section bytes.
    const Bytes section = CountingSection(500);
    const uint16_t pid = 0x0200;
    std::vector<TSPacket> packets;
    size_t pos = 0;
    uint8_t cc = 0;
    const int afLength[] = { -1, 20, 0, 183, -1, 7, -1 };
    for (int i = 0; pos < section.size() + 1; ++i)
    {
        int af = afLength[std::min(i, 6)];
        TSPacket pkt;
        bool noPayload = (af == 183);
        const unsigned char header[4] = {
            0x47, uint8_t((i == 0 ? 0x40 : 0) | (pid >> 8)), uint8_t(pid & 0xff),
            uint8_t((af < 0 ? 0x10 : noPayload ? 0x20 : 0x30) |
                    (noPayload ? (cc - 1) & 0xf : cc)) };
        pkt.InitHeader(header);
        pkt.InitPayload(nullptr, 0);
        uint32_t start = 4;
        if (af >= 0)
        {
            pkt.data()[4] = uint8_t(af);
            if (af > 0)
                pkt.data()[5] = 0x00; // adaptation flags; the rest stuffing
            start = 5 + af;
        }
        if (i == 0)
            pkt.data()[start++] = 0; // pointer field
        if (!noPayload)
        {
            uint32_t room = TSPacket::kSize - start;
            size_t n = std::min<size_t>(room, section.size() - pos);
            memcpy(pkt.data() + start, section.data() + pos, n);
            pos += n;
            cc = (cc + 1) & 0xf;
        }
        packets.push_back(pkt);
        if (pos == section.size())
            break;
    }
    WriteSeed("fuzz_pesgather", "adaptation", ToByteArray(packets));

    PSIPTable table(packets[0]);
    bool broken = true;
    EXPECT_EQ(int(packets.size()) - 1, Gather(table, packets, broken));
    EXPECT_FALSE(broken);
    EXPECT_TRUE(table.IsGood());
    EXPECT_TRUE(SameBytes(table.pesdata(), section));
}

TEST(PESPacket, SectionInsideFirstPacketIsSettledAtOnce)
{
    const Bytes section = MakeSection(0x00, 1, PatBody({{1, 0x100}}));
    std::vector<TSPacket> packets = Packetize(section, 0, 0, 10);
    ASSERT_EQ(1u, packets.size());
    PSIPTable table(packets[0]);
    EXPECT_TRUE(table.IsGood());
    EXPECT_EQ(14u, table.PSIOffset());

    packets[0].data()[30] ^= 0x01;
    PSIPTable corrupt(packets[0]);
    EXPECT_FALSE(corrupt.IsGood());

    // A section that ends in the second packet completes on the first call.
    const Bytes longer = CountingSection(250);
    std::vector<TSPacket> two = Packetize(longer, 0x40);
    ASSERT_EQ(2u, two.size());
    PSIPTable gathered(two[0]);
    bool broken = true;
    EXPECT_TRUE(gathered.AddTSPacket(&two[1], broken));
    EXPECT_FALSE(broken);
    EXPECT_TRUE(gathered.IsGood());
}

TEST(PESPacket, OversizedAdaptationFieldLeavesNoSection)
{
    TSPacket pkt;
    pkt.InitHeader(TSHeader::kPayloadOnlyHeader);
    pkt.InitPayload(nullptr, 0);
    pkt.SetAdaptationFieldControl(3);
    pkt.data()[4] = 200;

    PSIPTable table(pkt);
    EXPECT_FALSE(table.IsGood());
    EXPECT_EQ(205u, table.PSIOffset());
    EXPECT_EQ(0u, table.TableID());
    EXPECT_EQ(0u, table.SectionLength() - 3);
    EXPECT_TRUE(table.IsMalformed());
    EXPECT_FALSE(table.VerifyPSIP(false));

    PSIPTable view = PSIPTable::View(pkt);
    EXPECT_FALSE(view.IsGood());
    EXPECT_EQ(0u, view.TSSizeInBuffer());
    PSIPTable copy(view); // copies only the packet's own bytes
    EXPECT_EQ(0u, copy.TableID());
}

TEST(PESPacket, SplitsSectionBackIntoPackets)
{
    const Bytes section = CountingSection(200);
    std::vector<TSPacket> packets = Packetize(section, 0x0456, 7);
    ASSERT_EQ(2u, packets.size());
    PSIPTable table(packets[0]);
    bool broken = true;
    ASSERT_EQ(1, Gather(table, packets, broken));
    ASSERT_TRUE(table.IsGood());

    std::vector<TSPacket> out;
    table.GetAsTSPackets(out, 5);
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(0, memcmp(out[0].data() + 4, packets[0].data() + 4,
                        TSPacket::kPayloadSize));
    EXPECT_EQ(5u, out[0].ContinuityCounter());
    EXPECT_TRUE(out[0].PayloadStart());
    EXPECT_EQ(6u, out[1].ContinuityCounter());
    EXPECT_FALSE(out[1].PayloadStart());
    EXPECT_EQ(0x0456u, out[1].PID());
    EXPECT_EQ(1u, out[1].AdaptationFieldControl());
    EXPECT_EQ(0, memcmp(out[1].data() + 4, section.data() + 183, 17));
    for (uint32_t i = 4 + 17; i < TSPacket::kSize; ++i)
        ASSERT_EQ(0xff, out[1].data()[i]) << i;

    PSIPTable again(out[0]);
    ASSERT_EQ(1, Gather(again, out, broken));
    EXPECT_FALSE(broken);
    EXPECT_TRUE(again.IsGood());
    EXPECT_TRUE(SameBytes(again.pesdata(), section));

    // Bytes without a transport header cannot be split.
    PSIPTable raw = PSIPTable::ViewData(section.data());
    QByteArray log = Logged([&] { raw.GetAsTSPackets(out, 0); });
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.contains("WriteAsTSPackets _pesdata == _fullbuffer"))
        << log.constData();
}

TEST(PESPacket, BufferGrowth)
{
    // A packet-seeded clone holds pointer offset + 3840 bytes.
    const Bytes big = CountingSection(4000);
    std::vector<TSPacket> packets = Packetize(big, 0x0100);
    SectionProbe probe(packets[0]);
    EXPECT_EQ(3844u, probe.Capacity());
    bool broken = true;
    EXPECT_EQ(int(packets.size()) - 1, Gather(probe, packets, broken));
    EXPECT_FALSE(broken);
    EXPECT_EQ(8192u, probe.Capacity());
    EXPECT_TRUE(probe.IsGood());
    EXPECT_TRUE(SameBytes(probe.pesdata(), big));

    // A single-packet table grows into a 4096-byte block.
    std::unique_ptr<ProgramAssociationTable> pat(
        ProgramAssociationTable::CreateBlank());
    SectionProbe small(*pat);
    EXPECT_EQ(188u, small.Capacity());
    small.SetLength(400);
    TSPacket next;
    next.InitHeader(TSHeader::kPayloadOnlyHeader);
    next.SetPayloadStart(false);
    next.SetContinuityCounter(1);
    next.InitPayload(nullptr, 0);
    EXPECT_FALSE(small.AddTSPacket(&next, broken));
    EXPECT_FALSE(broken);
    EXPECT_EQ(4096u, small.Capacity());
}

TEST(PESPacket, PoolReturnsChunksWhenEmptyAgain)
{
    struct Pool { uint32_t block; uint32_t perChunk; };
    for (const Pool &pool : { Pool{188, 512}, Pool{4096, 128} })
    {
        SCOPED_TRACE(pool.block);
        std::vector<unsigned char *> blocks;
        // Take blocks until the pool needs a second chunk.
        for (uint32_t i = 0; i < 3 * pool.perChunk; ++i)
        {
            blocks.push_back(pes_alloc(pool.block));
            ASSERT_NE(nullptr, blocks.back());
            memset(blocks.back(), 0x5a, pool.block);
            if (pes_pool_chunk_count(pool.block) == 2)
                break;
        }
        ASSERT_EQ(2u, pes_pool_chunk_count(pool.block));
        for (unsigned char *b : blocks)
            pes_free(b);
        EXPECT_EQ(0u, pes_pool_chunk_count(pool.block));

        // A pool of one chunk keeps it.
        unsigned char *b = pes_alloc(pool.block - 1);
        EXPECT_EQ(1u, pes_pool_chunk_count(pool.block));
        pes_free(b);
        EXPECT_EQ(1u, pes_pool_chunk_count(pool.block));
    }

    unsigned char *large = pes_alloc(5000);
    ASSERT_NE(nullptr, large);
    memset(large, 0, 5000);
    pes_free(large);
    pes_free(nullptr);
}

TEST(PESPacket, CrcCheck)
{
    const Bytes section = MakeSection(0x02, 1, PmtBody(0x100, {}, {{0x02, 0x100, {}}}));
    PSIPTable table = PSIPTable::ViewData(section.data());
    uint32_t stored = (uint32_t(section[section.size() - 4]) << 24) |
        (section[section.size() - 3] << 16) | (section[section.size() - 2] << 8) |
        section[section.size() - 1];
    EXPECT_EQ(stored, table.CRC());
    EXPECT_EQ(stored, table.CalcCRC());

    // A flipped byte in a gathered section.
    std::vector<TSPacket> packets = Packetize(section, 0x100);
    packets[0].data()[14] ^= 0x40;
    PSIPTable bad(packets[0]);
    EXPECT_FALSE(bad.IsGood());
    QByteArray log = Logged([&] { EXPECT_FALSE(bad.VerifyCRC()); });
    QString expected = QString("PESPacket: Failed CRC check 0x%1 != 0x%2 for StreamID = 0x2")
        .arg(bad.CRC(), 8, 16, QChar('0')).arg(bad.CalcCRC(), 8, 16, QChar('0'));
    EXPECT_TRUE(log.contains(expected.toLatin1())) << log.constData();

    // Length 0: nothing to check.
    Bytes empty = { 0x02, 0xb0, 0x00, 0, 0, 0, 0, 0 };
    PSIPTable none = PSIPTable::ViewData(empty.data());
    EXPECT_EQ(0xffffffffu, none.CalcCRC());
    EXPECT_EQ(0u, none.CRC());

    // Finalize writes the CRC the check expects.
    std::unique_ptr<ProgramAssociationTable> pat(
        ProgramAssociationTable::Create(7, 3, {1}, {0x100}));
    ASSERT_TRUE(pat);
    EXPECT_EQ(Crc32Mpeg2(pat->pesdata(), pat->SectionLength() - 4), pat->CRC());
}

// The fast path folds whole 16-byte blocks and leaves the rest to the
// table: every length around those boundaries, and the start of the fast
// path at 32 bytes, must give the bitwise result.
TEST(PESPacket, SectionCRCMatchesBitwiseAtEveryLength)
{
    Bytes data(600);
    uint32_t seed = 12345;
    for (uint8_t &b : data)
    {
        seed = seed * 1103515245 + 12345;
        b = uint8_t(seed >> 16);
    }
    for (size_t len = 0; len <= data.size(); ++len)
    {
        SCOPED_TRACE(len);
        ASSERT_EQ(Crc32Mpeg2(data.data(), len), SectionCRC(data.data(), len));
        // Misaligned starts too.
        if (len + 3 <= data.size())
        {
            ASSERT_EQ(Crc32Mpeg2(data.data() + 3, len), SectionCRC(data.data() + 3, len));
        }
    }
    const char *check = "123456789";
    EXPECT_EQ(0x0376e6e7u, SectionCRC(reinterpret_cast<const unsigned char *>(check), 9));
}

TEST(PESPacket, PesHeaderFields)
{
    // A PES header with PTS and DTS, stream id at byte 0.
    const unsigned char pes[] = {
        0xe0, 0x00, 0x20, 0x85, 0xc0, 0x0a,
        0x31, 0x00, 0x05, 0xbf, 0x21,  // PTS 90000
        0x11, 0x00, 0x03, 0x00, 0x03,  // DTS 32769
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    PESPacket pkt(pes);
    EXPECT_EQ(0xe0u, pkt.StreamID());
    EXPECT_EQ(0x20u, pkt.Length());
    EXPECT_TRUE(pkt.HasPTS());
    EXPECT_TRUE(pkt.HasDTS());
    EXPECT_TRUE(pkt.DataAligned());
    EXPECT_TRUE(pkt.OriginalRecording());
    EXPECT_FALSE(pkt.HasCRC());
    EXPECT_EQ(90000, pkt.PTS());
    EXPECT_EQ(32769, pkt.DTS());
}

TEST(SequenceHeader, AspectAndFrameRate)
{
    struct Case { uint32_t w, h, code; bool mpeg1; double aspect; };
    const Case cases[] = {
        { 720, 576, 3, false, 16.0 / 9.0 },
        { 720, 576, 2, false, 4.0 / 3.0 },
        { 720, 576, 1, false, 720.0 / 576.0 },
        { 720, 576, 0, false, 720.0 / 576.0 },
        { 720, 576, 4, false, 2.21 },
        { 352, 288, 1, true,  352.0 / 288.0 },
        { 352, 288, 3, true,  352.0 / (0.7031 * 288.0) },
        { 352, 0,   3, true,  1.0 },
    };
    for (const Case &c : cases)
    {
        unsigned char bytes[4] = {
            uint8_t(c.w >> 4), uint8_t(((c.w & 0xf) << 4) | (c.h >> 8)),
            uint8_t(c.h & 0xff), uint8_t((c.code << 4) | 3) };
        const auto *seq = reinterpret_cast<const SequenceHeader *>(bytes);
        EXPECT_EQ(c.w, seq->Width());
        EXPECT_EQ(c.h, seq->Height());
        EXPECT_NEAR(c.aspect, seq->DisplayAspect(c.mpeg1), 1e-4)
            << c.w << "x" << c.h << " code " << c.code;
        EXPECT_FLOAT_EQ(25.0F, seq->FrameRate());
    }
    const unsigned char rates[][4] = { {0, 0, 0, 0x04}, {0, 0, 0, 0x0c}, {0, 0, 0, 0x01} };
    EXPECT_NEAR(29.97, reinterpret_cast<const SequenceHeader *>(rates[0])->FrameRate(), 1e-3);
    EXPECT_FLOAT_EQ(1.0F, reinterpret_cast<const SequenceHeader *>(rates[1])->FrameRate());
    EXPECT_NEAR(23.976, reinterpret_cast<const SequenceHeader *>(rates[2])->FrameRate(), 1e-3);
}
