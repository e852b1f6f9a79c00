#ifndef CHANNELGROUP_H
#define CHANNELGROUP_H

// Channel groups: the name look-ups the channel record and the recorder
// controller need, and the membership toggle behind favourites. The setup
// screens' group functions join it here.

#include <QString>

#include "zorvtvexp.h"

class ZTV_PUBLIC ChannelGroup
{
  public:
    // "All Channels" (translated) for -1, empty for 0 and unknown groups.
    static QString GetChannelGroupName(int grpid);
    // -1 for the reserved name "All Channels" (untranslated), 0 for a name
    // without a group.
    static int GetChannelGroupId(const QString &changroupname);
    // Removes the channel from the group when it is in it and delete_chan
    // is set, else adds it. False only when the membership cannot be read.
    static bool ToggleChannel(uint chanid, int changrpid, int delete_chan);

  private:
    ChannelGroup(void) = delete;
};

#endif // CHANNELGROUP_H
