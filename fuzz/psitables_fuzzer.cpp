// Reads arbitrary bytes as a PAT, CAT or PMT section (the first input byte
// chooses which, the table id is forced) through every query and dump,
// both whole and cut short to what one transport packet holds, and builds
// on top of a received PMT.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mpeg/mpegtables.h"
#include "fuzzcommon.h"

static void ExercisePAT(const PSIPTable &section)
{
    ProgramAssociationTable pat(section);
    uint32_t count = pat.ProgramCount();
    for (uint32_t i = 0; i < count + 2; ++i)
    {
        (void)pat.ProgramNumber(i);
        (void)pat.ProgramPID(i);
    }
    (void)pat.FindPID(1);
    (void)pat.FindProgram(0x100);
    (void)pat.FindAnyPID();
    (void)pat.TransportStreamID();
    (void)pat.toString();
    (void)pat.toStringXML(1);
}

static void ExerciseCAT(const PSIPTable &section)
{
    ConditionalAccessTable cat(section);
    DescriptorList list = MPEGDescriptor::Parse(cat.Descriptors(), cat.DescriptorsLength());
    for (const unsigned char *d : list)
        (void)MPEGDescriptor(d).toString();
    (void)cat.toString();
    (void)cat.toStringXML(1);
}

static void ExercisePMT(const PSIPTable &section)
{
    ProgramMapTable pmt(section);
    (void)pmt.PCRPID();
    (void)pmt.ProgramNumber();
    DescriptorList global = MPEGDescriptor::Parse(pmt.ProgramInfo(), pmt.ProgramInfoLength());
    (void)global;
    const uint32_t count = pmt.StreamCount();
    for (uint32_t i = 0; i < count + 1; ++i)
    {
        (void)pmt.StreamType(i);
        (void)pmt.StreamPID(i);
        (void)pmt.StreamInfoLength(i);
        (void)pmt.StreamInfo(i);
        (void)pmt.StreamTypeString(i);
        for (const char *si : { "dvb", "atsc" })
        {
            (void)pmt.IsVideo(i, si);
            (void)pmt.IsAudio(i, si);
            (void)pmt.StreamDescription(i, si);
        }
        (void)pmt.IsStreamEncrypted(i);
        (void)pmt.GetLanguage(i);
        (void)pmt.GetAudioType(i);
    }
    (void)pmt.IsProgramEncrypted();
    (void)pmt.IsEncrypted("dvb");
    (void)pmt.IsStillPicture("atsc");
    std::vector<uint32_t> pids;
    std::vector<uint32_t> types;
    for (uint32_t sel : { uint32_t(StreamID::kAnyVideo), uint32_t(StreamID::kAnyAudio), 0x06u })
    {
        (void)pmt.FindPIDs(sel, pids, "dvb");
        (void)pmt.FindPIDs(sel, pids, types, "atsc", true);
    }
    (void)pmt.FindPID(0x100);
    (void)pmt.FindUnusedPID(0x100);
    (void)pmt.toString();
    (void)pmt.toStringXML(1);

    // Builders on a received table stay inside its buffer.
    ProgramMapTable copy(pmt);
    copy.RemoveAllStreams();
    const unsigned char desc[6] = { 0x0a, 0x04, 'e', 'n', 'g', 0x00 };
    copy.SetProgramInfo(desc, sizeof(desc));
    copy.AppendStream(0x101, 0x02, desc, sizeof(desc));
    copy.AppendStream(0x102, 0x81);
    copy.Finalize();
    (void)copy.toString();
}

static void Exercise(const PSIPTable &section, int kind)
{
    switch (kind)
    {
        case 0: ExercisePAT(section); break;
        case 1: ExerciseCAT(section); break;
        default: ExercisePMT(section); break;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4200)
        return 0;
    const int kind = data[0] % 3;
    ++data;
    --size;

    // The whole section, from raw bytes with room for every length; the
    // room is stuffing, so the loops end where the input does.
    std::vector<uint8_t> raw(4096 + 8, 0xff);
    memcpy(raw.data(), data, std::min(size, raw.size()));
    raw[0] = uint8_t(kind);
    PSIPTable view = PSIPTable::ViewData(raw.data());
    Exercise(PSIPTable(view), kind);

    // What the first packet of the section holds, and nothing more.
    TSPacket pkt;
    const unsigned char header[4] = { 0x47, 0x40, 0x00, 0x10 };
    pkt.InitHeader(header);
    std::vector<uint8_t> payload(TSPacket::kPayloadSize, 0xff);
    payload[0] = 0;
    memcpy(payload.data() + 1, raw.data(), std::min<size_t>(size, payload.size() - 1));
    payload[1] = uint8_t(kind);
    pkt.InitPayload(payload.data());
    Exercise(PSIPTable(pkt), kind);
    return 0;
}
