// Feeds arbitrary bytes, cut into transport packets, to the section
// gathering of one PID: sections start at payload-unit-start packets, the
// following packets are added until a section completes or breaks, and each
// completed section is verified, dumped, split back into packets and
// stepped through for further sections in the same buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mpeg/mpegtables.h"
#include "mpeg/pespacket.h"
#include "fuzzcommon.h"

static void Exercise(PSIPTable &table)
{
    table.VerifyPSIP(true);
    table.VerifyPSIP(false);
    (void)table.toString();
    (void)table.toStringXML(1);
    (void)table.HasSectionNumber();
    std::vector<TSPacket> out;
    table.GetAsTSPackets(out, 3);

    // Further sections packed behind this one in the same buffer.
    for (int i = 0; i < 8 && table.IsClone(); ++i)
    {
        uint32_t next = table.PSIOffset() + table.SectionLength();
        if (next <= table.PSIOffset())
            break;
        table.SetPSIOffset(next);
        if (table.TableID() == 0xff)
            break;
        table.VerifyPSIP(true);
        (void)table.toString();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t count = (size + TSPacket::kSize - 1) / TSPacket::kSize;
    if (count == 0 || count > 64)
        return 0;
    std::vector<TSPacket> packets(count);
    auto *bytes = reinterpret_cast<unsigned char *>(packets.data());
    memset(bytes, 0xff, count * TSPacket::kSize);
    memcpy(bytes, data, size);

    std::unique_ptr<PSIPTable> table;
    for (const TSPacket &pkt : packets)
    {
        PSIPTable view = PSIPTable::View(pkt);
        (void)view.TableID();
        (void)view.IsGood();
        view.VerifyPSIP(false);

        if (!table)
        {
            if (pkt.PayloadStart())
                table = std::make_unique<PSIPTable>(pkt);
            continue;
        }
        bool broken = false;
        if (!table->AddTSPacket(&pkt, broken))
            continue;
        if (!broken)
            Exercise(*table);
        table.reset();
        if (pkt.PayloadStart())
            table = std::make_unique<PSIPTable>(pkt);
    }
    if (table)
        Exercise(*table);
    return 0;
}
