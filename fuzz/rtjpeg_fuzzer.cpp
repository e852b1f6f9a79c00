// Feeds arbitrary RTjpeg frames to the decompressor, a few in a row so
// that size and quality changes between frames are reached, into planes
// of the size each frame states.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzcommon.h"
#include "rtjpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    RTjpeg rt;
    rt.SetPackedTransform((data[0] & 1) != 0);
    ++data;
    --size;
    std::vector<uint8_t> planes;
    // Frames are separated by the three bytes ff fe fd.
    size_t start = 0;
    while (start < size)
    {
        size_t end = start;
        while (end + 3 <= size &&
               !(data[end] == 0xff && data[end + 1] == 0xfe && data[end + 2] == 0xfd))
            ++end;
        if (end + 3 > size)
            end = size;
        const size_t len = end - start;
        if (len >= size_t(RTjpeg::kHeaderSize))
        {
            const int w = data[start + 6] | (data[start + 7] << 8);
            const int h = data[start + 8] | (data[start + 9] << 8);
            // Keep the planes small; larger frames are what the decoder
            // refuses before they get here.
            if (w <= 1024 && h <= 1024)
            {
                planes.assign(size_t(w) * size_t(h) * 3 / 2 + 1, 0);
                uint8_t *p[3] = {planes.data(), planes.data() + w * h,
                                 planes.data() + w * h + w * h / 4};
                rt.Decompress(data + start, len, p);
            }
        }
        start = end + 3;
    }
    return 0;
}
