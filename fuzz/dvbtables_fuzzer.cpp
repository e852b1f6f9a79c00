// Reads arbitrary bytes as a NIT, SDT, BAT, DVB EIT or TDT section (the
// table id is forced to one each table accepts, chosen by the input's first
// byte) through every accessor and dump, both whole and cut short to what
// one transport packet holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mpeg/dvbdescriptors.h"
#include "mpeg/dvbtables.h"
#include "fuzzcommon.h"

static void Descriptors(const unsigned char *data, uint32_t len)
{
    for (const unsigned char *d : MPEGDescriptor::Parse(data, len))
        (void)MPEGDescriptor(d, 300).toString();
}

template <class Table>
static void Transports(const Table &t)
{
    (void)t.TransportStreamDataLength();
    for (uint32_t i = 0; i < t.TransportStreamCount() + 1; ++i)
    {
        (void)t.TSID(i);
        (void)t.OriginalNetworkID(i);
        Descriptors(t.TransportDescriptors(i), t.TransportDescriptorsLength(i));
    }
    (void)t.toString();
    (void)t.toStringXML(1);
}

static void Exercise(const PSIPTable &section, uint32_t id)
{
    switch (id)
    {
        case 0x40: case 0x41:
        {
            NetworkInformationTable nit(section);
            Descriptors(nit.NetworkDescriptors(), nit.NetworkDescriptorsLength());
            (void)nit.NetworkName();
            (void)nit.NetworkName();
            Transports(nit);
            NetworkInformationTable copy(nit);
            (void)copy.TransportStreamCount();
            break;
        }
        case 0x4a:
        {
            BouquetAssociationTable bat(section);
            Descriptors(bat.BouquetDescriptors(), bat.BouquetDescriptorsLength());
            Transports(bat);
            break;
        }
        case 0x42: case 0x46:
        {
            ServiceDescriptionTable sdt(section);
            (void)sdt.OriginalNetworkID();
            for (uint32_t i = 0; i < sdt.ServiceCount() + 1; ++i)
            {
                (void)sdt.ServiceID(i);
                (void)sdt.HasEITSchedule(i);
                (void)sdt.RunningStatus(i);
                Descriptors(sdt.ServiceDescriptors(i), sdt.ServiceDescriptorsLength(i));
                std::unique_ptr<ServiceDescriptor> sd(sdt.GetServiceDescriptor(i));
                if (sd && sd->IsValid())
                    (void)sd->ServiceName();
            }
            (void)sdt.toString();
            ServiceDescriptionTable copy(sdt);
            (void)copy.Mutate();
            (void)copy.toString();
            break;
        }
        case 0x70:
        {
            TimeDateTable tdt(section);
            (void)tdt.UTC();
            (void)tdt.UTCUnix();
            (void)tdt.toString();
            break;
        }
        default:
        {
            DVBEventInformationTable eit(section);
            (void)eit.SegmentLastSectionNumber();
            (void)eit.LastTableID();
            for (uint32_t i = 0; i < eit.EventCount() + 1; ++i)
            {
                (void)eit.EventID(i);
                (void)eit.StartTimeUTC(i);
                (void)eit.EndTimeUnixUTC(i);
                (void)eit.StartTimeKey(i);
                (void)eit.IsScrambled(i);
                Descriptors(eit.Descriptors(i), eit.DescriptorsLength(i));
            }
            (void)eit.toString();
            break;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint8_t kIds[] = { 0x40, 0x41, 0x42, 0x46, 0x4a, 0x4e, 0x5f,
                                    0x6f, 0x80, 0xfe, 0x70 };
    if (size < 2 || size > 4200)
        return 0;
    // Seeds are whole sections: their own id is kept when a table takes it.
    uint8_t id = data[0];
    if (std::find(std::begin(kIds), std::end(kIds), id) == std::end(kIds))
        id = kIds[data[1] % sizeof(kIds)];

    std::vector<uint8_t> raw(4096 + 8, 0xff);
    memcpy(raw.data(), data, std::min(size, raw.size()));
    raw[0] = id;
    PSIPTable view = PSIPTable::ViewData(raw.data());
    Exercise(PSIPTable(view), id);

    // What the first packet of the section holds, and nothing more.
    TSPacket pkt;
    const unsigned char header[4] = { 0x47, 0x40, 0x10, 0x10 };
    pkt.InitHeader(header);
    std::vector<uint8_t> payload(TSPacket::kPayloadSize, 0xff);
    payload[0] = 0;
    memcpy(payload.data() + 1, raw.data(), std::min<size_t>(size, payload.size() - 1));
    pkt.InitPayload(payload.data());
    Exercise(PSIPTable(pkt), id);
    return 0;
}
