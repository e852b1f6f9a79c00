// DSM-CC object-carousel packets holding any number of sections.
#include "avdatadecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzPlayer fp;
    DataFuzzDecoder dec(&fp.player, ProgramInfo(), kNoFlags);
    AVStream *st = dec.MakeStream(kDataCodecDsmccB);
    FuzzPacket p(data, size);
    dec.ProcessCarouselPacket(st, p.pkt);
    return 0;
}
