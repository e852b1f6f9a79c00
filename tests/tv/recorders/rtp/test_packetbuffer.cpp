#include <gtest/gtest.h>

#include <vector>

#include "recorders/iptvtestutil.h"
#include "recorders/rtp/rtpdatapacket.h"
#include "recorders/rtp/rtppacketbuffer.h"
#include "recorders/rtp/udppacketbuffer.h"

// Stores an RTP packet with this sequence number; its payload is the
// number as text, so the release order can be read back.
static void StoreSeq(PacketBuffer &buffer, uint16_t seq)
{
    UDPPacket packet = buffer.TakeEmptyPacket();
    packet.Data() = iptvtest::RtpPacket(seq, QByteArray::number(seq));
    buffer.StoreDataPacket(packet);
}

static std::vector<uint32_t> DrainSeqs(PacketBuffer &buffer)
{
    std::vector<uint32_t> seqs;
    while (buffer.HasReadyPacket())
    {
        RTPDataPacket packet(buffer.TakeReadyPacket());
        seqs.push_back(packet.SequenceNumber());
        buffer.ReleasePacket(packet);
    }
    return seqs;
}

TEST(PacketBuffer, PoolReusesPacketsOfItsOwnGeneration)
{
    UDPPacketBuffer buffer;
    UDPPacket first = buffer.TakeEmptyPacket();
    UDPPacket second = buffer.TakeEmptyPacket();
    EXPECT_NE(first.Key(), 0U);
    EXPECT_EQ(second.Key(), first.Key() + 1);

    first.Data() = "abc";
    buffer.ReleasePacket(first);
    EXPECT_EQ(buffer.EmptyPoolSize(), 1);
    UDPPacket again = buffer.TakeEmptyPacket();
    EXPECT_EQ(again.Key(), first.Key());
    EXPECT_EQ(again.Data(), "abc");

    // Another generation's packet is dropped, the pool stays as it was.
    buffer.ReleasePacket(again);
    buffer.ReleasePacket(UDPPacket(first.Key() ^ (uint64_t(1) << 40)));
    EXPECT_EQ(buffer.EmptyPoolSize(), 1);

    // Plain datagrams go out in arrival order; FEC packets go to the pool.
    UDPPacket a = buffer.TakeEmptyPacket();
    a.Data() = "a";
    UDPPacket b = buffer.TakeEmptyPacket();
    b.Data() = "b";
    buffer.StoreDataPacket(b);
    buffer.StoreDataPacket(a);
    UDPPacket fec = buffer.TakeEmptyPacket();
    buffer.StoreFECPacket(fec, 0);
    EXPECT_EQ(buffer.ReadySize(), 2);
    EXPECT_EQ(buffer.TakeReadyPacket().Data(), "b");
    EXPECT_EQ(buffer.TakeReadyPacket().Data(), "a");

    UDPPacket none = buffer.TakeReadyPacket();
    EXPECT_EQ(none.Key(), 0U);
    EXPECT_TRUE(none.Data().isEmpty());
    EXPECT_FALSE(RTPDataPacket(none).IsValid());
}

TEST(RTPPacketBuffer, SequenceWrapGetsAscendingKeys)
{
    RTPPacketBuffer buffer;
    const uint32_t wrapping[] = {65534, 65535, 0, 1};
    uint64_t key = 65534;
    for (uint32_t seq : wrapping)
    {
        StoreSeq(buffer, uint16_t(seq));
        EXPECT_EQ(buffer.LastKey(), key++) << seq;
    }
    // 500 low numbers later the wrap is taken for good; the keys keep
    // rising instead of falling back below the earlier high ones.
    for (uint32_t seq = 2; seq < 600; ++seq)
    {
        StoreSeq(buffer, uint16_t(seq));
        EXPECT_EQ(buffer.LastKey(), 65536U + seq) << seq;
    }
    std::vector<uint32_t> released = DrainSeqs(buffer);
    ASSERT_GE(released.size(), 4U);
    EXPECT_EQ(released[0], 65534U);
    EXPECT_EQ(released[1], 65535U);
    EXPECT_EQ(released[2], 0U);
    EXPECT_EQ(released[3], 1U);
    for (size_t i = 3; i < released.size(); ++i)
        EXPECT_EQ(released[i], released[i - 1] + 1);
}

TEST(RTPPacketBuffer, ReordersDropsDuplicatesAndReleasesInBatches)
{
    RTPPacketBuffer buffer;
    StoreSeq(buffer, 10);
    StoreSeq(buffer, 12);
    StoreSeq(buffer, 11);
    // A second copy of 13 with other bytes replaces the first.
    StoreSeq(buffer, 13);
    UDPPacket dup = buffer.TakeEmptyPacket();
    dup.Data() = iptvtest::RtpPacket(13, "later");
    buffer.StoreDataPacket(dup);
    EXPECT_FALSE(buffer.HasReadyPacket());

    for (uint16_t seq = 14; seq <= 510; ++seq)
        StoreSeq(buffer, seq);
    // 501 held: all but the last 100 go out.
    EXPECT_EQ(buffer.HeldBackSize(), 100);
    ASSERT_EQ(buffer.ReadySize(), 401);
    UDPPacket p10 = buffer.TakeReadyPacket();
    UDPPacket p11 = buffer.TakeReadyPacket();
    UDPPacket p12 = buffer.TakeReadyPacket();
    UDPPacket p13 = buffer.TakeReadyPacket();
    EXPECT_EQ(RTPDataPacket(p10).SequenceNumber(), 10U);
    EXPECT_EQ(RTPDataPacket(p11).SequenceNumber(), 11U);
    EXPECT_EQ(RTPDataPacket(p12).SequenceNumber(), 12U);
    EXPECT_EQ(p13.Data().mid(12), "later");
}

TEST(RTPPacketBuffer, DatagramsTooShortForASequenceGoBackToThePool)
{
    RTPPacketBuffer buffer;
    for (int size = 0; size < 4; ++size)
    {
        UDPPacket packet = buffer.TakeEmptyPacket();
        packet.Data() = QByteArray(size, char(0x80));
        buffer.StoreDataPacket(packet);
    }
    EXPECT_EQ(buffer.HeldBackSize(), 0);
    EXPECT_EQ(buffer.EmptyPoolSize(), 1);
    // One 4-byte datagram is ordered like any other.
    UDPPacket four = buffer.TakeEmptyPacket();
    four.Data() = QByteArray("\x80\x21\x00\x05", 4);
    buffer.StoreDataPacket(four);
    EXPECT_EQ(buffer.LastKey(), 5U);
}
