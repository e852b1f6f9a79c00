#include "filewriterbase.h"

#include "logging/zorvlogging.h"

#define LOC QString("FWB(%1): ").arg(m_filename)

int FileWriterBase::WriteVideoFrame(VideoFrame_ * /*frame*/)
{
    LOG(VB_RECORD, LOG_ERR, LOC + "WriteVideoFrame(): Shouldn't be here!");
    return 1;
}

int FileWriterBase::WriteAudioFrame(unsigned char * /*buf*/, int /*fnum*/,
                                    long long & /*timecode*/)
{
    LOG(VB_RECORD, LOG_ERR, LOC + "WriteAudioFrame(): Shouldn't be here!");
    return 1;
}
