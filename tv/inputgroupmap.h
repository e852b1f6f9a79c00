#ifndef INPUTGROUPMAP_H
#define INPUTGROUPMAP_H

// Which input groups each card input belongs to, read from the database in
// one go. An input in no explicit group is in the implicit group of its
// card (card id + 1000), shared with the card's other ungrouped inputs.

#include <map>
#include <vector>

#include "zorvtvexp.h"

class ZTV_PUBLIC InputGroupMap
{
  public:
    InputGroupMap(void) { Build(); }

    // True when both queries ran; the map keeps whatever was read.
    bool Build(void);
    // The first group of the first input's list that the second input is
    // in too, else 0.
    uint GetSharedInputGroup(uint inputid1, uint inputid2) const;

  private:
    std::map<uint, std::vector<uint>> m_inputgroupmap;
};

#endif // INPUTGROUPMAP_H
