// ivtv VBI packets: header, line mask and line records.
#include "avdatadecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzSetup setup(kDataCodecMpeg2Vbi);
    FuzzPacket p(data, size);
    setup.dec.ProcessVBIDataPacket(setup.stream, p.pkt);
    setup.Forget();
    return 0;
}
