// Decodes arbitrary bytes as Freesat text (first byte 0; the rest from its
// 0x1F byte on, table number included) or as an A/65 Huffman segment of
// compression type 1 or 2 (first byte 1 or 2, else its low bit picks).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/atsc_huffman.h"
#include "mpeg/dvbdescriptors.h"
#include "mpeg/freesat_huffman.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // Exact copies, so that any read past the text is caught.
    std::vector<uint8_t> text(data + 1, data + size);
    const unsigned len = unsigned(text.size());
    if (data[0] == 0)
    {
        (void)freesat_huffman_decode(text.data(), len);
        if (len >= 2)
        {
            // Both tables over the same bits, and through the DVB decoder.
            text[0] = 0x1f;
            for (uint8_t table : {uint8_t(1), uint8_t(2)})
            {
                text[1] = table;
                const QString s = freesat_huffman_decode(text.data(), len);
                (void)dvb_decode_text(text.data(), len);
                if (s.size() > int(8 * (len + 4) + 3))
                    __builtin_trap(); // output must stay bounded by input
            }
        }
        return 0;
    }
    const uint32_t table = (data[0] == 1 || data[0] == 2) ? data[0] : 1 + (data[0] & 1);
    (void)atsc_decode_huffman(text.data(), len, table);
    (void)atsc_decode_huffman(text.data(), len, 3 - table);
    return 0;
}
