#include <gtest/gtest.h>

#include "recorders/iptvtestutil.h"
#include "recorders/rtp/rtpdatapacket.h"
#include "recorders/rtp/rtptsdatapacket.h"

static UDPPacket Datagram(const QByteArray &bytes)
{
    UDPPacket packet(42);
    packet.Data() = bytes;
    return packet;
}

TEST(RTPDataPacket, HeaderChecksAndTheirMessages)
{
    QByteArray version1 = iptvtest::RtpPacket(7, QByteArray(20, 'x'));
    version1[0] = char(0x40);
    QByteArray csrc15 = iptvtest::RtpPacket(7, QByteArray(48, 'x'));
    csrc15[0] = char(0x8f);
    QByteArray shortPadded = iptvtest::RtpPacket(7, QByteArray(100, 'x'));
    shortPadded[0] = char(0xa0);
    // Extension flag with room for neither the extension header nor its
    // announced words.
    QByteArray noExtHeader = iptvtest::RtpPacket(7, QByteArray(2, 'x'));
    noExtHeader[0] = char(0x90);
    QByteArray longExt = iptvtest::RtpPacket(7, QByteArray("\0\0\0\x09", 4) +
                                                QByteArray(8, 'x'));
    longExt[0] = char(0x90);

    struct Case { const char *name; QByteArray bytes; bool valid; const char *log; };
    const Case cases[] = {
        {"11 bytes",       QByteArray(11, char(0x80)), false, nullptr},
        {"empty",          QByteArray(),               false, nullptr},
        {"version 1",      version1,    false, "Version incorrect 1"},
        {"csrc past end",  csrc15,      false, "off 72 > sz 60"},
        {"short padded",   shortPadded, false, "HasPadding && 112 < 1328"},
        {"no ext header",  noExtHeader, false, "off + ext 16 > sz 14"},
        {"ext past end",   longExt,     false, "off + ext 52 > sz 24"},
        {"plain",          iptvtest::RtpPacket(7, QByteArray(188, 'x')), true, nullptr},
    };
    for (const Case &c : cases)
    {
        iptvtest::RecordLog log;
        RTPDataPacket packet(Datagram(c.bytes));
        EXPECT_EQ(packet.IsValid(), c.valid) << c.name;
        const QByteArray logged = log.Collect();
        if (c.log)
        {
            EXPECT_TRUE(logged.contains(c.log)) << c.name << ": " << logged.constData();
        }
        else
        {
            EXPECT_FALSE(logged.contains("RTPDataPacket")) << c.name;
        }
    }
}

TEST(RTPDataPacket, PayloadSkipsCsrcExtensionAndPadding)
{
    // Padding of 4 bytes in 1400: 1400 - 12 - 4 payload bytes.
    QByteArray padded = iptvtest::RtpPacket(9, QByteArray(1388, 'p'));
    padded[0] = char(0xa0);
    padded[padded.size() - 1] = char(4);
    RTPTSDataPacket ts{RTPDataPacket(Datagram(padded))};
    ASSERT_TRUE(ts.IsValid());
    EXPECT_EQ(ts.PaddingLength(), 4U);
    EXPECT_EQ(ts.TSPayloadSize(), 1384U);
    EXPECT_EQ(ts.TSPayload()[0], 'p');

    // Two CSRCs and a one-word extension: payload at 12 + 8 + 8.
    QByteArray body = QByteArray(8, 'c') + QByteArray("\xbe\xde\0\x01", 4) +
                      QByteArray(4, 'e') + QByteArray("TS", 2);
    QByteArray full = iptvtest::RtpPacket(9, body, 33);
    full[0] = char(0x92);
    RTPTSDataPacket ext{RTPDataPacket(Datagram(full))};
    ASSERT_TRUE(ext.IsValid());
    EXPECT_EQ(ext.CSRCCount(), 2U);
    EXPECT_TRUE(ext.ExtensionBit());
    EXPECT_EQ(ext.PayloadType(), 33U);
    EXPECT_EQ(ext.SequenceNumber(), 9U);
    EXPECT_EQ(ext.TSPayloadSize(), 2U);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(ext.TSPayload()), 2), "TS");

    // Padding that claims more than the packet has leaves no payload.
    QByteArray overPadded = iptvtest::RtpPacket(9, QByteArray(1388, 'p'));
    overPadded[0] = char(0xa0);
    overPadded[overPadded.size() - 1] = char(0xff);
    overPadded.resize(1328);
    overPadded[overPadded.size() - 1] = char(0xff);
    RTPTSDataPacket over{RTPDataPacket(Datagram(overPadded))};
    ASSERT_TRUE(over.IsValid());
    EXPECT_EQ(over.TSPayloadSize(), 1328U - 12U - 255U);
}
