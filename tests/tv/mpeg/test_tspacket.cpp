#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mpeg/tspacket.h"

TEST(TSPacket, PayloadOnlyPacketBytes)
{
    std::unique_ptr<TSPacket> pkt(TSPacket::CreatePayloadOnlyPacket());
    const unsigned char *d = pkt->data();
    const unsigned char head[5] = { 0x47, 0x40, 0x00, 0x10, 0x00 };
    EXPECT_EQ(0, memcmp(d, head, 5));
    for (uint32_t i = 5; i < TSPacket::kSize; ++i)
        ASSERT_EQ(0xff, d[i]) << "byte " << i;
    EXPECT_TRUE(pkt->HasSync());
    EXPECT_TRUE(pkt->PayloadStart());
    EXPECT_EQ(0u, pkt->PID());
    EXPECT_EQ(1u, pkt->AdaptationFieldControl());
    EXPECT_EQ(0u, pkt->StartOfFieldPointer());

    std::unique_ptr<TSPacket> clone(pkt->CreateClone());
    EXPECT_EQ(0, memcmp(clone->data(), d, TSPacket::kSize));
    EXPECT_NE(clone->data(), d);

    EXPECT_EQ(0x1f, TSPacket::kNullPacket[1]);
    EXPECT_EQ(0xff, TSPacket::kNullPacket[2]);
    EXPECT_EQ(0x00, TSPacket::kNullPacket[187]);
}

TEST(TSPacket, SettersChangeOnlyTheirBits)
{
    TSPacket pkt;
    const unsigned char header[4] = { 0x47, 0xe0, 0x00, 0xff };
    pkt.InitHeader(header);

    pkt.SetPID(0x1fff);
    EXPECT_EQ(0xff, pkt.data()[1]);
    EXPECT_EQ(0xff, pkt.data()[2]);
    pkt.SetPID(0x2100);
    EXPECT_EQ(0x0100u, pkt.PID());
    EXPECT_EQ(0xe1, pkt.data()[1]); // flags of byte 1 kept

    pkt.SetContinuityCounter(17);
    EXPECT_EQ(1u, pkt.ContinuityCounter());
    EXPECT_EQ(0xf1, pkt.data()[3]); // scrambling and adaptation bits kept

    pkt.SetAdaptationFieldControl(2);
    EXPECT_EQ(2u, pkt.AdaptationFieldControl());
    EXPECT_TRUE(pkt.HasAdaptationField());
    EXPECT_FALSE(pkt.HasPayload());
    EXPECT_EQ(3u, pkt.ScramblingControl());
    pkt.SetScrambled(1);
    EXPECT_EQ(1u, pkt.ScramblingControl());
    EXPECT_FALSE(pkt.Scrambled());
    EXPECT_EQ(1u, pkt.ContinuityCounter());

    pkt.SetTransportError(false);
    pkt.SetPayloadStart(false);
    pkt.SetPriority(true);
    EXPECT_FALSE(pkt.TransportError());
    EXPECT_FALSE(pkt.PayloadStart());
    EXPECT_TRUE(pkt.Priority());
    EXPECT_EQ(0x0100u, pkt.PID());

    TSHeader withCC(35);
    EXPECT_TRUE(withCC.HasSync());
    EXPECT_EQ(3u, withCC.ContinuityCounter());
}

TEST(TSPacket, AdaptationFieldOffset)
{
    struct Case { uint8_t afc; uint8_t afLength; uint32_t offset; bool payload; };
    const Case cases[] = {
        { 0, 100, 4,   false },
        { 1, 100, 4,   true  },
        { 2, 100, 105, false },
        { 3, 100, 105, true  },
        { 3, 182, 187, true  },
        { 3, 183, 188, false }, // the adaptation field fills the packet
        { 3, 200, 205, false }, // claims more than the packet holds
    };
    for (const Case &c : cases)
    {
        TSPacket pkt;
        pkt.InitHeader(TSHeader::kPayloadOnlyHeader);
        pkt.InitPayload(nullptr, 0);
        pkt.SetAdaptationFieldControl(c.afc);
        pkt.data()[4] = c.afLength;
        pkt.data()[187] = 0x33;
        SCOPED_TRACE(testing::Message() << "afc " << int(c.afc) << " length "
                                        << int(c.afLength));
        EXPECT_EQ(c.offset, pkt.AFCOffset());
        EXPECT_EQ(c.payload, pkt.HasPayloadBytes());
        // The pointer field is read only where the packet has a byte for it.
        uint32_t expected = c.offset < TSPacket::kSize ? pkt.data()[c.offset] : 0;
        EXPECT_EQ(expected, pkt.StartOfFieldPointer());
        pkt.SetStartOfFieldPointer(7);
        if (c.offset >= TSPacket::kSize)
        {
            EXPECT_EQ(0x33, pkt.data()[187]);
        }
    }
}

TEST(TSPacket, InitPayloadStuffsTheRest)
{
    TSPacket pkt;
    memset(pkt.data(), 0, TSPacket::kSize);
    const unsigned char bytes[3] = { 1, 2, 3 };
    for (uint32_t len : { 0u, 3u })
    {
        pkt.InitPayload(bytes, len);
        for (uint32_t i = 0; i < TSPacket::kPayloadSize; ++i)
            ASSERT_EQ(i < len ? bytes[i] : 0xff, pkt.data()[4 + i]);
    }
    memset(pkt.data() + 4, 0, TSPacket::kPayloadSize);
    pkt.InitPayload(nullptr, 50);
    for (uint32_t i = 4; i < TSPacket::kSize; ++i)
        ASSERT_EQ(0xff, pkt.data()[i]);
}

TEST(TSPacket, BufferReadInPlaceAndDumped)
{
    std::vector<unsigned char> buffer(3 * TSPacket::kSize, 0);
    for (int i = 0; i < 3; ++i)
    {
        unsigned char *p = buffer.data() + i * TSPacket::kSize;
        p[0] = 0x47;
        p[1] = 0x40 | i;
        p[2] = 0x11;
        p[3] = 0x30 | i;
    }
    const auto *packets = reinterpret_cast<const TSPacket *>(buffer.data());
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ((i << 8) | 0x11, packets[i].PID());
        EXPECT_EQ(i, packets[i].ContinuityCounter());
        EXPECT_EQ(3u, packets[i].AdaptationFieldControl());
    }

    QString dump = packets[1].toString();
    EXPECT_TRUE(dump.startsWith(QString("TSPacket @0x%1  raw: 0x47 0x41 0x11 0x31\n")
        .arg(reinterpret_cast<quintptr>(packets[1].data()), 0, 16))) << dump.toStdString();
    EXPECT_TRUE(dump.endsWith("                 inSync: 1\n"
                              "         transportError: 0\n"
                              "           payloadStart: 1\n"
                              "               priority: 0\n"
                              "                    pid: 273\n"
                              "       scrambled (if>1): 0\n"
                              " adaptationFieldControl: 3\n"
                              "      continuityCounter: 1\n")) << dump.toStdString();
}
