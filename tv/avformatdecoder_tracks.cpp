// The libav decoder's track operations: the texts the user sees, the
// audio set-up after a switch, the choice of the best audio track by
// language, kind, default flag and codec, and the streams interactive TV
// names by component tag.

#include "avformatdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QCoreApplication>
#include <QMutexLocker>

#include "core/zorvcorecontext.h"
#include "locale/iso639.h"
#include "logging/zorvlogging.h"

#include "audioplayer.h"
#include "avformatdecoder_p.h"
#include "cc608decoder.h"
#include "mediaformatbridge.h"
#include "ringbuffer.h"
#include "teletextdecoder.h"

namespace
{
// The media library's DTS-HD profiles an output may take whole.
constexpr int kProfileDtsHdMa = FF_PROFILE_DTS_HD_MA;
constexpr int kProfileDtsHdHra = FF_PROFILE_DTS_HD_HRA;
} // namespace

QString AvFormatDecoder::DescribeTrack(uint type, uint trackNo)
{
    QMutexLocker locker(avcodeclock);
    if (!m_ic || type >= kTrackTypeCount || trackNo >= m_tracks[type].size())
        return QString();

    const DecoderStreamInfo &track = m_tracks[type][trackNo];
    const QString forced = track.m_forced
        ? QCoreApplication::translate("(AvFormatDecoder)", " (forced)") : QString();

    if (type == kTrackTypeAudio)
    {
        QString msg = iso639_key_toName(track.m_language);
        if (track.m_audioType != kAudioTypeNormal)
        {
            msg += QString(" (%1)").arg(toString(track.m_audioType));
        }
        else if (track.m_streamIndex >= 0 &&
                 static_cast<unsigned>(track.m_streamIndex) < m_ic->nb_streams)
        {
            const AVStream *st = m_ic->streams[track.m_streamIndex];
            const AVCodecContext *ctx = GetCodecContext(st);
            const AVCodecID id = st->codecpar->codec_id;
            if (id == AV_CODEC_ID_MP3)
                msg += QString(" MP%1").arg(3);
            else if (ctx && ctx->codec)
                msg += QString(" %1").arg(QString(ctx->codec->name).toUpper());

            const bool dvd = m_ringBuffer && m_ringBuffer->IsDVD();
            const int n = (dvd || (ctx && ctx->ch_layout.nb_channels > 0))
                ? track.m_channels : 0;
            if (n == 0)
                msg += " ?ch";
            else if (n < 5 || (n & 1))
                msg += QString(" %1ch").arg(n);
            else
                msg += QString(" %1.1ch").arg(n - 1);
        }
        return QString("%1: %2").arg(trackNo + 1).arg(msg);
    }

    if (type == kTrackTypeSubtitle)
    {
        return QCoreApplication::translate("(AvFormatDecoder)", "Subtitle") +
               QString(" %1: %2%3").arg(trackNo + 1)
                   .arg(iso639_key_toName(track.m_language)).arg(forced);
    }

    if (type == kTrackTypeRawText && track.m_forced)
        return DecoderBase::DescribeTrack(type, trackNo) + forced;

    return DecoderBase::DescribeTrack(type, trackNo);
}

int AvFormatDecoder::SetTrack(uint type, int trackNo)
{
    const int ret = DecoderBase::SetTrack(type, trackNo);
    if (type == kTrackTypeAudio)
    {
        const QString msg = SetupAudioStream() ? "" : "not ";
        LOG(VB_AUDIO, LOG_INFO, LOC + "Audio stream type " + msg + "changed.");
    }
    return ret ? 1 : 0;
}

int AvFormatDecoder::AutoSelectTrack(uint type)
{
    if (type == kTrackTypeAudio)
        return AutoSelectAudioTrack();
    if (m_ringBuffer && m_ringBuffer->IsInDiscMenuOrStillFrame())
        return -1;
    return DecoderBase::AutoSelectTrack(type);
}

int AvFormatDecoder::AutoSelectAudioTrack(void)
{
    const DecoderStreamList &tracks = m_tracks[kTrackTypeAudio];
    const int n = static_cast<int>(tracks.size());
    int &current = m_currentTrack[kTrackTypeAudio];
    if (current >= 0 && current < n)
        return current;

    DecoderStreamInfo &wanted = m_wantedTrack[kTrackTypeAudio];
    DecoderStreamInfo &selected = m_selectedTrack[kTrackTypeAudio];
    int sel = (n == 1) ? 0 : -1;

    if (n != 1 && wanted.m_subStreamIndex >= 0)
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + "Trying to reselect audio sub-stream");
        for (int i = 0; i < n; ++i)
        {
            if (tracks[i].m_subStreamIndex == wanted.m_subStreamIndex)
            {
                sel = i;
                break;
            }
        }
    }

    if (sel == -1 && wanted.m_language >= -1 && n > 0)
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + "Trying to reselect audio track");
        for (int i = 0; i < n; ++i)
        {
            if (tracks[i].m_language != wanted.m_language)
                continue;
            sel = i;
            if (tracks[i].m_languageIndex == wanted.m_languageIndex)
                break;
        }
    }

    // The codec context of a track, null for a stream that is gone.
    auto contextOf = [this, &tracks](int i) -> AVCodecContext * {
        const int idx = tracks[i].m_streamIndex;
        if (!m_ic || idx < 0 || static_cast<unsigned>(idx) >= m_ic->nb_streams)
            return nullptr;
        return GetCodecContext(m_ic->streams[idx]);
    };
    // One step of the codec chain: the candidate of that codec (any, for
    // none) with the most channels, the first of equals.
    auto pick = [&](const std::vector<int> &cands, AVCodecID codec, int profile) {
        int best = -1;
        int maxChannels = -1;
        for (int i : cands)
        {
            AVCodecContext *ctx = contextOf(i);
            if (!ctx || (codec != AV_CODEC_ID_NONE && ctx->codec_id != codec))
                continue;
            if (codec == AV_CODEC_ID_DTS && profile > 0 &&
                !(CanPassThrough(ctx, true) && ctx->profile == profile))
                continue;
            if (ctx->ch_layout.nb_channels > maxChannels)
            {
                maxChannels = ctx->ch_layout.nb_channels;
                best = i;
            }
        }
        return best;
    };
    auto chain = [&](const std::vector<int> &cands) {
        const bool dtsHd = m_audio && m_audio->CanDTSHD();
        int s = -1;
        if (dtsHd)
            s = pick(cands, AV_CODEC_ID_DTS, kProfileDtsHdMa);
        if (s == -1)
            s = pick(cands, AV_CODEC_ID_TRUEHD, 0);
        if (s == -1 && dtsHd)
            s = pick(cands, AV_CODEC_ID_DTS, kProfileDtsHdHra);
        if (s == -1)
            s = pick(cands, AV_CODEC_ID_EAC3, 0);
        if (s == -1)
            s = pick(cands, AV_CODEC_ID_DTS, 0);
        if (s == -1)
            s = pick(cands, AV_CODEC_ID_AC3, 0);
        if (s == -1)
            s = pick(cands, AV_CODEC_ID_NONE, 0);
        return s;
    };
    auto ofLanguage = [&tracks](const std::vector<int> &cands, int lang) {
        std::vector<int> out;
        for (int i : cands)
            if (tracks[i].m_language == lang)
                out.push_back(i);
        return out;
    };

    if (sel == -1 && n > 0)
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + "Trying to select audio track (w/lang)");
        std::vector<int> cands;
        for (int i = 0; i < n; ++i)
            if (tracks[i].m_audioType == kAudioTypeNormal)
                cands.push_back(i);
        if (cands.empty())
        {
            LOG(VB_AUDIO, LOG_WARNING, LOC +
                "No audio tracks matched the type filter, so trying all tracks.");
            for (int i = 0; i < n; ++i)
                cands.push_back(i);
        }

        const int uiLang = get_canonical_language_key(
            gCoreContext ? gCoreContext->GetLanguage() : QString());
        sel = chain(ofLanguage(cands, uiLang));

        for (size_t k = 0; sel == -1 && k < m_languagePreference.size(); ++k)
            sel = chain(ofLanguage(cands, m_languagePreference[k]));

        if (sel == -1)
        {
            LOG(VB_AUDIO, LOG_INFO, LOC + "Trying to select default track");
            for (int i = 0; i < n && sel == -1; ++i)
            {
                const int idx = tracks[i].m_streamIndex;
                if (m_ic && idx >= 0 && static_cast<unsigned>(idx) < m_ic->nb_streams &&
                    (m_ic->streams[idx]->disposition & AV_DISPOSITION_DEFAULT))
                    sel = i;
            }
        }

        if (sel == -1)
        {
            LOG(VB_AUDIO, LOG_INFO, LOC + "Trying to select audio track (wo/lang)");
            sel = chain(cands);
        }
    }

    if (sel < 0)
    {
        selected.m_streamIndex = -1;
        if (current != -1)
        {
            LOG(VB_AUDIO, LOG_INFO, LOC + "No suitable audio track exists.");
            current = -1;
        }
    }
    else
    {
        current = sel;
        selected = tracks[sel];
        if (wanted.m_streamIndex < 0)
            wanted = selected;
        LOG(VB_AUDIO, LOG_INFO, LOC + QString("Selected track %1 (A/V Stream #%2)")
            .arg(DescribeTrack(kTrackTypeAudio, static_cast<uint>(sel)))
            .arg(selected.m_streamIndex));
    }

    SetupAudioStream();
    return sel;
}

int AvFormatDecoder::GetTeletextDecoderKind(void) const
{
    return m_ttd ? m_ttd->GetDecoderType() : -1;
}

QString AvFormatDecoder::GetXDS(const QString &key) const
{
    return m_ccd608 ? m_ccd608->GetXDS(key) : QString();
}

QByteArray AvFormatDecoder::GetSubtitleHeader(uint trackNo)
{
    QMutexLocker locker(avcodeclock);
    if (!m_ic || trackNo >= m_tracks[kTrackTypeSubtitle].size())
        return QByteArray();
    const int idx = m_tracks[kTrackTypeSubtitle][trackNo].m_streamIndex;
    if (idx < 0 || static_cast<unsigned>(idx) >= m_ic->nb_streams)
        return QByteArray();
    const AVCodecContext *ctx = GetCodecContext(m_ic->streams[idx]);
    if (!ctx || !ctx->subtitle_header || ctx->subtitle_header_size <= 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(ctx->subtitle_header),
                      ctx->subtitle_header_size);
}

void AvFormatDecoder::GetAttachment(uint trackNo, QByteArray &filename, QByteArray &data)
{
    QMutexLocker locker(avcodeclock);
    if (!m_ic || trackNo >= m_tracks[kTrackTypeAttachment].size())
        return;
    const int idx = m_tracks[kTrackTypeAttachment][trackNo].m_streamIndex;
    if (idx < 0 || static_cast<unsigned>(idx) >= m_ic->nb_streams)
        return;
    const AVStream *st = m_ic->streams[idx];
    if (const AVDictionaryEntry *tag = av_dict_get(st->metadata, "filename", nullptr, 0))
        filename = QByteArray(tag->value);
    const AVCodecParameters *par = st->codecpar;
    if (par->extradata && par->extradata_size > 0)
        data = QByteArray(reinterpret_cast<const char *>(par->extradata), par->extradata_size);
}

bool AvFormatDecoder::SetAudioByComponentTag(int tag)
{
    const MediaFormatBridge *bridge = m_ic ? MediaFormatGetBridge(m_ic) : nullptr;
    for (size_t i = 0; i < m_tracks[kTrackTypeAudio].size(); ++i)
    {
        const int idx = m_tracks[kTrackTypeAudio][i].m_streamIndex;
        if (!m_ic || idx < 0 || static_cast<unsigned>(idx) >= m_ic->nb_streams)
            continue;
        const int streamTag =
            bridge ? bridge->StreamInfo(m_ic->streams[idx]).componentTag : 0;
        if (streamTag == tag || (tag <= 0 && streamTag <= 0))
        {
            SetTrack(kTrackTypeAudio, static_cast<int>(i));
            return true;
        }
    }
    return false;
}

bool AvFormatDecoder::SetVideoByComponentTag(int tag)
{
    if (!m_ic)
        return false;
    const MediaFormatBridge *bridge = MediaFormatGetBridge(m_ic);
    for (unsigned i = 0; i < m_ic->nb_streams; ++i)
    {
        const int streamTag = bridge ? bridge->StreamInfo(m_ic->streams[i]).componentTag : 0;
        if (streamTag == tag)
        {
            m_selectedTrack[kTrackTypeVideo] =
                DecoderStreamInfo(static_cast<int>(i), 0, 0, 0, 0);
            return true;
        }
    }
    return false;
}
