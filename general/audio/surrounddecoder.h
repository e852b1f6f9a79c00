#ifndef SURROUNDDECODER_H
#define SURROUNDDECODER_H

#include <complex>
#include <vector>

#include "zorvexp.h"

struct fftwf_plan_s;

// Spreads a stereo signal over six channels (front left, centre, front
// right, surround left, surround right, LFE) by placing every frequency bin
// in the sound field from the level and phase difference of its two input
// channels. Works on blocks of N frames with a hop of N / 2; the caller
// fills the current input half and calls decode() once per hop, and reads
// the finished half one hop later.
class ZORV_PUBLIC SurroundDecoder
{
  public:
    enum Channel
    {
        kFrontLeft = 0,
        kCentre,
        kFrontRight,
        kSurroundLeft,
        kSurroundRight,
        kLFE,
        kChannels
    };

    explicit SurroundDecoder(unsigned blockSize);
    ~SurroundDecoder();
    SurroundDecoder(const SurroundDecoder &) = delete;
    SurroundDecoder &operator=(const SurroundDecoder &) = delete;

    // Decodes the half block just written through inputBuffers().
    void decode(float centreWidth, float dimension, float adaptionRate);
    // Silence in and out; the filters and the position stay.
    void flush();

    // Left and right write pointers into the half that takes the next
    // input; valid until the next decode().
    float **inputBuffers() { return m_inputPtrs; }
    // Read pointers of the six channels into the finished output half.
    float **outputBuffers() { return m_outputPtrs; }

    void setSurroundCoefficients(float high, float low);
    // 0 none, 1 right surround inverted, 2 left surround inverted,
    // 3 left surround -90 degrees and right +90 degrees.
    void setPhaseMode(unsigned mode);
    void setSteeringMode(bool linear) { m_linearSteering = linear; }
    void setSeparation(float front, float rear);
    // Places the LFE cut-off at 30 Hz for this rate.
    void setSampleRate(unsigned rate);

    unsigned blockSize() const { return m_n; }
    // The per-bin gains of the latest block (channel in Channel order).
    const float *filter(int channel) const { return m_filter[channel].data(); }

    // Target gains of the five steered channels for one bin with these
    // magnitudes and phases, under the current settings.
    void binGains(float ampL, float ampR, float phaseL, float phaseR,
                  float centreWidth, float dimension, float gains[5]) const;

    // The fitted position of a source from its level difference (-1 left
    // to +1 right) and absolute phase difference (0 to pi): front-back and
    // left-right.
    static double steeringY(double ampDiff, double phaseDiff);
    static double steeringX(double x, double y);

  private:
    void blockDecode(const float *oldL, const float *oldR, const float *newL,
                     const float *newR, float centreWidth, float dimension,
                     float adaptionRate);
    void applyFilter(const std::complex<float> *signal, const float *flt,
                     float *out);
    void updatePointers();

    unsigned m_n;
    unsigned m_h;

    // FFTW-allocated: time buffers, result and spectra.
    float *m_timeL {nullptr};
    float *m_timeR {nullptr};
    float *m_result {nullptr};
    std::complex<float> *m_specL {nullptr};
    std::complex<float> *m_specR {nullptr};
    std::complex<float> *m_filtered {nullptr};
    fftwf_plan_s *m_forwardL {nullptr};
    fftwf_plan_s *m_forwardR {nullptr};
    fftwf_plan_s *m_inverse {nullptr};

    // References in order: front left, front right, average, surround
    // left, surround right, true average.
    std::vector<std::complex<float>> m_ref[6];
    std::vector<float> m_window;
    std::vector<float> m_filter[kChannels];
    std::vector<float> m_inL;
    std::vector<float> m_inR;
    std::vector<float> m_out[kChannels];

    float *m_inputPtrs[2] {};
    float *m_outputPtrs[kChannels] {};

    float m_surroundHigh {0.0F};
    float m_surroundLow {0.0F};
    float m_surroundBalance {0.0F};
    float m_surroundLevel {0.0F};
    float m_phaseOffsetL {0.0F};
    float m_phaseOffsetR {0.0F};
    float m_frontSeparation {1.0F};
    float m_rearSeparation {1.0F};
    bool m_linearSteering {true};
    unsigned m_currentHalf {0};
};

#endif // SURROUNDDECODER_H
