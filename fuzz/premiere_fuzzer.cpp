// Premiere content information from arbitrary bytes. The first byte picks
// the kind: even, the rest is a section whose table id is forced to 0xA0,
// read through every accessor and each transmission descriptor of its loop,
// both whole and cut short to what one transport packet holds; odd, the
// rest is one transmission descriptor with as many bytes as given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mpeg/premieredescriptors.h"
#include "mpeg/premieretables.h"
#include "mpeg/tspacket.h"
#include "fuzzcommon.h"

namespace {

void Transmissions(const PremiereContentTransmissionDescriptor &d)
{
    if (!d.IsValid())
        return;
    (void)d.TSID();
    (void)d.OriginalNetworkID();
    (void)d.ServiceID();
    for (uint32_t i = 0; i <= d.TransmissionCount(); ++i)
        (void)d.StartTimeUTC(i);
    (void)d.toString();
    (void)d.toStringXML(1);
}

void Exercise(const PSIPTable &section)
{
    PremiereContentInformationTable cit(section);
    (void)cit.ContentID();
    (void)cit.DurationInSeconds();
    for (const unsigned char *desc :
         MPEGDescriptor::Parse(cit.Descriptors(), cit.DescriptorsLength()))
    {
        Transmissions(PremiereContentTransmissionDescriptor(desc));
    }
    (void)cit.toString();
    (void)cit.toStringXML(1);
    PremiereContentInformationTable copy(cit);
    (void)copy.ContentID();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4200)
        return 0;
    if (data[0] & 1)
    {
        // An exact copy, so reads past the end are seen by the sanitizer.
        std::vector<uint8_t> desc(data + 1, data + size);
        Transmissions(PremiereContentTransmissionDescriptor(desc.data(), int(desc.size())));
        return 0;
    }

    std::vector<uint8_t> raw(4096 + 8, 0xff);
    memcpy(raw.data(), data + 1, std::min(size - 1, raw.size()));
    raw[0] = PremiereContentInformationTable::kTableID;
    PSIPTable view = PSIPTable::ViewData(raw.data());
    Exercise(PSIPTable(view));

    TSPacket pkt;
    const unsigned char header[4] = { 0x47, 0x4b, 0x11, 0x10 };
    pkt.InitHeader(header);
    std::vector<uint8_t> payload(TSPacket::kPayloadSize, 0xff);
    payload[0] = 0;
    memcpy(payload.data() + 1, raw.data(), std::min<size_t>(size - 1, payload.size() - 1));
    pkt.InitPayload(payload.data());
    Exercise(PSIPTable(pkt));
    return 0;
}
