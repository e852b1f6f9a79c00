// Reads arbitrary bytes as a splice descriptor loop (first byte 0) through
// the loop operations, every typed splice view and the dumps, or as one
// SCTE MPEG descriptor (first byte the tag forced onto the rest).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/sctedescriptors.h"
#include "fuzzcommon.h"

static void SpliceLoop(const std::vector<uint8_t> &loop)
{
    const uint32_t len = uint32_t(loop.size());
    const DescriptorList all = SpliceDescriptor::Parse(loop.data(), len);
    (void)SpliceDescriptor::ParseAndExclude(loop.data(), len, 1);
    (void)SpliceDescriptor::ParseOnlyInclude(loop.data(), len, 2);
    (void)SpliceDescriptor::Find(all, 0);
    (void)SpliceDescriptor::FindAll(all, 2);
    for (const unsigned char *p : all)
    {
        // Each descriptor gets exactly the bytes left in the loop.
        const int avail = int(loop.data() + loop.size() - p);
        SpliceDescriptor desc(p, avail);
        (void)desc.toString();
        (void)desc.toStringXML(1);
        (void)DTMFDescriptor::IsParsible(p, avail);

        AvailDescriptor avl(p, avail);
        if (avl.IsValid())
            (void)avl.ProviderAvailID();
        DTMFDescriptor dtmf(p, avail);
        if (dtmf.IsValid())
        {
            (void)dtmf.PreRoll();
            (void)dtmf.DTMFString();
            (void)dtmf.toStringXML(0);
        }
        SegmentationDescriptor seg(p, avail);
        if (seg.IsValid())
        {
            (void)seg.SegmentationEventIdString();
            (void)seg.IsSegmentationEventCancel();
            (void)seg.IsProgramSegmentation();
            (void)seg.HasSegmentationDuration();
            (void)seg.ComponentCount();
            (void)seg.SegmentationUPIDType();
            (void)seg.SegmentationUPIDLength();
            (void)seg.SegmentationTypeID();
            (void)seg.SegmentNum();
            (void)seg.SegmentsExpected();
            (void)seg.toStringXML(2);
        }
    }
}

static void MpegDescriptor(std::vector<uint8_t> &desc, uint8_t tag)
{
    if (desc.empty())
        return;
    desc[0] = tag;
    const int len = int(desc.size());
    (void)MPEGDescriptor(desc.data(), len).toString();
    CueIdentifierDescriptor cue(desc.data(), len);
    if (cue.IsValid())
        (void)cue.toStringXML(1);
    RevisionDetectionDescriptor rev(desc.data(), len);
    if (rev.IsValid())
        (void)rev.toString();
    SCTEComponentNameDescriptor names(desc.data(), len);
    if (names.IsValid())
    {
        (void)names.toString();
        for (uint32_t i = 0; i <= names.StringCount(); ++i)
        {
            (void)names.LanguageString(i);
            (void)names.NameLength(i);
            (void)names.Name(i);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // Exact copies, so that any read past the bytes is caught.
    std::vector<uint8_t> rest(data + 1, data + size);
    if (data[0] == 0)
    {
        SpliceLoop(rest);
        return 0;
    }
    for (uint8_t tag : {uint8_t(0x8a), uint8_t(0x93), uint8_t(0x84)})
    {
        std::vector<uint8_t> copy(rest);
        MpegDescriptor(copy, tag);
    }
    return 0;
}
