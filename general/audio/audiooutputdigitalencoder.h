#ifndef AUDIOOUTPUTDIGITALENCODER_H
#define AUDIOOUTPUTDIGITALENCODER_H

#include "audio/audiooutputsettings.h"
#include "zorvexp.h"

struct AVCodecContext;
class SPDIFEncoder;

// Encodes multichannel PCM to AC-3 and wraps every frame into an IEC 61937
// burst, so that 5.1 reaches an external decoder over a two-channel digital
// link. Input that does not fill a frame waits for the next call.
class ZORV_PUBLIC AudioOutputDigitalEncoder
{
  public:
    AudioOutputDigitalEncoder();
    ~AudioOutputDigitalEncoder();
    AudioOutputDigitalEncoder(const AudioOutputDigitalEncoder &) = delete;
    AudioOutputDigitalEncoder &operator=(const AudioOutputDigitalEncoder &) =
        delete;

    bool Init(int codecId, int bitrate, int samplerate, int channels);
    // Bytes of bursts ready, or a negative error of the codec library.
    int Encode(void *samples, int bytes, AudioFormat format);
    // Bytes copied out, at most maximum.
    int GetFrames(void *destination, int maximum);
    // Drops pending input and bursts.
    void clear();

  private:
    void Dispose();

    AVCodecContext *m_codecCtx {nullptr};
    unsigned char  *m_outBuf {nullptr};
    int             m_outSize {0};
    unsigned char  *m_inBuf {nullptr};
    unsigned char  *m_planar {nullptr};
    int             m_inSize {0};
    int             m_outLen {0};
    int             m_inLen {0};
    int             m_samplesPerFrame {0};
    SPDIFEncoder   *m_spdifEnc {nullptr};
};

#endif // AUDIOOUTPUTDIGITALENCODER_H
