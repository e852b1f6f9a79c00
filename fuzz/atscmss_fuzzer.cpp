// Reads arbitrary bytes as an ATSC multiple-string structure under a budget
// the first input byte cuts down, in a buffer of exactly that budget: every
// accessor, text, best match and dump; and the Dish Network Huffman decoder
// over the same bytes with both tables.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/atscdescriptors.h"
#include "mpeg/dishhuffman.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const size_t cut = data[0];
    ++data;
    --size;
    const size_t budget = cut < size ? size - cut : 0;
    // An exact copy, so that any read past the budget is caught.
    std::vector<uint8_t> bytes(data, data + budget);

    MultipleStringStructure mss(bytes.data(), uint32_t(bytes.size()));
    const uint32_t strings = mss.StringCount();
    for (uint32_t i = 0; i <= strings; ++i)
    {
        (void)mss.LanguageString(i);
        (void)mss.CanonicalLanguageKey(i);
        const uint32_t segments = mss.SegmentCount(i);
        for (uint32_t j = 0; j <= segments; ++j)
        {
            (void)mss.CompressionType(i, j);
            (void)mss.SegmentMode(i, j);
            (void)mss.SegmentByteCount(i, j);
            (void)mss.CompressionTypeString(i, j);
            (void)mss.SegmentText(i, j);
        }
        (void)mss.StringText(i);
    }
    LanguagePreferenceMap prefs;
    if (budget >= 4)
        prefs[(uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3]] = data[0];
    (void)mss.GetBestMatch(prefs);
    (void)mss.BestMatchIndex(prefs);
    (void)mss.toString();

    for (uint32_t table : {1u, 2u})
        (void)dish_decode_huffman(bytes.data(), uint32_t(bytes.size()), table);
    return 0;
}
