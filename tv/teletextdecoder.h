#ifndef TELETEXTDECODER_H
#define TELETEXTDECODER_H

// Decoder of teletext packets into the player's teletext reader. Until
// the teletext subsystem lands it notes each packet and its mode only.

#include "calllog.h"
#include "zorvtvexp.h"

class TeletextReader;

class ZTV_PUBLIC TeletextDecoder
{
  public:
    explicit TeletextDecoder(TeletextReader *reader);
    // Leaves the reader alone: it is the player's.
    virtual ~TeletextDecoder();

    TeletextDecoder(const TeletextDecoder &) = delete;
    TeletextDecoder &operator=(const TeletextDecoder &) = delete;

    // mode: 0 VBI line, 1 DVB teletext, 2 DVB subtitle teletext.
    void Decode(const unsigned char *buf, int mode);
    // The mode of the last packet, -1 before any.
    int GetDecoderType(void) const { return m_decoderType; }

    CallLog &Log(void) { return m_log; }

  private:
    TeletextReader *m_reader {nullptr};
    int             m_decoderType {-1};
    CallLog         m_log;
};

#endif // TELETEXTDECODER_H
