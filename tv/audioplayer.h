#ifndef AUDIOPLAYER_H
#define AUDIOPLAYER_H

// The player's holder of its audio output. Until the player engine opens
// real outputs here, the output is a description: what it can take is set
// by the program (or a test) through SetCapabilities, and the samples
// handed to it are counted, not played.

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <QMutex>
#include <QString>

#include <cstdint>
#include <vector>

#include "audio/audiooutputsettings.h"
#include "calllog.h"
#include "zorvtvexp.h"

class ZorvPlayer;
namespace ZorvTV { class Visual; }
struct AVCodecContext;
struct AVPacket;

class ZTV_PUBLIC AudioPlayer
{
  public:
    // What the output takes. Without an output every answer is the one a
    // missing output gives.
    struct Capabilities
    {
        bool        hasOutput {false};
        bool        canDTSHD {false};
        bool        canDownmix {false};
        bool        canPassthrough {false};
        bool        needDecodingBeforePassthrough {true};
        bool        bufferAlmostFull {false};
        int         maxChannels {2};
        int64_t     lengthLastData {0}; // ms
        AudioFormat format {kFormatS16};
    };

    AudioPlayer(ZorvPlayer *parent, bool muted);
    virtual ~AudioPlayer() = default;

    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

    void SetCapabilities(const Capabilities &caps);

    bool CanDTSHD(void);
    bool CanDownmix(void);
    void SetEffDsp(int dsprate);
    // Stored for the next ReinitAudio; a format the player cannot process
    // becomes signed 16 bit.
    void SetAudioParams(AudioFormat format, int orig_channels, int channels,
                        AVCodecID codec, int samplerate, bool passthru,
                        int codec_profile = -1);
    // Empty on success, else what went wrong.
    QString ReinitAudio(void);
    // Decodes the packet into interleaved samples of the output's format
    // (GetFormat); data_size holds the buffer's capacity on entry and the
    // bytes decoded on return. Bytes of the packet used, negative on
    // error; without an output nothing is decoded. Virtual for the tests.
    virtual int DecodeAudio(AVCodecContext *ctx, uint8_t *buffer,
                            int &data_size, const AVPacket *pkt);
    virtual void AddAudioData(char *buffer, int len, int64_t timecode,
                              int frames);
    bool HasAudioIn(void) const;
    bool HasAudioOut(void) const;
    bool NeedDecodingBeforePassthrough(void);
    int64_t LengthLastData(void);
    int GetMaxChannels(void);
    virtual bool CanPassthrough(int samplerate, int channels, AVCodecID codec,
                                int profile);
    AudioFormat GetFormat(void) const;
    bool IsBufferAlmostFull(void);

    // Visualisers are fed by the output; not owned, and each removes
    // itself before it goes.
    void addVisual(ZorvTV::Visual *vis);
    void removeVisual(ZorvTV::Visual *vis);
    bool HasVisual(ZorvTV::Visual *vis) const;
    // The time of the sound being heard, in ms. Without a playing output
    // it is whatever was last set.
    int64_t GetAudioTime(void) const;
    void SetAudioTime(int64_t ms);
    // Of the audio being played, as last set by SetAudioParams.
    int GetNumChannels(void) const;

    // What the decoders handed over: rates, parameters and audio data.
    CallLog &Log(void) { return m_log; }

  private:
    bool          m_muted {false};
    mutable QMutex m_lock;
    Capabilities  m_caps;
    bool          m_hasAudioIn {false};
    bool          m_noAudioOut {false};
    AudioFormat   m_format {kFormatNone};
    int           m_origChannels {0};
    int           m_channels {0};
    AVCodecID     m_codec {AV_CODEC_ID_NONE};
    int           m_sampleRate {44100};
    bool          m_passthru {false};
    int           m_codecProfile {-1};
    int           m_effDsp {0};
    int64_t       m_bytesAdded {0};
    std::vector<uint8_t> m_scratch; // decoded samples before conversion
    int64_t       m_audioTime {0};
    std::vector<ZorvTV::Visual *> m_visuals;
    CallLog       m_log;
};

#endif // AUDIOPLAYER_H
