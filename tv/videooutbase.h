#ifndef VIDEOOUTBASE_H
#define VIDEOOUTBASE_H

#include "zorvtvexp.h"

struct RenderOptionRefs;

// The base of every video renderer.
class ZTV_PUBLIC VideoOutput
{
  public:
    // Adds every renderer class's entries to the display-profile
    // catalogue, with the software deinterlacers they all offer.
    static void CollectRenderOptions(RenderOptionRefs &opts);
};

#endif // VIDEOOUTBASE_H
