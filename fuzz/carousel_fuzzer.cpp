// DSM-CC object-carousel packets holding any number of sections.
#include "avdatadecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzSetup setup(kDataCodecDsmccB);
    FuzzPacket p(data, size);
    setup.dec.ProcessCarouselPacket(setup.stream, p.pkt);
    setup.Forget();
    return 0;
}
