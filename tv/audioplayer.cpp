#include "audioplayer.h"

#include <algorithm>

#include "logging/zorvlogging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

#include "audio/audioconvert.h"
#include "audio/audiooutpututil.h"

#define LOC QString("AudioPlayer: ")

AudioPlayer::AudioPlayer(ZorvPlayer * /*parent*/, bool muted)
    : m_muted(muted)
{
}

void AudioPlayer::SetCapabilities(const Capabilities &caps)
{
    QMutexLocker locker(&m_lock);
    m_caps = caps;
}

bool AudioPlayer::CanDTSHD(void)
{
    QMutexLocker locker(&m_lock);
    return m_caps.hasOutput && m_caps.canDTSHD;
}

bool AudioPlayer::CanDownmix(void)
{
    QMutexLocker locker(&m_lock);
    return m_caps.hasOutput && m_caps.canDownmix;
}

void AudioPlayer::SetEffDsp(int dsprate)
{
    m_log.Record(QString("SetEffDsp(%1)").arg(dsprate));
    QMutexLocker locker(&m_lock);
    if (m_caps.hasOutput)
        m_effDsp = dsprate;
}

void AudioPlayer::SetAudioParams(AudioFormat format, int orig_channels,
                                 int channels, AVCodecID codec,
                                 int samplerate, bool passthru,
                                 int codec_profile)
{
    m_log.Record(QString("SetAudioParams(%1, %2, %3, %4, %5, %6, %7)")
                     .arg(int(format)).arg(orig_channels).arg(channels)
                     .arg(int(codec)).arg(samplerate).arg(int(passthru))
                     .arg(codec_profile));
    QMutexLocker locker(&m_lock);
    // The output works on these formats only.
    bool usable = format == kFormatU8 || format == kFormatS16 ||
                  format == kFormatS24 || format == kFormatS24LSB ||
                  format == kFormatS32 || format == kFormatFLT;
    m_format = usable ? format : kFormatS16;
    m_origChannels = orig_channels;
    m_channels = channels;
    m_codec = codec;
    m_sampleRate = samplerate;
    m_passthru = passthru;
    m_codecProfile = codec_profile;
    m_hasAudioIn = true;
}

QString AudioPlayer::ReinitAudio(void)
{
    QMutexLocker locker(&m_lock);
    if (m_muted || !m_caps.hasOutput)
    {
        // Playing on without sound is what a missing device means.
        m_noAudioOut = true;
        return QString();
    }
    if (m_channels <= 0 || m_sampleRate <= 0)
    {
        LOG(VB_AUDIO, LOG_ERR, LOC + "Disabling Audio");
        m_noAudioOut = true;
        return "Disabling Audio";
    }
    m_noAudioOut = false;
    return QString();
}

int AudioPlayer::DecodeAudio(AVCodecContext *ctx, uint8_t *buffer,
                             int &data_size, const AVPacket *pkt)
{
    const int capacity = data_size;
    data_size = 0;
    if (!ctx || !buffer || !HasAudioOut())
        return 0;

    // Decoded first in the codec's own format, then converted into the
    // buffer: a wider output format needs more room than the decode.
    const AudioFormat out = GetFormat();
    const AudioFormat in = AudioOutputSettings::AVSampleFormatToFormat(
        ctx->sample_fmt, ctx->bits_per_raw_sample);
    if (in == out || in == kFormatNone || out == kFormatNone)
    {
        data_size = capacity;
        return AudioOutputUtil::DecodeAudio(ctx, buffer, data_size, pkt);
    }

    if (m_scratch.size() < static_cast<size_t>(capacity))
        m_scratch.resize(static_cast<size_t>(capacity));
    int decoded = capacity;
    const int ret = AudioOutputUtil::DecodeAudio(ctx, m_scratch.data(), decoded, pkt);
    if (ret < 0 || decoded <= 0)
        return ret;
    const int64_t needed = static_cast<int64_t>(decoded) /
                           AudioOutputSettings::SampleSize(in) *
                           AudioOutputSettings::SampleSize(out);
    if (needed > capacity)
    {
        LOG(VB_AUDIO, LOG_ERR, LOC + QString("DecodeAudio: %1 bytes do not fit "
                                             "in %2").arg(needed).arg(capacity));
        return AVERROR(ENOSPC);
    }
    AudioConvert convert(in, out);
    const int written = convert.Process(buffer, m_scratch.data(), decoded, true);
    if (written < 0)
        return written;
    data_size = written;
    return ret;
}

void AudioPlayer::AddAudioData(char * /*buffer*/, int len,
                               int64_t timecode, int frames)
{
    m_log.Record(QString("AddAudioData(%1, %2, %3)").arg(len).arg(timecode)
                     .arg(frames));
    QMutexLocker locker(&m_lock);
    if (!m_caps.hasOutput || m_noAudioOut)
        return;
    if (m_caps.bufferAlmostFull)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "AddAudioData(): Audio buffer overflow, audio data lost!");
        return;
    }
    m_bytesAdded += len;
}

bool AudioPlayer::HasAudioIn(void) const
{
    QMutexLocker locker(&m_lock);
    return m_hasAudioIn;
}

bool AudioPlayer::HasAudioOut(void) const
{
    QMutexLocker locker(&m_lock);
    return m_caps.hasOutput && !m_noAudioOut;
}

bool AudioPlayer::NeedDecodingBeforePassthrough(void)
{
    QMutexLocker locker(&m_lock);
    return !m_caps.hasOutput || m_caps.needDecodingBeforePassthrough;
}

int64_t AudioPlayer::LengthLastData(void)
{
    QMutexLocker locker(&m_lock);
    return m_caps.hasOutput ? m_caps.lengthLastData : 0;
}

int AudioPlayer::GetMaxChannels(void)
{
    QMutexLocker locker(&m_lock);
    return m_caps.hasOutput ? m_caps.maxChannels : 2;
}

bool AudioPlayer::CanPassthrough(int /*samplerate*/, int /*channels*/,
                                 AVCodecID /*codec*/, int /*profile*/)
{
    QMutexLocker locker(&m_lock);
    return m_caps.hasOutput && m_caps.canPassthrough;
}

AudioFormat AudioPlayer::GetFormat(void) const
{
    QMutexLocker locker(&m_lock);
    return m_caps.hasOutput ? m_caps.format : kFormatNone;
}

bool AudioPlayer::IsBufferAlmostFull(void)
{
    QMutexLocker locker(&m_lock);
    return m_caps.hasOutput && m_caps.bufferAlmostFull;
}

void AudioPlayer::addVisual(ZorvTV::Visual *vis)
{
    QMutexLocker locker(&m_lock);
    if (vis && std::find(m_visuals.begin(), m_visuals.end(), vis) == m_visuals.end())
        m_visuals.push_back(vis);
}

void AudioPlayer::removeVisual(ZorvTV::Visual *vis)
{
    QMutexLocker locker(&m_lock);
    m_visuals.erase(std::remove(m_visuals.begin(), m_visuals.end(), vis),
                    m_visuals.end());
}

bool AudioPlayer::HasVisual(ZorvTV::Visual *vis) const
{
    QMutexLocker locker(&m_lock);
    return std::find(m_visuals.begin(), m_visuals.end(), vis) != m_visuals.end();
}

int64_t AudioPlayer::GetAudioTime(void) const
{
    QMutexLocker locker(&m_lock);
    return m_audioTime;
}

void AudioPlayer::SetAudioTime(int64_t ms)
{
    QMutexLocker locker(&m_lock);
    m_audioTime = ms;
}

int AudioPlayer::GetNumChannels(void) const
{
    QMutexLocker locker(&m_lock);
    return m_channels;
}
