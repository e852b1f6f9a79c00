#include "audio/audiodevicesink_p.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include "audio/audiodeviceclock_p.h"
#include "logging/zorvlogging.h"

namespace
{
// ALSA writes its complaints to standard error unless told otherwise;
// they belong in the log with everything else.
void AlsaLogHandler(const char *file, int line, const char *function, int err,
                    const char *fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    LOG(VB_AUDIO, LOG_DEBUG,
        QString("ALSA: %1:%2 (%3) %4%5")
            .arg(file)
            .arg(line)
            .arg(function)
            .arg(text)
            .arg(err ? QString(": %1").arg(snd_strerror(err)) : QString()));
}

void RouteAlsaMessages()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { snd_lib_error_set_handler(AlsaLogHandler); });
}

QMutex &TapLock()
{
    static QMutex s_lock;
    return s_lock;
}

AudioDeviceSink::Tap &TapFunc()
{
    static AudioDeviceSink::Tap s_tap;
    return s_tap;
}

// Scales and reorders frames into the device's layout.
class FrameShaper
{
  public:
    explicit FrameShaper(const DevicePcmFormat &format) : m_format(format)
    {
        for (int slot = 0; slot < format.channels; ++slot)
            m_order.push_back(format.passthrough
                                  ? slot
                                  : WaveToAlsaChannel(format.channels, slot));
    }

    // Returns data itself when nothing changes.
    const uint8_t *Shape(const uint8_t *data, int frames, float left,
                         float right)
    {
        const bool unity = left == 1.0F && right == 1.0F;
        bool reorder = false;
        for (size_t i = 0; i < m_order.size(); ++i)
            reorder = reorder || m_order[i] != static_cast<int>(i);
        if (m_format.passthrough || (unity && !reorder))
            return data;

        const int bps = m_format.BytesPerSample();
        const int channels = m_format.channels;
        m_buffer.resize(static_cast<size_t>(frames) * channels * bps);
        std::vector<float> gains(channels, (left + right) / 2.0F);
        gains[0] = left;
        if (channels > 1)
            gains[1] = right;

        for (int f = 0; f < frames; ++f)
        {
            const uint8_t *in = data + static_cast<size_t>(f) * channels * bps;
            uint8_t *out = m_buffer.data() + static_cast<size_t>(f) * channels * bps;
            for (int slot = 0; slot < channels; ++slot)
            {
                const int src = m_order[slot];
                Scale(in + src * bps, out + slot * bps, gains[src]);
            }
        }
        return m_buffer.data();
    }

  private:
    void Scale(const uint8_t *in, uint8_t *out, float gain) const
    {
        switch (m_format.kind)
        {
            case DevicePcmFormat::kUnsigned8:
            {
                const float v = (static_cast<float>(*in) - 128.0F) * gain;
                *out = static_cast<uint8_t>(std::lround(std::clamp(v, -128.0F, 127.0F)) + 128);
                break;
            }
            case DevicePcmFormat::kSigned16:
            {
                int16_t s = 0;
                std::memcpy(&s, in, 2);
                const float v = std::clamp(static_cast<float>(s) * gain,
                                           -32768.0F, 32767.0F);
                s = static_cast<int16_t>(std::lround(v));
                std::memcpy(out, &s, 2);
                break;
            }
            case DevicePcmFormat::kSigned32:
            {
                int32_t s = 0;
                std::memcpy(&s, in, 4);
                const double v = std::clamp(static_cast<double>(s) * gain,
                                            -2147483648.0, 2147483647.0);
                s = static_cast<int32_t>(std::llround(v));
                std::memcpy(out, &s, 4);
                break;
            }
            case DevicePcmFormat::kFloat32:
            {
                float s = 0;
                std::memcpy(&s, in, 4);
                s *= gain;
                std::memcpy(out, &s, 4);
                break;
            }
        }
    }

    DevicePcmFormat      m_format;
    std::vector<int>     m_order;
    std::vector<uint8_t> m_buffer;
};

class AlsaSink : public AudioDeviceSink
{
  public:
    AlsaSink(snd_pcm_t *pcm, const DevicePcmFormat &format, QString who)
        : AudioDeviceSink(format), m_pcm(pcm), m_shaper(format),
          m_who(std::move(who))
    {
    }
    ~AlsaSink() override { snd_pcm_close(m_pcm); }
    AlsaSink(const AlsaSink &) = delete;
    AlsaSink &operator=(const AlsaSink &) = delete;

    int Write(const uint8_t *data, int len, float left, float right) override
    {
        const int bpf = m_format.BytesPerFrame();
        const int frames = len / bpf;
        if (frames <= 0)
            return 0;
        const uint8_t *shaped = m_shaper.Shape(data, frames, left, right);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, shaped, frames);
            if (n >= 0)
            {
                m_written += static_cast<int64_t>(n) * bpf;
                return static_cast<int>(n) * bpf;
            }
            if (n == -EAGAIN)
                return 0;
            if (!Recover(static_cast<int>(n)))
                break;
        }
        return -1;
    }

    int64_t Played() override
    {
        snd_pcm_sframes_t delay = 0;
        const int err = snd_pcm_delay(m_pcm, &delay);
        if (err < 0)
        {
            // An underrun means everything handed in has played.
            Recover(err);
            return m_written;
        }
        const int64_t queued = static_cast<int64_t>(std::max<snd_pcm_sframes_t>(0, delay)) *
                               m_format.BytesPerFrame();
        return std::max<int64_t>(0, m_written - std::min(queued, m_written));
    }

    void Drop() override
    {
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
        m_written = Played();
    }

    // Progress is polled: the null and file PCMs have no clock of their
    // own, so waiting for room on them would never wait at all.
    void Wait(int ms) override { AudioDeviceClock::Sleep(ms); }

    bool IsClock() const override { return false; }

  private:
    bool Recover(int err)
    {
        if (err == -EPIPE || err == -ESTRPIPE)
        {
            LOG(VB_AUDIO, LOG_INFO, m_who + "ALSA underrun, recovering");
            if (err == -ESTRPIPE)
            {
                int r = 0;
                while ((r = snd_pcm_resume(m_pcm)) == -EAGAIN)
                    AudioDeviceClock::Sleep(5);
                if (r == 0)
                    return true;
            }
            return snd_pcm_prepare(m_pcm) >= 0;
        }
        LOG(VB_GENERAL, LOG_ERR,
            m_who + QString("ALSA write failed: %1").arg(snd_strerror(err)));
        return false;
    }

    snd_pcm_t  *m_pcm;
    FrameShaper m_shaper;
    QString     m_who;
    int64_t     m_written {0};
};

// Consumes audio at the format's byte rate on the device clock.
class ClockSink : public AudioDeviceSink
{
  public:
    explicit ClockSink(const DevicePcmFormat &format) : AudioDeviceSink(format)
    {
    }

    int Write(const uint8_t *data, int len, float /*left*/,
              float /*right*/) override
    {
        const int bpf = m_format.BytesPerFrame();
        len -= len % bpf;
        if (len <= 0)
            return 0;
        Update();
        if (m_committed == m_played)
            Anchor();
        m_pending.append(reinterpret_cast<const char *>(data), len);
        m_committed += len;
        return len;
    }

    int64_t Played() override
    {
        Update();
        return m_played;
    }

    void Drop() override
    {
        Update();
        m_pending.clear();
        m_committed = m_played;
    }

    void Wait(int ms) override { AudioDeviceClock::Sleep(ms); }
    bool IsClock() const override { return true; }

  private:
    void Anchor()
    {
        m_anchorUs = AudioDeviceClock::NowUs();
        m_anchorPlayed = m_played;
    }

    void Update()
    {
        if (m_committed == m_played)
            return;
        const int64_t elapsed = AudioDeviceClock::NowUs() - m_anchorUs;
        int64_t target = m_anchorPlayed +
                         elapsed * m_format.BytesPerSecond() / 1000000;
        target -= (target - m_anchorPlayed) % m_format.BytesPerFrame();
        if (target >= m_committed)
            target = m_committed;
        if (target <= m_played)
            return;
        const int n = static_cast<int>(target - m_played);
        {
            QMutexLocker locker(&TapLock());
            if (TapFunc())
                TapFunc()(reinterpret_cast<const uint8_t *>(m_pending.constData()), n);
        }
        m_pending.remove(0, n);
        m_played = target;
        // A drained device starts again when new audio comes.
        if (m_played == m_committed)
            Anchor();
    }

    QByteArray m_pending;
    int64_t    m_committed {0};
    int64_t    m_played {0};
    int64_t    m_anchorUs {0};
    int64_t    m_anchorPlayed {0};
};

snd_pcm_format_t AlsaFormat(const DevicePcmFormat &format)
{
    if (format.passthrough)
        return SND_PCM_FORMAT_S16_LE;
    switch (format.kind)
    {
        case DevicePcmFormat::kUnsigned8:
            return SND_PCM_FORMAT_U8;
        case DevicePcmFormat::kSigned16:
            return SND_PCM_FORMAT_S16_LE;
        case DevicePcmFormat::kSigned32:
            return SND_PCM_FORMAT_S32_LE;
        case DevicePcmFormat::kFloat32:
            return SND_PCM_FORMAT_FLOAT_LE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

// Configures the PCM to start playing as soon as a period is queued, so
// that a short queue of fragments is heard rather than held back.
bool Configure(snd_pcm_t *pcm, const DevicePcmFormat &format)
{
    if (snd_pcm_set_params(pcm, AlsaFormat(format),
                           SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(format.channels),
                           static_cast<unsigned>(format.rate),
                           format.passthrough ? 0 : 1, 500000) < 0)
        return false;

    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_get_params(pcm, &buffer, &period) < 0)
        return true;
    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) == 0)
    {
        snd_pcm_sw_params_set_start_threshold(pcm, sw, std::max<snd_pcm_uframes_t>(1, period));
        snd_pcm_sw_params(pcm, sw);
    }
    return true;
}
} // namespace

int DevicePcmFormat::BytesPerSample() const
{
    if (passthrough)
        return 2;
    switch (kind)
    {
        case kUnsigned8:
            return 1;
        case kSigned16:
            return 2;
        case kSigned32:
        case kFloat32:
            return 4;
    }
    return 2;
}

int WaveToAlsaChannel(int channels, int slot)
{
    if (channels <= 2 || slot >= 6)
        return slot;
    // Wave positions in order: FL FR FC LFE BL BR; ALSA wants the front
    // pair, the back pair, then centre and LFE.
    static const int kAlsaOrder[6] = {0, 1, 4, 5, 2, 3};
    const int present = std::min(channels, 6);
    int filled = 0;
    for (int wave : kAlsaOrder)
    {
        if (wave >= present)
            continue;
        if (filled == slot)
            return wave;
        ++filled;
    }
    return slot;
}

std::unique_ptr<AudioDeviceSink> AudioDeviceSink::Open(
    const QString &pcmName, const DevicePcmFormat &format, const QString &who,
    OpenResult &result)
{
    RouteAlsaMessages();
    result = kOpened;

    snd_pcm_t *pcm = nullptr;
    const QByteArray name = pcmName.toLocal8Bit();
    const int err = snd_pcm_open(&pcm, name.constData(),
                                 SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0)
    {
        static QMutex s_warnedLock;
        static std::set<QString> s_warned;
        QMutexLocker locker(&s_warnedLock);
        if (s_warned.insert(pcmName).second)
        {
            LOG(VB_GENERAL, LOG_WARNING,
                who + QString("No sound device at ALSA PCM '%1' (%2), "
                              "playing on the clock instead")
                          .arg(pcmName, snd_strerror(err)));
        }
        return std::make_unique<ClockSink>(format);
    }

    if (!Configure(pcm, format))
    {
        LOG(VB_GENERAL, LOG_ERR,
            who + QString("ALSA PCM '%1' refuses %2 channels at %3 Hz")
                      .arg(pcmName)
                      .arg(format.channels)
                      .arg(format.rate));
        snd_pcm_close(pcm);
        result = kBadFormat;
        return nullptr;
    }
    LOG(VB_AUDIO, LOG_INFO,
        who + QString("Playing through ALSA PCM '%1'").arg(pcmName));
    return std::make_unique<AlsaSink>(pcm, format, who);
}

QStringList AudioDeviceSink::PlaybackDevices()
{
    RouteAlsaMessages();
    QStringList names;
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return names;
    for (void **hint = hints; *hint; ++hint)
    {
        char *name = snd_device_name_get_hint(*hint, "NAME");
        char *io = snd_device_name_get_hint(*hint, "IOID");
        // No direction given means both.
        if (name && (!io || std::strcmp(io, "Output") == 0))
            names << QString::fromLocal8Bit(name);
        std::free(name);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return names;
}

void AudioDeviceSink::SetTapForTesting(Tap tap)
{
    QMutexLocker locker(&TapLock());
    TapFunc() = std::move(tap);
}
