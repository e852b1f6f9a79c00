// Reads arbitrary bytes as an SCTE 35 splice information section (the
// table id is forced) through every accessor, view and dump, both whole
// and cut short to what one transport packet holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mpeg/sctetables.h"
#include "fuzzcommon.h"

static void Exercise(const PSIPTable &section)
{
    SpliceInformationTable sit(section);
    (void)sit.Parse();
    (void)sit.SpliceProtocolVersion();
    (void)sit.EncryptionAlgorithmString();
    (void)sit.PTSAdjustment();
    (void)sit.SpliceCommandLength();
    (void)sit.SpliceCommandTypeString();
    if (sit.SpliceDescriptors())
        (void)sit.SpliceDescriptorsLength();

    const SpliceTimeView time = sit.TimeSignal();
    (void)time.PTSTime();
    (void)time.toString(1, 2);
    (void)time.toStringXML(1, 1, 2);

    const SpliceInsertView insert = sit.SpliceInsert();
    (void)insert.SpliceEventID();
    (void)insert.IsSpliceImmediate();
    (void)insert.UniqueProgramID();
    (void)insert.AvailNum();
    (void)insert.AvailsExpected();
    (void)insert.SpliceTime().PTSTime();
    (void)insert.toString(1, 2);
    (void)insert.toStringXML(1, 1, 2);

    const SpliceScheduleView schedule = sit.SpliceSchedule();
    for (uint32_t i = 0; i <= schedule.SpliceCount(); ++i)
        (void)schedule.SpliceEventID(i);

    (void)sit.toString(5, 9);
    (void)sit.toStringXML(2, 5, 9);
    SpliceInformationTable copy(sit);
    (void)copy.toString();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4200)
        return 0;

    std::vector<uint8_t> raw(4096 + 8, 0xff);
    memcpy(raw.data(), data, std::min(size, raw.size()));
    raw[0] = 0xfc;
    PSIPTable view = PSIPTable::ViewData(raw.data());
    Exercise(PSIPTable(view));

    TSPacket pkt;
    const unsigned char header[4] = { 0x47, 0x41, 0xf0, 0x10 };
    pkt.InitHeader(header);
    std::vector<uint8_t> payload(TSPacket::kPayloadSize, 0xff);
    payload[0] = 0;
    memcpy(payload.data() + 1, raw.data(), std::min<size_t>(size, payload.size() - 1));
    payload[1] = 0xfc;
    pkt.InitPayload(payload.data());
    Exercise(PSIPTable(pkt));
    return 0;
}
