#ifndef DUMMYDECODER_H
#define DUMMYDECODER_H

// The decoder of an input that delivers no stream: it opens without
// reading and produces nothing.

#include "decoderbase.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC DummyDecoder : public DecoderBase
{
  public:
    DummyDecoder(ZorvPlayer *parent, const ProgramInfo &pginfo);
    ~DummyDecoder() override = default;

    int OpenFile(RingBuffer *rbuffer, bool novideo, char *testbuf,
                 int testbufsize) override;
    // Waits a little so that a player looping on it does not spin.
    bool GetFrame(DecodeTypes decodetype) override;
    bool LastFrameIsKey(void) override { return true; }
    void WriteStoredData(RingBuffer *rb, bool storevid,
                         int32_t timecodeOffset) override;
    int32_t UpdateStoredFrameNum(int32_t frame) override;
    QString GetDecoderName(void) override { return "dummy"; }
    ZorvCodecID GetVideoCodecID(void) const override { return kCodec_NONE; }
    // No map is ever loaded.
    bool SyncPositionMap(void) override { return false; }
};

#endif // DUMMYDECODER_H
