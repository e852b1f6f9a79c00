#ifndef ZORVTV_VISUAL_H
#define ZORVTV_VISUAL_H

#include <cstdint>

#include <QMutex>

#include "zorvexp.h"

namespace ZorvTV
{
// Something that shows the audio an output plays: the output hands it
// every buffer it accepts, holding the visual's own lock for the call.
class ZORV_PUBLIC Visual
{
  public:
    Visual() = default;
    virtual ~Visual();
    Visual(const Visual &) = delete;
    Visual &operator=(const Visual &) = delete;

    // One buffer of interleaved samples; timecode in milliseconds.
    virtual void add(const void *buffer, unsigned long b_len,
                     int64_t timecode, int source_channels,
                     int bits_per_sample) = 0;
    // The output reconfigured or dropped its audio: new samples follow.
    virtual void prepare() = 0;

    QMutex *mutex() { return &m_mutex; }

  private:
    QMutex m_mutex;
};
} // namespace ZorvTV

#endif // ZORVTV_VISUAL_H
