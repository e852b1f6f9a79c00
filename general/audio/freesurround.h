#ifndef FREESURROUND_H
#define FREESURROUND_H

#include "zorvexp.h"

class SurroundDecoder;
struct SurroundBuffers;

// The value of the setting "AudioUpmixType".
enum UpmixMode
{
    kUpmixPassive = 0,
    kUpmixSimpleSteering = 1,
    kUpmixLinearSteering = 2,
    // Passive, the surrounds copy the fronts at -3 dB.
    kUpmixPassiveCopy = 3,
};

struct SurroundParams
{
    int   centreWidth {100};   // percent kept left and right, not centre
    int   dimension {0};       // percent the field moves to the back
    float coeffA {0.8165F};    // surround high coefficient
    float coeffB {0.5774F};    // surround low coefficient
    int   phaseMode {0};
    int   steering {1};        // 1 linear, 0 simple
    int   frontSeparation {100};
    int   rearSeparation {100};
};

// Turns mono, stereo, 5.0 and 6.1 float frames into 5.1 (7.1 from 6.1)
// in front of the output's ring buffer. Mono and stereo in the steering
// modes go through the frequency-domain decoder a half block at a time;
// everything else is a passive matrix applied frame by frame. The caller
// serialises every call.
class ZORV_PUBLIC FreeSurround
{
  public:
    FreeSurround(unsigned sampleRate, bool movieMode, UpmixMode mode);
    ~FreeSurround();
    FreeSurround(const FreeSurround &) = delete;
    FreeSurround &operator=(const FreeSurround &) = delete;

    // Takes up to count interleaved frames of 1, 2, 5 or 7 channels and
    // returns how many it took; the caller reads the output and offers the
    // rest again.
    unsigned putFrames(const float *frames, unsigned count, unsigned channels);
    // Writes up to maxFrames interleaved frames of 6 (or 8) channels.
    unsigned receiveFrames(float *output, unsigned maxFrames);
    unsigned readyFrames() const { return m_outCount; }
    // Frames still collecting towards the next decoded block.
    unsigned inputFrames() const { return m_inCount; }
    // Frames taken in but not yet handed back, the decoder's hop included.
    unsigned latencyFrames() const;
    void flush();

  private:
    void openDecoder();
    void closeDecoder();
    void processBlock();
    void applyParams();

    SurroundParams   m_params;
    unsigned         m_sampleRate {0};
    SurroundBuffers *m_buffers {nullptr};
    SurroundDecoder *m_decoder {nullptr};
    unsigned         m_inCount {0};
    unsigned         m_outCount {0};
    bool             m_processed {true};
    unsigned         m_processedSize {0};
    UpmixMode        m_upmixMode {kUpmixPassive};
    int              m_channels {0};
};

#endif // FREESURROUND_H
