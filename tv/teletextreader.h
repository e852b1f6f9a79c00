#ifndef TELETEXTREADER_H
#define TELETEXTREADER_H

// The player's teletext page store. Until the teletext subsystem lands it
// keeps no pages.

#include "calllog.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC TeletextReader
{
  public:
    TeletextReader(void) = default;

    TeletextReader(const TeletextReader &) = delete;
    TeletextReader &operator=(const TeletextReader &) = delete;

    CallLog &Log(void) { return m_log; }

  private:
    CallLog m_log;
};

#endif // TELETEXTREADER_H
