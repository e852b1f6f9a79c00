// Feeds arbitrary bytes to the H.264 parser in random splits, with resets
// and bare SPS parsing mixed in. The first bytes of the input steer the
// splitting so that the fuzzer can explore it.
#include <cstddef>
#include <cstdint>

#include "mpeg/h264parser.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;

    // Control bytes: a seed for the split sizes and the mode.
    uint32_t seed = data[0] | (uint32_t(data[1]) << 8);
    data += 2;
    size -= 2;

    auto next = [&seed]() {
        seed = seed * 1103515245U + 12345U;
        return (seed >> 16) & 0x7FFF;
    };

    H264Parser parser;
    parser.SetIFramesAreKeyFrames(seed & 1);

    uint64_t offset = 0;
    size_t pos = 0;
    while (pos < size)
    {
        uint32_t action = next();
        size_t chunk = 1 + action % 400;
        if (chunk > size - pos)
            chunk = size - pos;

        if (action % 97 == 0)
        {
            parser.Reset();
        }
        else if (action % 89 == 0)
        {
            bool interlaced = false;
            uint32_t refs = 0;
            parser.ParseSPSInfo(data + pos, uint32_t(chunk), interlaced, refs);
            pos += chunk;
            continue;
        }

        // addBytes stops at each frame start; the caller goes on with the
        // rest, as the recorder does.
        const uint8_t *piece = data + pos;
        uint32_t left = uint32_t(chunk);
        int calls = 0;
        while (left > 0)
        {
            uint32_t used = parser.addBytes(piece, left, offset);
            if (used == 0 || used > left || ++calls > 100000)
                __builtin_trap(); // no progress: would hang the caller
            if (parser.FrameStarted())
            {
                (void)parser.FieldType();
                (void)parser.KeyFrameOffset();
            }
            piece += used;
            left -= used;
        }
        offset += chunk;
        pos += chunk;

        (void)parser.GetAspectRatio();
        (void)parser.CroppedWidth();
        (void)parser.CroppedHeight();
        (void)parser.FrameRate();
        (void)parser.FrameRateRatio().toDouble();
    }
    return 0;
}
