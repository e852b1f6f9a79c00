#ifndef PLAYGROUP_H
#define PLAYGROUP_H

#include <QString>

#include "zorvtvexp.h"

class ProgramInfo;

// Named sets of playback settings that recordings are filed under.
class ZTV_PUBLIC PlayGroup
{
  public:
    // The group a new rule for the program starts in: the first group
    // named after the program's title or category, or whose title pattern
    // matches the title; "Default" when none does.
    static QString GetInitialName(const ProgramInfo *pi);
};

#endif // PLAYGROUP_H
