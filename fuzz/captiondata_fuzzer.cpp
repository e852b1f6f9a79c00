// A picture's caption bytes split into blocks and decoded, with the 608
// and 708 services reported seen taken from the first two bytes, so that
// the track refresh runs too. Bit 0 of the first byte marks SCTE bytes.
#include <array>

#include "avdatadecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static FuzzSetup setup(kDataCodecNone);
    DataFuzzDecoder &dec = setup.dec;

    std::array<bool, 4> seen608 {};
    for (int i = 0; i < 4; ++i)
        seen608[size_t(i)] = (data[0] >> (i + 1)) & 1;
    std::array<bool, 64> seen708 {};
    for (int i = 0; i < 8; ++i)
        seen708[size_t(i * 7 + 1)] = (data[1] >> i) & 1;
    dec.m_ccd608->ScriptServicesSeen(seen608);
    dec.m_ccd708->ScriptServicesSeen(seen708);

    // The caption bytes in their own buffer, so that a read past them shows.
    const std::vector<uint8_t> bytes(data + 2, data + size);
    dec.DecodeCaptionBlocks(bytes.data(), bytes.size(), data[0] & 1);
    setup.Forget();
    return 0;
}
