#include "mpeg/tspacket.h"

const unsigned char TSHeader::kPayloadOnlyHeader[4] = { 0x47, 0x40, 0x00, 0x10 };

static const unsigned char kNullPacketBytes[TSPacket::kSize] =
{
    0x47, 0x1F, 0xFF, 0x00,
    // the 184 payload bytes are zero
};

const unsigned char *TSPacket::kNullPacket = kNullPacketBytes;

TSPacket *TSPacket::CreatePayloadOnlyPacket(void)
{
    auto *pkt = new TSPacket();
    pkt->InitHeader(kPayloadOnlyHeader);
    memset(pkt->_tspayload, 0xff, kPayloadSize);
    pkt->SetStartOfFieldPointer(0);
    return pkt;
}

QString TSPacket::toString(void) const
{
    QString str;
    str.append(QString("TSPacket @0x%1  ")
               .arg(reinterpret_cast<quintptr>(data()), 0, 16));
    str.append(QString("raw: 0x%1 0x%2 0x%3 0x%4\n")
               .arg(data()[0], 0, 16).arg(data()[1], 0, 16)
               .arg(data()[2], 0, 16).arg(data()[3], 0, 16));
    str.append(QString("                 inSync: %1\n").arg(int(HasSync())));
    str.append(QString("         transportError: %1\n")
               .arg(int(TransportError())));
    str.append(QString("           payloadStart: %1\n")
               .arg(int(PayloadStart())));
    str.append(QString("               priority: %1\n").arg(int(Priority())));
    str.append(QString("                    pid: %1\n").arg(PID()));
    str.append(QString("       scrambled (if>1): %1\n")
               .arg(ScramblingControl()));
    str.append(QString(" adaptationFieldControl: %1\n")
               .arg(AdaptationFieldControl()));
    str.append(QString("      continuityCounter: %1\n")
               .arg(ContinuityCounter()));
    return str;
}
