// Reads arbitrary bytes as each Dish Network descriptor (the tag forced onto
// the bytes after the first), decoding the compressed texts with both code
// tables; the first byte picks the table the accessors are asked for first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/dishdescriptors.h"
#include "fuzzcommon.h"

static void Exercise(std::vector<uint8_t> &desc, uint32_t table)
{
    const int len = int(desc.size());
    desc[0] = 0x91;
    DishEventNameDescriptor name(desc.data(), len);
    if (name.IsValid())
        (void)name.Name(table);

    desc[0] = 0x92;
    DishEventDescriptionDescriptor description(desc.data(), len);
    if (description.IsValid())
        (void)description.Description(table);

    desc[0] = 0x94;
    DishEventPropertiesDescriptor props(desc.data(), len);
    if (props.IsValid())
    {
        (void)props.SubtitleProperties(table);
        (void)props.AudioProperties(table);
    }

    desc[0] = 0x89;
    DishEventMPAADescriptor mpaa(desc.data(), len);
    if (mpaa.IsValid())
    {
        (void)mpaa.stars();
        (void)mpaa.rating();
        (void)mpaa.advisory();
    }

    desc[0] = 0x95;
    DishEventVCHIPDescriptor vchip(desc.data(), len);
    if (vchip.IsValid())
    {
        (void)vchip.rating();
        (void)vchip.advisory();
    }

    desc[0] = 0x96;
    DishEventTagsDescriptor tags(desc.data(), len);
    if (tags.IsValid())
    {
        (void)tags.seriesid();
        (void)tags.programid();
        (void)tags.originalairdate();
    }

    desc[0] = 0x54;
    DishContentDescriptor content(desc.data(), len);
    if (content.IsValid())
    {
        (void)content.GetTheme();
        (void)content.GetCategory();
        (void)content.toString();
    }
    (void)MPEGDescriptor(desc.data(), len).toString();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 1024)
        return 0;
    const uint32_t first = (data[0] & 1) ? 2 : 1;
    // An exact copy, so that any read past the descriptor is caught.
    std::vector<uint8_t> desc(data + 1, data + size);
    Exercise(desc, first);
    Exercise(desc, 3 - first);
    return 0;
}
