#include "dummydecoder.h"

#include <QThread>

DummyDecoder::DummyDecoder(ZorvPlayer *parent, const ProgramInfo &pginfo)
    : DecoderBase(parent, pginfo)
{
}

int DummyDecoder::OpenFile(RingBuffer * /*rbuffer*/, bool /*novideo*/,
                           char * /*testbuf*/, int /*testbufsize*/)
{
    return 0;
}

bool DummyDecoder::GetFrame(DecodeTypes /*decodetype*/)
{
    QThread::usleep(10000);
    return false;
}

void DummyDecoder::WriteStoredData(RingBuffer * /*rb*/, bool /*storevid*/,
                                   int32_t /*timecodeOffset*/)
{
}

int32_t DummyDecoder::UpdateStoredFrameNum(int32_t /*frame*/)
{
    return 0;
}
