#ifndef CHANNELGROUP_H
#define CHANNELGROUP_H

// Channel groups: the name look-up the channel record needs. The setup
// screens' group functions join it here.

#include <QString>

#include "zorvtvexp.h"

class ZTV_PUBLIC ChannelGroup
{
  public:
    // "All Channels" (translated) for -1, empty for 0 and unknown groups.
    static QString GetChannelGroupName(int grpid);

  private:
    ChannelGroup(void) = delete;
};

#endif // CHANNELGROUP_H
