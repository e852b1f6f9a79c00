#include <gtest/gtest.h>

#include "tsdemuxtestutil.h"

using namespace tsdemux;
using mpegtest::PmtStream;

TEST(MpegTsPes, PacketsComeOutWhenTheyAreComplete)
{
    TsWriter w;
    WriteTables(w);
    // Video unbounded: delivered when its next PES starts, the last one at
    // the end of the input. Audio bounded: delivered in the middle of its
    // last transport packet, ahead of the video before it.
    w.Pes(0x101, 0xe0, Pattern(500, 1), 9000, 8000, false);
    {
        // The audio PES ends mid-payload, 0xFF filler behind it.
        const Bytes pes = MakePes(0xc0, Pattern(100, 2), 9000);
        Bytes payload = pes;
        payload.resize(184, 0xff);
        w.RawPacket(0x102, true, uint8_t(0x10 | w.m_cc[0x102]++), payload);
    }
    w.Pes(0x101, 0xe0, Pattern(300, 3), 12600, 11600, false);

    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    int error = 0;
    const std::vector<ReadPacket> packets = d.ReadAll(100, &error);
    EXPECT_EQ(AVERROR_EOF, error);
    ASSERT_EQ(3U, packets.size());
    EXPECT_EQ(Pattern(100, 2), packets[0].data);
    EXPECT_EQ(1, packets[0].stream);
    EXPECT_EQ(9000, packets[0].pts);
    EXPECT_EQ(Pattern(500, 1), packets[1].data);
    EXPECT_EQ(9000, packets[1].pts);
    EXPECT_EQ(8000, packets[1].dts);
    EXPECT_EQ(Pattern(300, 3), packets[2].data);
    for (const ReadPacket &p : packets)
        EXPECT_FALSE(p.flags & AV_PKT_FLAG_CORRUPT);
    // Each position is the transport packet that started the PES.
    EXPECT_EQ(0, packets[1].pos % 188);
    EXPECT_LT(packets[1].pos, packets[0].pos);
}

TEST(MpegTsPes, LongUnboundedPesIsSplit)
{
    TsWriter w;
    WriteTables(w);
    const Bytes big = Pattern(300000, 7);
    w.Pes(0x101, 0xe0, big, 9000, -1, false);
    w.Pes(0x101, 0xe0, Pattern(10, 8), 12600, -1, false);

    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    const std::vector<ReadPacket> packets = d.ReadAll();
    ASSERT_EQ(3U, packets.size());
    EXPECT_LE(packets[0].data.size(), 204800U);
    EXPECT_GT(packets[0].data.size(), 204800U - 184);
    Bytes joined = packets[0].data;
    joined.insert(joined.end(), packets[1].data.begin(), packets[1].data.end());
    EXPECT_EQ(big, joined);
    EXPECT_EQ(9000, packets[0].pts);
}

TEST(MpegTsPes, SizeMismatchPaddingAndZeroPadding)
{
    TsWriter w;
    WriteTables(w);
    // Bounded, but the length field claims 50 bytes more than come.
    Bytes lying = MakePes(0xc0, Pattern(100, 1), 9000);
    const int claimed = ((lying[4] << 8) | lying[5]) + 50;
    lying[4] = uint8_t(claimed >> 8);
    lying[5] = uint8_t(claimed & 0xff);
    w.Payload(0x102, lying);
    w.Pes(0x102, 0xc0, Pattern(100, 2), 12600);

    AvLogCapture log;
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    AVPacket *pkt = av_packet_alloc();
    std::vector<ReadPacket> packets;
    while (av_read_frame(d.Ctx(), pkt) >= 0)
    {
        // Readers may look 64 bytes past the end of every packet.
        for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
            ASSERT_EQ(0, pkt->data[pkt->size + i]) << "byte " << i;
        packets.push_back({ pkt->stream_index, pkt->pts, pkt->dts, pkt->pos, pkt->flags,
                            Bytes(pkt->data, pkt->data + pkt->size) });
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    ASSERT_EQ(2U, packets.size());
    EXPECT_TRUE(packets[0].flags & AV_PKT_FLAG_CORRUPT);
    EXPECT_EQ(Pattern(100, 1), packets[0].data);
    EXPECT_FALSE(packets[1].flags & AV_PKT_FLAG_CORRUPT);
    EXPECT_EQ(1, log.Count("PES packet size mismatch\n")) << log.Lines();
}

TEST(MpegTsPes, TrueHdCoreGoesToItsAc3Stream)
{
    TsWriter w;
    w.Pat({ { 1, 0x100 } });
    const Bytes hdmv = mpegtest::Descriptor(0x05, { 'H', 'D', 'M', 'V' });
    w.Pmt(0x100, 1, 0x1011, { { 0x02, 0x1011, {} }, { 0x83, 0x1100, {} } }, hdmv);
    // Extension flags: only the second extension, length 1, id 0x76.
    w.Payload(0x1100, MakePes(0xfd, Pattern(60, 1), 9000, -1, true, { 0x01, 0x81, 0x76 }));
    w.Payload(0x1100, MakePes(0xfd, Pattern(60, 2), 9000, -1, true, { 0x01, 0x81, 0x72 }));

    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    ASSERT_EQ(3U, d.Ctx()->nb_streams);
    AVStream *truehd = d.Ctx()->streams[1];
    AVStream *core = d.Ctx()->streams[2];
    EXPECT_EQ(AV_CODEC_ID_TRUEHD, truehd->codecpar->codec_id);
    EXPECT_EQ(AV_CODEC_ID_AC3, core->codecpar->codec_id);
    EXPECT_EQ(0x1100, core->id);
    const std::vector<ReadPacket> packets = d.ReadAll();
    ASSERT_EQ(2U, packets.size());
    EXPECT_EQ(core->index, packets[0].stream);
    EXPECT_EQ(truehd->index, packets[1].stream);
}

TEST(MpegTsPes, LyingHeaderFieldsStayInsideTheHeader)
{
    TsWriter w;
    WriteTables(w);
    // 255 header bytes of all ones: every flag set, every extension field
    // claims more than is there.
    Bytes pes = { 0x00, 0x00, 0x01, 0xe0, 0x00, 0x00, 0x80, 0xff, 0xff };
    pes.insert(pes.end(), 255, 0xff);
    const Bytes payload = Pattern(200, 3);
    pes.insert(pes.end(), payload.begin(), payload.end());
    w.Payload(0x101, pes);
    // Extension announced, header too short for it.
    w.Payload(0x101, { 0x00, 0x00, 0x01, 0xe0, 0x00, 0x00, 0x80, 0x01, 0x00, 0x42 });
    w.Pes(0x101, 0xe0, Pattern(20, 4), 9000, -1, false);

    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    const std::vector<ReadPacket> packets = d.ReadAll();
    ASSERT_EQ(3U, packets.size());
    EXPECT_EQ(payload, packets[0].data);
    EXPECT_EQ(Bytes({ 0x42 }), packets[1].data);
    EXPECT_EQ(Pattern(20, 4), packets[2].data);
}
