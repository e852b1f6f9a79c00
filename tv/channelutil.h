#ifndef CHANNELUTIL_H
#define CHANNELUTIL_H

// Database helpers for channels and the multiplexes of video sources.

#include <cstdint>

#include "zorvtvexp.h"

class ZTV_PUBLIC ChannelUtil
{
  public:
    // The id of the dtv_multiplex row of the source at exactly that
    // frequency; -1 when there is none or the query fails.
    static int GetMplexID(uint32_t sourceid, uint64_t frequency);
};

#endif // CHANNELUTIL_H
