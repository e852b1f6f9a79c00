// Reads arbitrary bytes as one table section through the common header: as
// a section gathered from transport packets (the first input byte chooses
// the pointer field), as the first packet alone (so the section is cut
// short), and as a view of raw bytes with room behind them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mpeg/mpegtables.h"
#include "fuzzcommon.h"

static void Exercise(const PSIPTable &table)
{
    (void)table.TableID();
    (void)table.SectionSyntaxIndicator();
    (void)table.PrivateIndicator();
    (void)table.SectionLength();
    (void)table.TableIDExtension();
    (void)table.Version();
    (void)table.IsCurrent();
    (void)table.Section();
    (void)table.LastSection();
    (void)table.ATSCProtocolVersion();
    (void)table.HasCRC();
    (void)table.CRC();
    (void)table.CalcCRC();
    (void)table.VerifyCRC();
    (void)table.VerifyPSIP(true);
    (void)table.VerifyPSIP(false);
    (void)table.toString();
    (void)table.toStringXML(2);
    (void)table.XMLValues(1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    const uint8_t lead = data[0] % 184;
    ++data;
    --size;

    // Packets: pointer field, lead filler, then the section bytes.
    std::vector<uint8_t> payload(1 + lead + size, 0xaa);
    payload[0] = lead;
    if (size)
        memcpy(payload.data() + 1 + lead, data, size);
    std::vector<TSPacket> packets;
    for (size_t pos = 0, cc = 0; pos < payload.size(); pos += TSPacket::kPayloadSize, ++cc)
    {
        TSPacket pkt;
        const unsigned char header[4] = { 0x47, uint8_t(pos ? 0x01 : 0x41), 0x00,
                                          uint8_t(0x10 | (cc & 0xf)) };
        pkt.InitHeader(header);
        size_t n = std::min<size_t>(payload.size() - pos, TSPacket::kPayloadSize);
        pkt.InitPayload(payload.data() + pos, uint32_t(n));
        packets.push_back(pkt);
    }

    PSIPTable first(packets[0]);
    Exercise(first);

    PSIPTable gathered(packets[0]);
    bool broken = false;
    for (size_t i = 1; i < packets.size(); ++i)
    {
        if (gathered.AddTSPacket(&packets[i], broken))
            break;
    }
    Exercise(gathered);
    PSIPTable copy(gathered);
    Exercise(copy);

    // A raw view trusts its length field, so give it every byte it may say.
    std::vector<uint8_t> raw(4096 + 8, 0xff);
    memcpy(raw.data(), data, std::min(size, raw.size()));
    PSIPTable view = PSIPTable::ViewData(raw.data());
    Exercise(view);
    PSIPTable owned(view);
    Exercise(owned);

    PSIPTable fromBytes(packets[0], data, uint32_t(std::min<size_t>(size, 4096)));
    Exercise(fromBytes);
    return 0;
}
