// What the packet loop hands on that is neither audio nor video: bitmap
// and text subtitles, DVB teletext, VBI lines recorded from analogue
// capture, and object-carousel sections for interactive TV; with the
// teletext, raw-text and carousel scans of the stream set.

#include "avformatdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QMutexLocker>
#include <QStringList>

#include <cstring>

#include "core/zorvcorecontext.h"
#include "locale/iso639.h"
#include "logging/zorvlogging.h"

#include "avformatdecoder_p.h"
#include "avformatdecoder_pmt_p.h"
#include "cc608decoder.h"
#include "DVD/dvdringbuffer.h"
#include "interactivetv.h"
#include "mediaformatbridge.h"
#include "mpeg/dvbdescriptors.h"
#include "mpeg/mpegdescriptors.h"
#include "mpeg/mpegtables.h"
#include "ringbuffer.h"
#include "subtitlereader.h"
#include "teletextdecoder.h"

namespace
{
// ivtv VBI data: a header, maybe a line mask, then one record per line.
constexpr size_t kVbiHeaderSize = 3;
constexpr size_t kVbiMaskSize = 8;
constexpr size_t kVbiRecordSize = 43;
constexpr uint kVbiSlots = 36;
constexpr uint64_t kVbiAllSlots = (uint64_t(1) << kVbiSlots) - 1;
enum VbiDataType : uint8_t
{
    kVbiTeletext = 1,
    kVbiCaption  = 4,
    kVbiVps      = 5,
    kVbiWss      = 7,
};
// One line-21 caption line is a frame of NTSC video apart from the next.
constexpr int64_t kCaptionLineUsecs = 33367;

// DVB data units (EN 300 472).
constexpr uint8_t kDvbDataIdentifier = 0x10;
constexpr uint8_t kDvbTeletext = 0x02;
constexpr uint8_t kDvbTeletextSubtitle = 0x03;
constexpr uint8_t kDvbStuffing = 0xFF;
constexpr size_t kDvbUnitSize = 46;
constexpr size_t kDvbUnitHeader = 4;
constexpr size_t kDvbStuffingSize = 3;

// Teletext decoder modes.
constexpr int kTeletextVbiLine = 0;
constexpr int kTeletextDvb = 1;
constexpr int kTeletextDvbSubtitle = 2;

// Teletext descriptor page types.
constexpr uint kTeletextInitialPage = 1;
constexpr uint kTeletextSubtitlePage = 2;

// Interactive-TV boot information under a data broadcast id descriptor.
constexpr uint kMhegDataBroadcastId = 0x0106;
constexpr uint kMhegApplicationType = 0x0101;
constexpr uint8_t kNetBootInfoTag = 1;

// The player's subtitle readers of text streams are numbered apart from
// those of bitmap streams.
constexpr uint kRawTextReaderBase = 0x2000;

uint64_t ReadLE64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The network boot information of one data broadcast id descriptor to the
// interactive-TV object; every length inside is checked against the
// descriptor's end.
void ScanBootDescriptor(const unsigned char *desc, InteractiveTV *itv)
{
    const size_t len = desc[1];
    const unsigned char *p = desc + 2;
    size_t left = len;
    if (left < 2)
        return;
    const uint dataBroadcastId = (uint(p[0]) << 8) | p[1];
    p += 2;
    left -= 2;
    if (dataBroadcastId != kMhegDataBroadcastId)
        return;

    while (left > 0)
    {
        // Application type (2), boot priority (1), data length (1).
        if (left < 4)
            return;
        const uint appType = (uint(p[0]) << 8) | p[1];
        const size_t appLen = p[3];
        p += 4;
        left -= 4;
        if (appLen > left)
            return;
        if (appType == kMhegApplicationType)
        {
            const unsigned char *q = p;
            size_t subLeft = appLen;
            while (subLeft >= 2)
            {
                const uint8_t tag = q[0];
                const size_t subLen = q[1];
                q += 2;
                subLeft -= 2;
                if (subLen > subLeft)
                    break;
                if (tag == kNetBootInfoTag)
                    itv->SetNetBootInfo(q, static_cast<unsigned>(subLen));
                q += subLen;
                subLeft -= subLen;
            }
        }
        p += appLen;
        left -= appLen;
    }
}
} // namespace

// ---- subtitles

bool AvFormatDecoder::ProcessSubtitlePacket(AVStream *curstream, AVPacket *pkt)
{
    SubtitleReader *reader =
        m_parent ? m_parent->GetSubReader(static_cast<uint>(pkt->stream_index)) : nullptr;
    if (!reader)
        return true;

    int64_t pts = 0;
    if (pkt->dts != AV_NOPTS_VALUE)
    {
        pts = static_cast<int64_t>(av_q2d(curstream->time_base) *
                                   static_cast<double>(pkt->dts) * 1000);
    }

    int subIdx = -1;
    bool isForcedTrack = false;
    {
        QMutexLocker locker(avcodeclock);
        subIdx = m_selectedTrack[kTrackTypeSubtitle].m_streamIndex;
        isForcedTrack = m_selectedTrack[kTrackTypeSubtitle].m_forced;
    }

    AVSubtitle subtitle {};
    int gotSubtitles = 0;

    if (m_ringBuffer && m_ringBuffer->IsDVD())
    {
        DVDRingBuffer *dvd = m_ringBuffer->DVD();
        if (dvd && dvd->NumMenuButtons() > 0)
        {
            dvd->GetMenuSPUPkt(pkt->data, pkt->size, curstream->id,
                               static_cast<uint32_t>(pts));
        }
        else if (dvd && pkt->stream_index == subIdx)
        {
            QMutexLocker locker(avcodeclock);
            dvd->DecodeSubtitles(&subtitle, &gotSubtitles, pkt->data, pkt->size,
                                 static_cast<uint32_t>(pts));
        }
    }
    else if (m_decodeAllSubtitles || pkt->stream_index == subIdx)
    {
        QMutexLocker locker(avcodeclock);
        AVCodecContext *ctx = GetCodecContext(curstream);
        if (ctx && avcodec_is_open(ctx) &&
            avcodec_decode_subtitle2(ctx, &subtitle, &gotSubtitles, pkt) < 0)
            gotSubtitles = 0;
        subtitle.start_display_time += static_cast<uint32_t>(pts);
        subtitle.end_display_time += static_cast<uint32_t>(pts);
    }

    if (!gotSubtitles)
    {
        avsubtitle_free(&subtitle);
        return true;
    }

    if (isForcedTrack)
    {
        for (unsigned i = 0; i < subtitle.num_rects; ++i)
        {
            if (subtitle.rects[i])
                subtitle.rects[i]->flags |= AV_SUBTITLE_FLAG_FORCED;
        }
    }
    LOG(VB_PLAYBACK | VB_TIMESTAMP, LOG_INFO, LOC +
        QString("subtl timecode %1 %2 %3 %4")
            .arg(pkt->pts).arg(pkt->dts)
            .arg(subtitle.start_display_time).arg(subtitle.end_display_time));

    // DivX subtitles place themselves too low; the reader moves them up.
    const bool fixPosition = curstream->codecpar->codec_id == AV_CODEC_ID_XSUB;
    const bool forcedOn = reader->AddAVSubtitle(subtitle, fixPosition,
                                                m_parent->GetAllowForcedSubtitles());
    m_parent->EnableForcedSubtitles(forcedOn || isForcedTrack);
    return true;
}

bool AvFormatDecoder::ProcessTextSubtitlePacket(AVStream * /*curstream*/, AVPacket *pkt)
{
    if (!m_decodeAllSubtitles)
    {
        QMutexLocker locker(avcodeclock);
        if (m_selectedTrack[kTrackTypeRawText].m_streamIndex != pkt->stream_index)
            return false;
    }

    SubtitleReader *reader =
        m_parent ? m_parent->GetSubReader(static_cast<uint>(pkt->stream_index) +
                                          kRawTextReaderBase)
                 : nullptr;
    if (!reader)
        return false;

    const QString text = pkt->data && pkt->size > 0
        ? QString::fromUtf8(reinterpret_cast<const char *>(pkt->data), pkt->size)
        : QString();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    reader->AddRawTextLines(lines, static_cast<uint64_t>(pkt->duration > 0 ? pkt->duration : 0));
    return true;
}

void AvFormatDecoder::ScanRawTextCaptions(int avIndex)
{
    if (!m_ic || avIndex < 0 || static_cast<uint>(avIndex) >= m_ic->nb_streams)
        return;
    const AVStream *st = m_ic->streams[avIndex];
    const AVDictionaryEntry *entry = av_dict_get(st->metadata, "language", nullptr, 0);
    const int lang = entry ? get_canonical_language_key(QString::fromUtf8(entry->value))
                           : iso639_str3_to_key("und");
    const bool forced = (st->disposition & AV_DISPOSITION_FORCED) != 0;

    QMutexLocker locker(avcodeclock);
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Text Subtitle track #%1 is A/V stream #%2 and is in the %3 "
                "language(%4), forced=%5.")
            .arg(m_tracks[kTrackTypeRawText].size()).arg(avIndex)
            .arg(iso639_key_toName(lang)).arg(lang).arg(forced ? 1 : 0));
    m_tracks[kTrackTypeRawText].emplace_back(avIndex, lang, 0, 0, 0, false, false, forced);
}

// ---- teletext

void AvFormatDecoder::ScanTeletextCaptions(int avIndex)
{
    const std::vector<uint8_t> pmtBytes = afd::CurrentPmt(m_ic);
    if (pmtBytes.empty())
        return;

    QMutexLocker locker(avcodeclock);
    if (!m_tracks[kTrackTypeTeletextCaptions].empty())
        return;

    const ProgramMapTable pmt = ProgramMapTable::ViewData(pmtBytes.data());
    for (uint i = 0; i < pmt.StreamCount(); ++i)
    {
        // Private data: where DVB puts its teletext.
        if (pmt.StreamType(i) != 6)
            continue;

        const DescriptorList desc = MPEGDescriptor::ParseOnlyInclude(
            pmt.StreamInfo(i), pmt.StreamInfoLength(i), DescriptorID::kTeletext);
        for (const unsigned char *d : desc)
        {
            const TeletextDescriptor td(d);
            if (!td.IsValid())
                continue;
            for (uint k = 0; k < td.PageCount(); ++k)
            {
                const uint type = td.TeletextType(k);
                if (type != kTeletextSubtitlePage && type != kTeletextInitialPage)
                    continue;
                const int lang = td.CanonicalLanguageKey(k);
                // Magazine 8 is sent as 0.
                const uint magazine = td.TeletextMagazineNum(k) ? td.TeletextMagazineNum(k) : 8;
                const uint page = td.TeletextPageNum(k);
                const auto address = static_cast<int>(magazine * 256 + page);
                const bool caption = type == kTeletextSubtitlePage;
                m_tracks[caption ? kTrackTypeTeletextCaptions : kTrackTypeTeletextMenu]
                    .emplace_back(avIndex, lang, address, 0, 0);
                LOG(VB_PLAYBACK, LOG_INFO, LOC +
                    QString("Teletext stream #%1 (%2) is in the %3 language on page %4 %5.")
                        .arg(k).arg(caption ? "Caption" : "Menu")
                        .arg(iso639_key_toName(lang)).arg(magazine).arg(page));
            }
        }

        // One teletext service is enough.
        if (!m_tracks[kTrackTypeTeletextCaptions].empty())
            break;
    }
}

int AvFormatDecoder::GetTeletextLanguage(uint languageIndex)
{
    QMutexLocker locker(avcodeclock);
    for (const DecoderStreamInfo &track : m_tracks[kTrackTypeTeletextCaptions])
    {
        if (track.m_languageIndex == static_cast<int>(languageIndex))
            return track.m_language;
    }
    return iso639_str3_to_key("und");
}

void AvFormatDecoder::ProcessVBIDataPacket(const AVStream *stream, const AVPacket *pkt)
{
    if (!pkt->data || pkt->size < static_cast<int>(kVbiHeaderSize))
        return;
    const uint8_t *buf = pkt->data;
    const size_t size = static_cast<size_t>(pkt->size);
    size_t off = kVbiHeaderSize;

    uint64_t lineMask = 0;
    if (memcmp(buf, "tv0", kVbiHeaderSize) == 0)
    {
        if (size < kVbiHeaderSize + kVbiMaskSize)
            return;
        lineMask = ReadLE64(buf + kVbiHeaderSize);
        off += kVbiMaskSize;
    }
    else if (memcmp(buf, "TV0", kVbiHeaderSize) == 0)
    {
        lineMask = kVbiAllSlots;
    }
    else
    {
        LOG(VB_VBI, LOG_ERR, LOC + QString("Unknown VBI data stream '%1%2%3'")
            .arg(QChar(buf[0])).arg(QChar(buf[1])).arg(QChar(buf[2])));
        return;
    }

    int64_t captionTime = m_lastCcPtsu;
    for (uint slot = 0; slot < kVbiSlots; ++slot)
    {
        if (!((lineMask >> slot) & 1))
            continue;
        // A mask that promises more lines than the packet holds gets the
        // whole records there are.
        if (size - off < kVbiRecordSize)
            break;
        const uint8_t *record = buf + off;
        const uint8_t *line = record + 1;
        const uint lineNo = slot < 18 ? slot + 6 : slot - 12;
        const int field = slot < 18 ? 0 : 1;

        switch (record[0] & 0x0f)
        {
            case kVbiTeletext:
            {
                {
                    QMutexLocker locker(avcodeclock);
                    if (m_tracks[kTrackTypeTeletextMenu].empty())
                        m_tracks[kTrackTypeTeletextMenu].emplace_back(stream->index, 0, 0, 0, 0);
                }
                m_ttd->Decode(line, kTeletextVbiLine);
                break;
            }
            case kVbiCaption:
            {
                if (lineNo != 21)
                    break;
                const auto word = static_cast<uint16_t>((line[1] << 8) | line[0]);
                if (cc608_good_parity(m_cc608Parity, word))
                    m_ccd608->FormatCCField(static_cast<int>(captionTime / 1000), field, word);
                // The clock runs with the lines, good or bad.
                captionTime += kCaptionLineUsecs;
                break;
            }
            case kVbiVps:
                m_ccd608->DecodeVPS(line);
                break;
            case kVbiWss:
                m_ccd608->DecodeWSS(line);
                break;
            default:
                break;
        }
        off += kVbiRecordSize;
    }

    m_lastCcPtsu = captionTime;
    RefreshCaptionTracks(true, false);
}

void AvFormatDecoder::ProcessDVBDataPacket(const AVStream * /*stream*/, const AVPacket *pkt)
{
    if (!pkt->data || pkt->size <= 0)
        return;
    const uint8_t *buf = pkt->data;
    const size_t size = static_cast<size_t>(pkt->size);

    for (size_t off = 0; off < size;)
    {
        const uint8_t unit = buf[off];
        switch (unit)
        {
            case kDvbDataIdentifier:
                off += 1;
                break;
            case kDvbTeletext:
            case kDvbTeletextSubtitle:
                if (size - off >= kDvbUnitSize)
                {
                    m_ttd->Decode(buf + off + kDvbUnitHeader,
                                  unit == kDvbTeletext ? kTeletextDvb : kTeletextDvbSubtitle);
                }
                off += kDvbUnitSize;
                break;
            case kDvbStuffing:
                off += kDvbStuffingSize;
                break;
            default:
                LOG(VB_VBI, LOG_ERR, LOC + QString("VBI: Unknown descriptor: %1").arg(unit));
                off += kDvbUnitSize;
                break;
        }
    }
}

// ---- data streams

bool AvFormatDecoder::ProcessDataPacket(AVStream *curstream, AVPacket *pkt,
                                        DecodeTypes decodetype)
{
    const MediaFormatBridge *bridge = m_ic ? MediaFormatGetBridge(m_ic) : nullptr;
    const uint32_t codecId = bridge ? bridge->StreamInfo(curstream).dataCodecId
                                    : static_cast<uint32_t>(kDataCodecNone);
    switch (codecId)
    {
        case kDataCodecMpeg2Vbi:
            ProcessVBIDataPacket(curstream, pkt);
            break;
        case kDataCodecDvbVbi:
            ProcessDVBDataPacket(curstream, pkt);
            break;
        case kDataCodecDsmccB:
        {
            ProcessCarouselPacket(curstream, pkt);
            // A radio channel's interactive picture is all there is to see.
            FillDummyVideoFrames();
            if (!(decodetype & kDecodeVideo))
                m_allowedQuit |= m_itv && m_itv->ImageHasChanged();
            break;
        }
        default:
            break;
    }
    return true;
}

void AvFormatDecoder::ProcessCarouselPacket(const AVStream *stream, const AVPacket *pkt)
{
    if (!m_itv && m_parent)
        m_itv = m_parent->GetInteractiveTV();
    if (!m_itv || !pkt->data || pkt->size <= 0)
        return;

    MediaFormatStreamInfo info;
    {
        QMutexLocker locker(avcodeclock);
        if (const MediaFormatBridge *bridge = m_ic ? MediaFormatGetBridge(m_ic) : nullptr)
            info = bridge->StreamInfo(stream);
    }

    const uint8_t *data = pkt->data;
    size_t left = static_cast<size_t>(pkt->size);
    while (left > 3)
    {
        const size_t sectionLen = 3 + (((data[1] & 0x0fU) << 8) | data[2]);
        if (sectionLen > left)
            break;
        m_itv->ProcessCarouselSection(data, static_cast<int>(sectionLen), info.componentTag,
                                      static_cast<unsigned>(info.carouselId),
                                      info.dataBroadcastId);
        data += sectionLen;
        left -= sectionLen;
    }
}

void AvFormatDecoder::ScanCarouselBootInfo(void)
{
    if (!m_ic)
        return;
    const std::vector<uint8_t> pmtBytes = afd::CurrentPmt(m_ic);
    if (pmtBytes.empty())
        return;
    if (!m_itv && m_parent)
        m_itv = m_parent->GetInteractiveTV();
    if (!m_itv)
        return;

    const ProgramMapTable pmt = ProgramMapTable::ViewData(pmtBytes.data());
    for (uint i = 0; i < pmt.StreamCount(); ++i)
    {
        if (!StreamID::IsObjectCarousel(pmt.StreamType(i)))
            continue;
        const DescriptorList desc = MPEGDescriptor::ParseOnlyInclude(
            pmt.StreamInfo(i), pmt.StreamInfoLength(i), DescriptorID::kDataBroadcastID);
        for (const unsigned char *d : desc)
            ScanBootDescriptor(d, m_itv);
    }
}
