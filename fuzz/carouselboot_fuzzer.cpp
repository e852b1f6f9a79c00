// Interactive-TV boot information in the PMT. An odd first byte makes the
// rest the whole PMT section; an even one makes it the descriptor loop of
// an object-carousel stream in a PMT built around it, so that the walk of
// the data broadcast id descriptors gets most of the inputs.
#include "avdatadecoder.h"

namespace
{
std::vector<uint8_t> WrapInPmt(const uint8_t *desc, size_t len)
{
    len = len > 1000 ? 1000 : len;
    // Header, PCR PID, program info length 0, one stream entry, CRC.
    const size_t sectionLength = 5 + 4 + 5 + len + 4;
    std::vector<uint8_t> s = {0x02, uint8_t(0xb0 | (sectionLength >> 8)),
                              uint8_t(sectionLength & 0xff), 0x00, 0x01, 0xc1, 0x00, 0x00,
                              0xe1, 0x00, 0xf0, 0x00,
                              0x0B, 0xe1, 0x10, uint8_t(0xf0 | (len >> 8)), uint8_t(len & 0xff)};
    s.insert(s.end(), desc, desc + len);
    s.insert(s.end(), {0, 0, 0, 0});
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzSetup setup(kDataCodecDsmccB);
    setup.dec.SetPmt((data[0] & 1) ? std::vector<uint8_t>(data + 1, data + size)
                                   : WrapInPmt(data + 1, size - 1));
    setup.dec.ScanCarouselBootInfo();
    setup.Forget();
    return 0;
}
