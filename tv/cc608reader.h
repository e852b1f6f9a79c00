#ifndef CC608READER_H
#define CC608READER_H

// The player's reader of EIA-608 caption text. Until the caption
// subsystem lands it only notes what it is handed.

#include <cstdint>

#include "calllog.h"
#include "zorvtvexp.h"

class ZorvPlayer;

class ZTV_PUBLIC CC608Reader
{
  public:
    explicit CC608Reader(ZorvPlayer *parent);

    CC608Reader(const CC608Reader &) = delete;
    CC608Reader &operator=(const CC608Reader &) = delete;

    void AddTextData(unsigned char *buf, int len, int64_t timecode, char type);

    CallLog &Log(void) { return m_log; }

  private:
    CallLog m_log;
};

#endif // CC608READER_H
