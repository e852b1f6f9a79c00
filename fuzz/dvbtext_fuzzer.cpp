// Decodes arbitrary bytes as DVB text and as a short name, with an override
// selector taken from the front of the input (its first byte is the
// override's length, 0 for none).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/dvbdescriptors.h"
#include "mpeg/freesat_huffman.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    size_t overrideLength = std::min<size_t>(data[0] % 8, size - 1);
    // Exact copies, so that any read past either is caught.
    std::vector<uint8_t> override(data + 1, data + 1 + overrideLength);
    std::vector<uint8_t> text(data + 1 + overrideLength, data + size);
    const unsigned len = unsigned(text.size());

    (void)dvb_decode_text(text.data(), len);
    (void)dvb_decode_text(text.data(), len, override.data(), unsigned(override.size()));
    (void)dvb_decode_short_name(text.data(), len);
    (void)freesat_huffman_decode(text.data(), len);
    // Every selector in front of the same bytes.
    if (!text.empty())
    {
        const uint8_t first = text[0];
        for (unsigned sel = 0; sel < 0x21; ++sel)
        {
            text[0] = uint8_t(sel);
            (void)dvb_decode_text(text.data(), len, override.data(),
                                  unsigned(override.size()));
        }
        text[0] = first;
    }
    return 0;
}
