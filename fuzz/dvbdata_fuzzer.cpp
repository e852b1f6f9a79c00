// DVB teletext and VBI data units.
#include "avdatadecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzPlayer fp;
    DataFuzzDecoder dec(&fp.player, ProgramInfo(), kNoFlags);
    AVStream *st = dec.MakeStream(kDataCodecDvbVbi);
    FuzzPacket p(data, size);
    dec.ProcessDVBDataPacket(st, p.pkt);
    return 0;
}
