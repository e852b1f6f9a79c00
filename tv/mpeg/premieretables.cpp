#include "mpeg/premieretables.h"

#include <algorithm>

namespace {

constexpr uint32_t kDescriptorsOffset = 17;

// Digits above 9 are not refused; they simply enter the sum.
uint32_t bcdValue(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0xf);
}

} // namespace

uint32_t PremiereContentInformationTable::DurationInSeconds(void) const
{
    const ByteReader r = SectionReader();
    return bcdValue(r.U8(12)) * 3600 + bcdValue(r.U8(13)) * 60 +
           bcdValue(r.U8(14));
}

uint32_t PremiereContentInformationTable::DescriptorsLength(void) const
{
    const uint32_t announced = SectionReader().U16(15) & 0x0fff;
    const uint32_t end = BodyEnd();
    if (end <= kDescriptorsOffset)
        return 0;
    return std::min(announced, end - kDescriptorsOffset);
}

const unsigned char *PremiereContentInformationTable::Descriptors(void) const
{
    return SectionReader().Ptr(kDescriptorsOffset, DescriptorsLength());
}
