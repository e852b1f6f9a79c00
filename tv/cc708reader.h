#ifndef CC708READER_H
#define CC708READER_H

// The player's reader of CEA-708 caption services. Until the caption
// subsystem lands it reads nothing, so it never adds a service track.

#include "calllog.h"
#include "zorvtvexp.h"

class ZorvPlayer;

class ZTV_PUBLIC CC708Reader
{
  public:
    explicit CC708Reader(ZorvPlayer *parent);

    CC708Reader(const CC708Reader &) = delete;
    CC708Reader &operator=(const CC708Reader &) = delete;

    CallLog &Log(void) { return m_log; }

  private:
    CallLog m_log;
};

#endif // CC708READER_H
