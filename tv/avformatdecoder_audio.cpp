// The libav decoder's audio: the description of the selected stream that
// sets the player's audio output up, pass-through and downmixing, the two
// halves of a dual-mono stream, and the samples handed to the output with
// their timecodes.

#include "avformatdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QMutexLocker>

#include <cstring>

#include "audio/audiooutpututil.h"
#include "core/zorvcorecontext.h"
#include "devices/lcddevice.h"
#include "logging/zorvlogging.h"

#include "audioplayer.h"
#include "avformatdecoder_p.h"
#include "avstreamlist.h"
#include "mediaformatbridge.h"
#include "mpeg/mpegdescriptors.h"
#include "mpeg/mpegtables.h"
#include "ringbuffer.h"

namespace
{
// Asks the codec for at most n channels through its "downmix" option;
// 0 lets it give every channel. Codecs without the option ignore it.
void RequestChannels(AVCodecContext *ctx, int n)
{
    AVChannelLayout layout {};
    if (n > 0)
        av_channel_layout_default(&layout, n);
    av_opt_set_chlayout(ctx, "downmix", &layout, AV_OPT_SEARCH_CHILDREN);
    av_channel_layout_uninit(&layout);
}

bool IsMpegAudio(AVCodecID id)
{
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

LCDAudioFormatSet AudioFormatLed(AVCodecID id)
{
    switch (id)
    {
        case AV_CODEC_ID_MP2:
            return AUDIO_MPEG2;
        case AV_CODEC_ID_MP3:
            return AUDIO_MP3;
        case AV_CODEC_ID_AC3:
            return AUDIO_AC3;
        case AV_CODEC_ID_DTS:
            return AUDIO_DTS;
        case AV_CODEC_ID_VORBIS:
            return AUDIO_OGG;
        case AV_CODEC_ID_WMAV1:
            return AUDIO_WMA;
        case AV_CODEC_ID_WMAV2:
            return AUDIO_WMA2;
        default:
            return AUDIO_WAV;
    }
}

// The panel's pass-through flag.
constexpr int kPassThroughLed = 0x200;
} // namespace

namespace
{
// One half of every stereo sample frame of T-sized samples onto the other.
template <typename T>
void CopyHalf(uint8_t *buffer, int frames, int channel)
{
    const int from = channel;
    const int to = 1 - channel;
    for (int i = 0; i < frames; ++i)
    {
        T sample;
        memcpy(&sample, buffer + (2 * i + from) * sizeof(T), sizeof(T));
        memcpy(buffer + (2 * i + to) * sizeof(T), &sample, sizeof(T));
    }
}
} // namespace

void copy_one_channel(int channel, const AudioInfo &params, uint8_t *buffer, int size)
{
    if (params.m_channels != 2 || channel < 0 || channel > 1 || !buffer ||
        params.m_sampleSize <= 0 || size <= 0)
        return;
    const int frameSize = params.m_sampleSize;
    const int half = frameSize / 2;
    const int frames = size / frameSize;
    // The sample widths of the output formats get a loop the compiler
    // can vectorise; a per-frame memcpy of two bytes costs far more.
    switch (half)
    {
        case 1:
            CopyHalf<uint8_t>(buffer, frames, channel);
            return;
        case 2:
            CopyHalf<uint16_t>(buffer, frames, channel);
            return;
        case 4:
            CopyHalf<uint32_t>(buffer, frames, channel);
            return;
        default:
            break;
    }
    for (int i = 0; i < frames; ++i)
    {
        uint8_t *frame = buffer + static_cast<ptrdiff_t>(i) * frameSize;
        if (channel == 0)
            memcpy(frame + half, frame, half);
        else
            memcpy(frame, frame + half, half);
    }
}

// ---- what the track lists ask of audio streams

int AvFormatDecoder::GetAudioLanguage(uint /*audioIndex*/, uint streamIndex)
{
    return GetSubtitleLanguage(0, streamIndex);
}

AudioTrackType AvFormatDecoder::GetAudioTrackType(uint streamIndex)
{
    if (!m_ic)
        return kAudioTypeNormal;

    const MediaFormatBridge *bridge = MediaFormatGetBridge(m_ic);
    if (bridge && bridge->m_pmt.size() >= 12)
    {
        // The broadcast says it in the stream's language descriptor.
        const ProgramMapTable pmt = ProgramMapTable::ViewData(bridge->m_pmt.data());
        if (streamIndex >= pmt.StreamCount())
            return kAudioTypeNormal;
        for (const unsigned char *d : pmt.StreamDescriptors(streamIndex))
        {
            const MPEGDescriptor desc(d);
            if (desc.DescriptorTag() != DescriptorID::kISO639Language)
                continue;
            const ISO639LanguageDescriptor iso(d);
            if (!iso.IsValid())
                break;
            switch (iso.AudioType())
            {
                case 1:
                    return kAudioTypeCleanEffects;
                case 2:
                    return kAudioTypeHearingImpaired;
                case 3:
                    return kAudioTypeAudioDescription;
                default:
                    return kAudioTypeNormal;
            }
        }
        return kAudioTypeNormal;
    }

    if (streamIndex >= m_ic->nb_streams)
        return kAudioTypeNormal;
    const int disposition = m_ic->streams[streamIndex]->disposition;
    if (disposition & AV_DISPOSITION_VISUAL_IMPAIRED)
        return kAudioTypeAudioDescription;
    if (disposition & AV_DISPOSITION_COMMENT)
        return kAudioTypeCommentary;
    if (disposition & AV_DISPOSITION_HEARING_IMPAIRED)
        return kAudioTypeHearingImpaired;
    if (disposition & AV_DISPOSITION_CLEAN_EFFECTS)
        return kAudioTypeCleanEffects;
    return kAudioTypeNormal;
}

// ---- the output's description

bool AvFormatDecoder::HasHardwareFpu(void) const
{
    return AudioOutputUtil::has_hardware_fpu();
}

bool AvFormatDecoder::CanPassThrough(const AVCodecContext *ctx, bool withProfile)
{
    if (!m_audio || !ctx)
        return false;
    const int channels = ctx->ch_layout.nb_channels;
    bool passthru = false;
    // An output without DTS-HD takes the core of a DTS-HD stream.
    if (!withProfile && ctx->codec_id == AV_CODEC_ID_DTS && !m_audio->CanDTSHD())
        passthru = m_audio->CanPassthrough(ctx->sample_rate, channels, ctx->codec_id,
                                           FF_PROFILE_DTS);
    else
        passthru = m_audio->CanPassthrough(ctx->sample_rate, channels, ctx->codec_id,
                                           ctx->profile);
    return passthru && !m_disablePassthru;
}

bool AvFormatDecoder::DecoderDownmixes(const AVCodecContext *ctx)
{
    if (!m_audio || !ctx)
        return false;
    const bool outputDownmixes = m_audio->CanDownmix();
    if (outputDownmixes && HasHardwareFpu())
        return false;
    if (!outputDownmixes)
        return true;
    // Without a floating-point unit the codecs that mix for free do it.
    return ctx->codec_id == AV_CODEC_ID_AC3 || ctx->codec_id == AV_CODEC_ID_EAC3 ||
           ctx->codec_id == AV_CODEC_ID_TRUEHD;
}

bool AvFormatDecoder::SetupAudioStream(void)
{
    if (!m_audio)
        return false;

    const AudioInfo old = m_audioIn;
    const int current = m_currentTrack[kTrackTypeAudio];
    const int index = m_selectedTrack[kTrackTypeAudio].m_streamIndex;

    AVCodecContext *ctx = nullptr;
    if (current >= 0 && m_ic && index >= 0 &&
        static_cast<unsigned>(index) < m_ic->nb_streams && m_ic->streams[index])
    {
        ctx = GetCodecContext(m_ic->streams[index]);
    }
    if (!ctx)
    {
        if (GetTrackCount(kTrackTypeAudio))
            LOG(VB_PLAYBACK, LOG_INFO, LOC + "No codec context. Returning false");
        return false;
    }

    const int origChannels = m_selectedTrack[kTrackTypeAudio].m_channels;
    const AudioFormat format =
        AudioOutputSettings::AVSampleFormatToFormat(ctx->sample_fmt, ctx->bits_per_raw_sample);
    if (av_sample_fmt_is_planar(ctx->sample_fmt))
        LOG(VB_AUDIO, LOG_INFO, LOC + "Audio data is planar");
    if (format == kFormatNone)
    {
        int bits = av_get_bytes_per_sample(ctx->sample_fmt) * 8;
        if (av_get_packed_sample_fmt(ctx->sample_fmt) == AV_SAMPLE_FMT_S32 &&
            ctx->bits_per_raw_sample)
            bits = ctx->bits_per_raw_sample;
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Unsupported sample format with %1 bits").arg(bits));
        return false;
    }

    const bool passthru = CanPassThrough(ctx, false);
    int requested = ctx->ch_layout.nb_channels;
    if (!passthru && requested > m_audio->GetMaxChannels() && DecoderDownmixes(ctx))
        requested = m_audio->GetMaxChannels();
    RequestChannels(ctx, requested);

    const AudioInfo info(ctx->codec_id, format, ctx->sample_rate, requested, passthru,
                         origChannels,
                         ctx->codec_id == AV_CODEC_ID_DTS ? ctx->profile : 0);
    if (info == m_audioIn)
        return false;

    LOG(VB_AUDIO, LOG_INFO, LOC + "Initializing audio parms from " +
        QString("audio track #%1").arg(current + 1));
    m_audioOut = m_audioIn = info;
    LOG(VB_AUDIO, LOG_INFO, LOC + "Audio format changed " +
        QString("\n\t\t\tfrom %1 to %2").arg(old.toString(), m_audioOut.toString()));

    m_audio->SetAudioParams(m_audioOut.m_format, origChannels, requested,
                            static_cast<AVCodecID>(m_audioOut.m_codecId),
                            m_audioOut.m_sampleRate, m_audioOut.m_doPassthru,
                            m_audioOut.m_codecProfile);
    m_audio->ReinitAudio();

    if (LCD *lcd = LCD::Get())
    {
        lcd->setAudioFormatLEDs(AudioFormatLed(ctx->codec_id), true);
        lcd->setVariousLEDs(static_cast<LCDVariousFlags>(kPassThroughLed),
                            m_audioOut.m_doPassthru);
        const int channels = m_audioOut.m_channels;
        LCDSpeakerSet speakers = SPEAKER_71;
        if (channels >= 0 && channels <= 2)
            speakers = SPEAKER_LR;
        else if (channels >= 3 && channels <= 6)
            speakers = SPEAKER_51;
        lcd->setSpeakerLEDs(speakers, true);
    }
    return true;
}

void AvFormatDecoder::SetDisablePassThrough(bool disable)
{
    if (m_disablePassthru)
        return;
    if (m_selectedTrack[kTrackTypeAudio].m_streamIndex < 0)
    {
        m_disablePassthru = disable;
        return;
    }
    if (disable != m_disablePassthru)
    {
        m_disablePassthru = disable;
        LOG(VB_AUDIO, LOG_INFO, LOC + "Disabling" + " pass through");
        QMutexLocker locker(avcodeclock);
        SetupAudioStream();
    }
}

void AvFormatDecoder::SetupAudioStreamSubIndexes(int streamIndex)
{
    QMutexLocker locker(avcodeclock);
    DecoderStreamList &tracks = m_tracks[kTrackTypeAudio];
    auto it = tracks.begin();
    while (it != tracks.end() && it->m_streamIndex != streamIndex)
        ++it;
    if (it == tracks.end())
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Invalid stream index passed to SetupAudioStreamSubIndexes: %1")
                .arg(streamIndex));
        return;
    }

    if (it->m_subStreamIndex == -1)
    {
        DecoderStreamInfo first = *it;
        DecoderStreamInfo second = *it;
        first.m_subStreamIndex = 0;
        second.m_subStreamIndex = 1;
        *it = first;
        tracks.insert(it + 1, second);
        return;
    }

    auto next = it + 1;
    if (next == tracks.end() || next->m_streamIndex != streamIndex)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Expected substream 1 (Language I) of stream %1\n\t\t\t"
                    "following substream 0, found end of list or another stream.")
                .arg(streamIndex));
        return;
    }
    it->m_subStreamIndex = -1;
    tracks.erase(next);
}

void AvFormatDecoder::RemoveAudioStreams(void)
{
    if (!m_audio || !m_audio->HasAudioIn() || !m_ic)
        return;

    QMutexLocker locker(avcodeclock);
    for (unsigned i = 0; i < m_ic->nb_streams;)
    {
        AVStream *st = m_ic->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        {
            ++i;
            continue;
        }
        // The list closes up behind a removal: the same place is looked at
        // again, unless nothing was removed.
        const unsigned before = m_ic->nb_streams;
        av_remove_stream(m_ic, st->id, 0);
        if (m_ic->nb_streams == before)
            ++i;
    }
}

// ---- packets

void AvFormatDecoder::NoteDualLanguage(const AVStream *st, const AVPacket *pkt)
{
    if (!st || !pkt || !IsMpegAudio(st->codecpar->codec_id))
        return;
    // The first frame header of the packet: sync, a layer, a usable bit
    // rate and sample rate; the channel mode is in the fourth byte.
    const uint8_t *p = pkt->data;
    for (int i = 0; p && i + 4 <= pkt->size; ++i)
    {
        if (p[i] != 0xFF || (p[i + 1] & 0xE0) != 0xE0)
            continue;
        const int layer = (p[i + 1] >> 1) & 3;
        const int bitrate = p[i + 2] >> 4;
        const int rate = (p[i + 2] >> 2) & 3;
        if (layer == 0 || bitrate == 15 || rate == 3)
            continue;
        const bool dual = (p[i + 3] >> 6) == 2;
        if (dual != IsDualLanguage(st))
            SetDualLanguage(st, dual);
        return;
    }
}

bool AvFormatDecoder::ProcessAudioPacket(AVStream *curstream, AVPacket *pkt,
                                         DecodeTypes decodetype)
{
    AVCodecContext *ctx = GetCodecContext(curstream);
    if (!ctx || !pkt)
        return true;

    int audIdx = -1;
    int audSubIdx = -1;
    {
        QMutexLocker locker(avcodeclock);
        audIdx = m_selectedTrack[kTrackTypeAudio].m_streamIndex;
        audSubIdx = m_selectedTrack[kTrackTypeAudio].m_subStreamIndex;
    }

    NoteDualLanguage(curstream, pkt);

    // The rest of the packet from the cursor on, for a decode that took
    // only part of it.
    AVPacket *rest = av_packet_alloc();
    if (!rest)
        return false;
    av_packet_copy_props(rest, pkt);

    bool firstloop = true;
    int decodedSize = -1;
    int offset = 0;
    bool ok = true;

    while (offset < pkt->size)
    {
        const int remaining = pkt->size - offset;
        const AVPacket *view = pkt;
        if (offset > 0)
        {
            rest->data = pkt->data + offset;
            rest->size = remaining;
            view = rest;
        }

        const int origChannels = ctx->ch_layout.nb_channels;
        bool reselect = false;
        bool alreadyDecoded = false;
        int ret = 0;
        int dataSize = 0;
        bool passedWhole = false;

        if (m_audio && !m_audio->HasAudioIn())
        {
            LOG(VB_AUDIO, LOG_INFO, LOC + "Audio is disabled - trying to restart it");
            reselect = true;
        }

        // A dual-mono change of the selected stream splits or merges its
        // track; another stream's packets leave the selection alone.
        const bool dual = IsDualLanguage(curstream);
        if (pkt->stream_index == audIdx &&
            ((audSubIdx != -1 && !dual) || (audSubIdx == -1 && dual)))
        {
            SetupAudioStreamSubIndexes(audIdx);
            reselect = true;
        }

        if (ctx->ch_layout.nb_channels == 0 && m_audio)
        {
            LOG(VB_GENERAL, LOG_INFO, LOC +
                QString("Setting channels to %1").arg(m_audioOut.m_channels));
            QMutexLocker locker(avcodeclock);
            if (CanPassThrough(ctx, false) || !DecoderDownmixes(ctx))
                RequestChannels(ctx, 0);
            else
                RequestChannels(ctx, m_audio->GetMaxChannels());
            dataSize = kAudioSamplesSize;
            ret = m_audio->DecodeAudio(ctx, m_audioSamples, dataSize, view);
            decodedSize = dataSize;
            alreadyDecoded = true;
            reselect |= ctx->ch_layout.nb_channels != 0;
        }

        if (reselect)
        {
            QMutexLocker locker(avcodeclock);
            m_currentTrack[kTrackTypeAudio] = -1;
            m_selectedTrack[kTrackTypeAudio].m_streamIndex = -1;
            AutoSelectAudioTrack();
            audIdx = m_selectedTrack[kTrackTypeAudio].m_streamIndex;
            audSubIdx = m_selectedTrack[kTrackTypeAudio].m_subStreamIndex;
        }

        if (!(decodetype & kDecodeAudio) || pkt->stream_index != audIdx || !m_audio ||
            !m_audio->HasAudioOut())
            break;

        if (firstloop && pkt->pts != AV_NOPTS_VALUE)
        {
            m_lastAudioPts = static_cast<int64_t>(av_q2d(curstream->time_base) *
                                                  static_cast<double>(pkt->pts) * 1000);
        }

        if (m_skipAudio && m_selectedTrack[kTrackTypeVideo].m_streamIndex > -1)
        {
            // Ten divided by the rate, not ten frames.
            const double margin = m_fps > 0 ? 10.0 / m_fps : 0.0;
            if (static_cast<double>(m_lastVideoPts) - margin >
                    static_cast<double>(m_lastAudioPts) ||
                m_lastVideoPts == 0)
                break;
            m_skipAudio = false;
        }

        if (m_firstVideoPtsInUse && m_firstVideoPts != 0 && m_lastAudioPts < m_firstVideoPts)
        {
            LOG(VB_PLAYBACK | VB_TIMESTAMP, LOG_INFO, LOC +
                QString("discarding early audio timecode %1 %2 %3")
                    .arg(pkt->pts).arg(pkt->dts).arg(m_lastAudioPts));
            break;
        }
        m_firstVideoPtsInUse = false;

        {
            QMutexLocker locker(avcodeclock);
            dataSize = 0;
            if (m_audioOut.m_doPassthru)
            {
                if (!alreadyDecoded)
                {
                    if (m_audio->NeedDecodingBeforePassthrough())
                    {
                        int size = kAudioSamplesSize;
                        ret = m_audio->DecodeAudio(ctx, m_audioSamples, size, view);
                        decodedSize = size;
                    }
                    else
                    {
                        decodedSize = -1;
                    }
                }
                // The compressed frame goes out whole; one larger than the
                // buffer cannot be passed on.
                if (remaining > kAudioSamplesSize)
                {
                    LOG(VB_GENERAL, LOG_ERR, LOC +
                        QString("Audio packet of %1 bytes too large to pass through")
                            .arg(remaining));
                    break;
                }
                memcpy(m_audioSamples, view->data, static_cast<size_t>(remaining));
                dataSize = remaining;
                passedWhole = true;
            }
            else
            {
                if (!alreadyDecoded)
                {
                    if (DecoderDownmixes(ctx))
                        RequestChannels(ctx, m_audio->GetMaxChannels());
                    else
                        RequestChannels(ctx, 0);
                    dataSize = kAudioSamplesSize;
                    ret = m_audio->DecodeAudio(ctx, m_audioSamples, dataSize, view);
                    decodedSize = dataSize;
                }

                if (ctx->codec_id == AV_CODEC_ID_AC3 &&
                    ctx->ch_layout.nb_channels != origChannels)
                {
                    LOG(VB_AUDIO, LOG_INFO, LOC +
                        QString("Channels changed from %1 to %2 channels")
                            .arg(origChannels).arg(ctx->ch_layout.nb_channels));
                    SetupAudioStream();
                }

                if (ctx->sample_rate != m_audioOut.m_sampleRate ||
                    ctx->ch_layout.nb_channels != m_audioOut.m_channels)
                {
                    LOG(VB_GENERAL, LOG_INFO, LOC + "Audio stream changed");
                    m_currentTrack[kTrackTypeAudio] = -1;
                    m_selectedTrack[kTrackTypeAudio].m_streamIndex = -1;
                    audIdx = -1;
                    AutoSelectAudioTrack();
                    dataSize = 0;
                }
            }
        }

        if (ret < 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Unknown audio decoding error");
            ok = false;
            break;
        }
        // Pass-through sends the rest of the packet at once, whatever a
        // decode before it took.
        if (passedWhole)
            ret = remaining;

        if (dataSize <= 0)
        {
            // A pass that took nothing and gave nothing would never end.
            if (ret == 0)
                break;
            offset += ret;
            continue;
        }

        const int64_t timecode = m_lastAudioPts;

        // The buffer holds samples of the output's format.
        AudioInfo inBuffer(m_audioOut.m_codecId, m_audio->GetFormat(),
                           m_audioOut.m_sampleRate, m_audioOut.m_channels,
                           m_audioOut.m_doPassthru, m_audioOut.m_originalChannels);
        if (audSubIdx != -1 && !m_audioOut.m_doPassthru)
            copy_one_channel(audSubIdx, inBuffer, m_audioSamples, dataSize);

        const int channels = ctx->ch_layout.nb_channels;
        const int sampleBytes = AudioOutputSettings::SampleSize(m_audio->GetFormat());
        const int frames = (channels > 0 && decodedSize >= 0 && sampleBytes != 0)
            ? decodedSize / (channels * sampleBytes) : -1;

        m_audio->AddAudioData(reinterpret_cast<char *>(m_audioSamples), dataSize,
                              timecode, frames);
        if (m_audioOut.m_doPassthru && !m_audio->NeedDecodingBeforePassthrough())
            m_lastAudioPts += m_audio->LengthLastData();
        else if (ctx->sample_rate > 0)
            m_lastAudioPts += static_cast<int64_t>(frames) * 1000 / ctx->sample_rate;

        LOG(VB_TIMESTAMP, LOG_INFO, LOC + QString("audio timecode %1 %2 %3 %4")
            .arg(pkt->pts).arg(pkt->dts).arg(timecode).arg(m_lastAudioPts));

        if ((m_ringBuffer && m_ringBuffer->IsInStillFrame()) ||
            m_audio->IsBufferAlmostFull())
            m_allowedQuit = true;

        offset += ret;
        firstloop = false;
        if (ret == 0)
            break;
    }

    av_packet_free(&rest);
    return ok;
}
