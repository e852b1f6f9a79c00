// ivtv VBI packets: header, line mask and line records.
#include "avdatadecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzPlayer fp;
    DataFuzzDecoder dec(&fp.player, ProgramInfo(), kNoFlags);
    AVStream *st = dec.MakeStream(kDataCodecMpeg2Vbi);
    FuzzPacket p(data, size);
    dec.ProcessVBIDataPacket(st, p.pkt);
    return 0;
}
