#ifndef VIDEOOUTBASE_H
#define VIDEOOUTBASE_H

#include "videoframe.h"
#include "zorvtvexp.h"

struct RenderOptionRefs;

// The base of every video renderer.
class ZTV_PUBLIC VideoOutput
{
  public:
    // Adds every renderer class's entries to the display-profile
    // catalogue, with the software deinterlacers they all offer.
    static void CollectRenderOptions(RenderOptionRefs &opts);

    // Copies picture, frame number and display timecode from one frame to
    // another whose size or layout may differ (the pause frame of a
    // smaller stream, for one); the timecode and the picture flags stay.
    static void CopyFrame(VideoFrame_ *to, const VideoFrame_ *from);
};

#endif // VIDEOOUTBASE_H
