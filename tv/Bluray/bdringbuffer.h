#ifndef BDRINGBUFFER_H
#define BDRINGBUFFER_H

#include <cstdint>

#include "ringbuffer.h"
#include "zorvtvexp.h"

// Blu-ray ring buffer (a device, an image file or a directory holding "BDMV"). Disc navigation is not part of this
// build yet: the buffer never opens and says so in its last error, so that
// callers that pick it from a name fail cleanly instead of misreading.
class ZTV_PUBLIC BDRingBuffer : public RingBuffer
{
  public:
    explicit BDRingBuffer(const QString &lfilename);
    ~BDRingBuffer() override;

    long long GetReadPosition(void) const override { return 0; }
    bool IsOpen(void) const override { return false; }
    bool OpenFile(const QString &lfilename,
                  uint retry_ms = kDefaultOpenTimeout) override;
    long long Seek(long long pos, int whence, bool has_lock = false) override;

    // What the decoders ask of a disc. With no disc open each answer is
    // that of an empty title.
    double GetFrameRate(void) const { return 0.0; }
    // Whole seconds.
    uint64_t GetTotalTimeOfTitle(void) const { return 0; }
    uint64_t GetTotalReadPosition(void) const { return 0; }

  protected:
    int safe_read(void *data, uint sz) override;
};

#endif // BDRINGBUFFER_H
