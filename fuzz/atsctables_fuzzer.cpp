// Reads arbitrary bytes as an ATSC MGT, TVCT, CVCT, EIT, ETT or STT section
// (the first input byte chooses which, the table id is forced) through every
// query and dump, both as an exact copy of the input and as what the first
// transport packet of the section holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mpeg/atsctables.h"
#include "fuzzcommon.h"

static void Descriptors(const unsigned char *p, uint32_t len)
{
    for (const unsigned char *d : MPEGDescriptor::Parse(p, len))
        (void)MPEGDescriptor(d).toString();
}

static void ExerciseMGT(const PSIPTable &section)
{
    MasterGuideTable mgt(section);
    for (uint32_t i = 0; i <= mgt.TableCount(); ++i)
    {
        (void)mgt.TableType(i);
        (void)mgt.TablePID(i);
        (void)mgt.TableVersion(i);
        (void)mgt.TableDescriptorsBytes(i);
        (void)mgt.TableClassString(i);
        Descriptors(mgt.TableDescriptors(i), mgt.TableDescriptorsLength(i));
    }
    Descriptors(mgt.GlobalDescriptors(), mgt.GlobalDescriptorsLength());
    (void)mgt.toString();
    (void)mgt.toStringXML(1);
    MasterGuideTable copy(mgt);
    (void)copy.TableCount();
}

static void ExerciseVCT(const VirtualChannelTable &vct)
{
    for (uint32_t i = 0; i <= vct.ChannelCount(); ++i)
    {
        (void)vct.ShortChannelName(i);
        (void)vct.MajorChannel(i);
        (void)vct.MinorChannel(i);
        (void)vct.ModulationModeString(i);
        (void)vct.ServiceTypeString(i);
        (void)vct.ChannelTransportStreamID(i);
        (void)vct.ProgramNumber(i);
        (void)vct.ETMlocation(i);
        (void)vct.IsAccessControlled(i);
        (void)vct.IsHidden(i);
        (void)vct.IsHiddenInGuide(i);
        (void)vct.SourceID(i);
        (void)vct.GetExtendedChannelName(i);
        Descriptors(vct.Descriptors(i), vct.DescriptorsLength(i));
    }
    Descriptors(vct.GlobalDescriptors(), vct.GlobalDescriptorsLength());
    (void)vct.Find(0, 1);
    (void)vct.Find(2, 1);
    (void)vct.toString();
    (void)vct.toStringXML(1);
}

static void ExerciseEIT(const PSIPTable &section)
{
    EventInformationTable eit(section);
    for (uint32_t i = 0; i <= eit.EventCount(); ++i)
    {
        (void)eit.EventID(i);
        (void)eit.StartTimeGPS(i);
        (void)eit.ETMLocation(i);
        (void)eit.LengthInSeconds(i);
        LanguagePreferenceMap prefs;
        (void)eit.title(i).GetBestMatch(prefs);
        Descriptors(eit.Descriptors(i), eit.DescriptorsLength(i));
    }
    (void)eit.toString();
    (void)eit.toStringXML(1);
    EventInformationTable copy(eit);
    (void)copy.EventCount();
}

static void Exercise(const PSIPTable &section, int kind)
{
    switch (kind)
    {
        case 0: ExerciseMGT(section); break;
        case 1:
        {
            TerrestrialVirtualChannelTable tvct(section);
            ExerciseVCT(tvct);
            break;
        }
        case 2:
        {
            CableVirtualChannelTable cvct(section);
            ExerciseVCT(cvct);
            for (uint32_t i = 0; i <= cvct.ChannelCount(); ++i)
            {
                (void)cvct.SCTEOnePartChannel(i);
                (void)cvct.IsPathSelect(i);
                (void)cvct.IsOutOfBand(i);
            }
            break;
        }
        case 3: ExerciseEIT(section); break;
        case 4:
        {
            ExtendedTextTable ett(section);
            (void)ett.SourceID();
            (void)ett.EventID();
            (void)ett.IsEventETM();
            LanguagePreferenceMap prefs;
            (void)ett.ExtendedTextMessage().GetBestMatch(prefs);
            (void)ett.toString();
            (void)ett.toStringXML(1);
            break;
        }
        default:
        {
            SystemTimeTable stt(section);
            (void)stt.UTCUnix();
            (void)stt.SystemTimeGPS();
            (void)stt.InDaylightSavingsTime();
            (void)stt.toString();
            (void)stt.toStringXML(1);
            break;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint8_t kTableIDs[6] = { 0xc7, 0xc8, 0xc9, 0xcb, 0xcc, 0xcd };
    if (size < 4 || size > 4200)
        return 0;
    const int kind = data[0] % 6;
    ++data;
    --size;

    // An exact copy of the input; the section length field is cut to the
    // bytes there are, so that any read past the section is caught.
    std::vector<uint8_t> raw(data, data + size);
    raw[0] = kTableIDs[kind];
    const uint32_t most = uint32_t(size) - 3;
    if ((uint32_t((raw[1] & 0x0f) << 8) | raw[2]) > most)
    {
        raw[1] = uint8_t((raw[1] & 0xf0) | ((most >> 8) & 0x0f));
        raw[2] = uint8_t(most & 0xff);
    }
    PSIPTable view = PSIPTable::ViewData(raw.data());
    Exercise(view, kind);

    // What the first packet of the section holds, and nothing more.
    TSPacket pkt;
    const unsigned char header[4] = { 0x47, 0x5f, 0xfb, 0x10 };
    pkt.InitHeader(header);
    std::vector<uint8_t> payload(TSPacket::kPayloadSize, 0xff);
    payload[0] = 0;
    memcpy(payload.data() + 1, data, std::min<size_t>(size, payload.size() - 1));
    payload[1] = kTableIDs[kind];
    pkt.InitPayload(payload.data());
    Exercise(PSIPTable(pkt), kind);
    return 0;
}
