#ifndef CC708DECODER_H
#define CC708DECODER_H

// Decoder of CEA-708 caption packets. Until the caption subsystem lands
// it parses nothing: it notes each call, and the services it reports as
// seen are what a test scripted.

#include <array>

#include "calllog.h"
#include "zorvtvexp.h"

class CC708Reader;

class ZTV_PUBLIC CC708Decoder
{
  public:
    explicit CC708Decoder(CC708Reader *reader);

    CC708Decoder(const CC708Decoder &) = delete;
    CC708Decoder &operator=(const CC708Decoder &) = delete;

    // Type 3 starts a packet, type 2 continues it.
    void AddBytePair(uint type, uint byte1, uint byte2);
    void EndPacket(void);
    // Services 1 to 63 seen within the last seconds; flag 0 stays clear.
    void ServicesSeen(uint seconds, bool seen[64]) const;

    void ScriptServicesSeen(const std::array<bool, 64> &seen);
    CallLog &Log(void) { return m_log; }

  private:
    CC708Reader         *m_reader {nullptr};
    std::array<bool, 64> m_seen {};
    mutable CallLog      m_log;
};

#endif // CC708DECODER_H
