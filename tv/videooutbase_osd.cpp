// The software OSD: drawn into a YUVA image and blended into frames.
#include "videooutbase.h"

#include "osd.h"

bool VideoOutput::DisplayOSD(VideoFrame_ *frame, OSD *osd)
{
    return frame && osd && false;
}
