#ifndef DVDRINGBUFFER_H
#define DVDRINGBUFFER_H

#include <cstdint>

#include "ringbuffer.h"
#include "zorvtvexp.h"

struct AVSubtitle;

// DVD ring buffer (a device, an image file or a directory holding "VIDEO_TS"). Disc navigation is not part of this
// build yet: the buffer never opens and says so in its last error, so that
// callers that pick it from a name fail cleanly instead of misreading.
class ZTV_PUBLIC DVDRingBuffer : public RingBuffer
{
  public:
    explicit DVDRingBuffer(const QString &lfilename);
    ~DVDRingBuffer() override;

    long long GetReadPosition(void) const override { return 0; }
    bool IsOpen(void) const override { return false; }
    bool OpenFile(const QString &lfilename,
                  uint retry_ms = kDefaultOpenTimeout) override;
    long long Seek(long long pos, int whence, bool has_lock = false) override;

    // What the decoders ask of a disc. With no disc open each answer is
    // that of an empty title: no time, no size, no tracks, no menu.
    double GetFrameRate(void) const { return 0.0; }
    // Whole seconds.
    int GetTotalTimeOfTitle(void) const { return 0; }
    long long GetTotalReadPosition(void) const { return 0; }
    int TitleTimeLeft(void) const { return 0; }
    bool AudioStreamsChanged(void) const { return m_audioStreamsChanged; }
    void AudioStreamsChanged(bool change) { m_audioStreamsChanged = change; }
    int GetAudioTrackNum(uint /*streamId*/) const { return -1; }
    int GetNumAudioChannels(int /*trackNo*/) const { return 0; }
    // 0 or below: the disc forces no aspect.
    float GetAspectOverride(void) const { return 0.0F; }
    int NumMenuButtons(void) const { return 0; }
    void GetMenuSPUPkt(uint8_t *buf, int len, int stream_id,
                       uint32_t startTime);
    bool DecodeSubtitles(AVSubtitle *sub, int *gotSubtitles,
                         const uint8_t *spu_pkt, int buf_size,
                         uint32_t startTime);

  protected:
    int safe_read(void *data, uint sz) override;

  private:
    bool m_audioStreamsChanged {false};
};

#endif // DVDRINGBUFFER_H
