// Reads arbitrary bytes as a descriptor loop and builds every ATSC
// descriptor view at every offset with exactly the bytes that remain: all
// accessors, entries one past their counts, and the dumps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/atscdescriptors.h"
#include "fuzzcommon.h"

static void Exercise(const unsigned char *p, int avail)
{
    AudioStreamDescriptor ac3(p, avail);
    if (ac3.IsValid())
    {
        (void)ac3.SampleRateCodeString();
        (void)ac3.BitRateCodeString();
        (void)ac3.SurroundModeString();
        (void)ac3.ChannelsString();
        (void)ac3.AServiceFlags();
        (void)ac3.MainID();
        (void)ac3.TextLength();
        (void)ac3.IsTextLatin1();
        (void)ac3.toString();
        (void)ac3.toStringXML(1);
    }
    CaptionServiceDescriptor cs(p, avail);
    if (cs.IsValid())
    {
        for (uint32_t i = 0; i <= cs.ServicesCount(); ++i)
        {
            (void)cs.CanonicalLanguageKey(i);
            (void)cs.LanguageString(i);
            (void)cs.IsDigitalCC(i);
            (void)cs.CaptionServiceNumber(i);
            (void)cs.Line21Field(i);
            (void)cs.IsEasyReader(i);
            (void)cs.IsWideAspectRatio(i);
        }
        (void)cs.toString();
    }
    ContentAdvisoryDescriptor ca(p, avail);
    if (ca.IsValid())
    {
        for (uint32_t i = 0; i <= ca.RatingRegionCount(); ++i)
        {
            (void)ca.RatingDescriptionLength(i);
            for (int j = -1; j <= int(ca.RatedDimensions(i)); ++j)
                (void)ca.Offset(i, j);
        }
        (void)ca.toString();
    }
    ExtendedChannelNameDescriptor ecn(p, avail);
    if (ecn.IsValid())
    {
        LanguagePreferenceMap prefs;
        (void)ecn.LongChannelName().GetBestMatch(prefs);
        (void)ecn.LongChannelNameString();
        (void)ecn.toString();
    }
    ComponentNameDescriptor cn(p, avail);
    if (cn.IsValid())
        (void)cn.toString();
    // The generic dump reaches the same views through its table.
    MPEGDescriptor any(p, avail);
    if (any.IsValid())
    {
        (void)any.toString();
        (void)any.toStringXML(0);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // An exact copy, so that any read past the loop is caught.
    std::vector<uint8_t> loop(data, data + size);
    const uint32_t len = uint32_t(loop.size());
    for (uint32_t off = 0; off < len; ++off)
        Exercise(loop.data() + off, int(len - off));
    for (const unsigned char *d : MPEGDescriptor::Parse(loop.data(), len))
        (void)MPEGDescriptor(d).toString();
    return 0;
}
