#include "interactivetv.h"

InteractiveTV::InteractiveTV(ZorvPlayer * /*parent*/)
{
}

void InteractiveTV::GetInitialStreams(int &audioTag, int &videoTag)
{
    m_log.Record("GetInitialStreams");
    audioTag = m_audioTag;
    videoTag = m_videoTag;
}

bool InteractiveTV::ImageHasChanged(void)
{
    m_log.Record("ImageHasChanged");
    return m_imageChanged;
}

void InteractiveTV::ProcessCarouselSection(const unsigned char * /*data*/,
                                           int length, int componentTag,
                                           unsigned carouselId,
                                           int dataBroadcastId)
{
    m_log.Record(QString("ProcessCarouselSection(%1, %2, %3, %4)")
                     .arg(length).arg(componentTag).arg(carouselId)
                     .arg(dataBroadcastId));
}

void InteractiveTV::SetNetBootInfo(const unsigned char * /*data*/,
                                   unsigned length)
{
    m_log.Record(QString("SetNetBootInfo(%1)").arg(length));
}

void InteractiveTV::ScriptInitialStreams(int audioTag, int videoTag)
{
    m_audioTag = audioTag;
    m_videoTag = videoTag;
}
