// Reads arbitrary bytes as a descriptor loop: splits and filters it, finds
// descriptors by tag and by preferred language, names, dumps and normalises
// with them, and builds every typed view at every offset with exactly the
// bytes that remain.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mpeg/dvbdescriptors.h"
#include "mpeg/mpegdescriptors.h"
#include "mpeg/mpegtables.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const uint8_t tag = data[0];
    // An exact copy, so that any read past the loop is caught.
    std::vector<uint8_t> loop(data + 1, data + size);
    const uint8_t *p = loop.data();
    const uint32_t len = uint32_t(loop.size());

    DescriptorList list = MPEGDescriptor::Parse(p, len);
    (void)MPEGDescriptor::ParseAndExclude(p, len, tag);
    (void)MPEGDescriptor::ParseOnlyInclude(p, len, tag);
    (void)MPEGDescriptor::Find(list, tag);
    (void)MPEGDescriptor::FindAll(list, tag);

    for (const unsigned char *d : list)
    {
        MPEGDescriptor desc(d);
        (void)desc.DescriptorTagString();
        (void)desc.toString();
        (void)desc.toStringXML(0);
    }

    LanguagePreferenceMap prefs;
    if (len >= 4)
        prefs[(uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]] = p[3];
    (void)MPEGDescriptor::FindBestMatch(list, DescriptorID::kShortEvent, prefs);
    (void)MPEGDescriptor::FindBestMatches(list, DescriptorID::kExtendedEvent, prefs);
    (void)MPEGDescriptor::FindBestMatch(list, DescriptorID::kShortEvent, prefs);

    for (const char *si : { "dvb", "atsc" })
        (void)StreamID::Normalize(tag, list, si);

    for (uint32_t off = 0; off < len; ++off)
    {
        const int avail = int(len - off);
        // The generic dump reaches the typed dump of each tag.
        MPEGDescriptor any(p + off, avail);
        if (any.IsValid())
            (void)any.toString();

        RegistrationDescriptor reg(p + off, avail);
        (void)reg.FormatIdentifierString();
        ConditionalAccessDescriptor ca(p + off, avail);
        (void)ca.SystemID();
        (void)ca.PID();
        (void)ca.DataSize();
        (void)ca.Data();
        ISO639LanguageDescriptor iso(p + off, avail);
        (void)iso.CanonicalLanguageString();
        (void)iso.AudioType();
        AVCVideoDescriptor avc(p + off, avail);
        (void)avc.ProfileIDC();
        (void)avc.FramePackingSEINotPresent();
        ShortEventDescriptor sed(p + off, avail);
        (void)sed.LanguageString();
        (void)sed.CanonicalLanguageKey();
        ExtendedEventDescriptor eed(p + off, avail);
        (void)eed.LanguageString();
        (void)eed.DescriptorNumber();
        (void)eed.LastNumber();
        (void)eed.CanonicalLanguageKey();
        MPEGDescriptor fixed(p + off, avail, tag, 4);
        (void)fixed.toString();
    }
    return 0;
}
