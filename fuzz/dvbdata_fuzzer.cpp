// DVB teletext and VBI data units.
#include "avdatadecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzSetup setup(kDataCodecDvbVbi);
    FuzzPacket p(data, size);
    setup.dec.ProcessDVBDataPacket(setup.stream, p.pkt);
    setup.Forget();
    return 0;
}
