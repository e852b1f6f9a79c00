// The tables that map PMT stream types, registration descriptors and
// descriptor tags to codecs, the parser of one elementary stream's
// descriptors, and the set-up of a new PES stream.

#include <cstring>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "mediaformatbridge.h"
#include "mpegts/mpegtsdemux_p.h"

namespace mpegts {

namespace {

struct StreamType
{
    uint32_t     key;
    AVMediaType  codecType;
    AVCodecID    codecId;
    uint32_t     dataCodec;
};

const StreamType kStandardTypes[] = {
    { 0x01, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0 },
    { 0x02, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0 },
    { 0x03, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3, 0 },
    { 0x04, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3, 0 },
    { 0x0b, AVMEDIA_TYPE_DATA,  AV_CODEC_ID_BIN_DATA, kDataCodecDsmccB },
    { 0x0f, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, 0 },
    { 0x10, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4, 0 },
    { 0x11, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC_LATM, 0 },
    { 0x1b, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 0 },
    { 0xd1, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_DIRAC, 0 },
    { 0xea, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_VC1, 0 },
};

const StreamType kHdmvTypes[] = {
    { 0x80, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_BLURAY, 0 },
    { 0x81, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0 },
    { 0x82, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 0 },
    { 0x83, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_TRUEHD, 0 },
    { 0x84, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_EAC3, 0 },
    { 0x85, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 0 },
    { 0x86, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 0 },
    { 0xa1, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_EAC3, 0 },
    { 0xa2, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 0 },
    { 0x90, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_HDMV_PGS_SUBTITLE, 0 },
};

const StreamType kOtherTypes[] = {
    { 0x81, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0 },
    { 0x87, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_EAC3, 0 },
    { 0x8a, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 0 },
};

const StreamType kRegistrationTypes[] = {
    { FourCC('d', 'r', 'a', 'c'), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_DIRAC, 0 },
    { FourCC('A', 'C', '-', '3'), AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0 },
    { FourCC('B', 'S', 'S', 'D'), AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_S302M, 0 },
    { FourCC('D', 'T', 'S', '1'), AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 0 },
    { FourCC('D', 'T', 'S', '2'), AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 0 },
    { FourCC('D', 'T', 'S', '3'), AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 0 },
    { FourCC('V', 'C', '-', '1'), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_VC1, 0 },
};

const StreamType kDescriptorTypes[] = {
    { 0x6a, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0 },
    { 0x7a, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_EAC3, 0 },
    { 0x7b, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 0 },
    { 0x13, AVMEDIA_TYPE_DATA,  AV_CODEC_ID_BIN_DATA, kDataCodecDsmccB },
    { 0x45, AVMEDIA_TYPE_DATA,  AV_CODEC_ID_BIN_DATA, kDataCodecDvbVbi },
    { 0x46, AVMEDIA_TYPE_DATA,  AV_CODEC_ID_BIN_DATA, kDataCodecDvbVbi },
    { 0x56, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVB_TELETEXT, 0 },
    { 0x59, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVB_SUBTITLE, 0 },
};

template <size_t N>
const StreamType *Find(const StreamType (&table)[N], uint32_t key)
{
    for (const StreamType &t : table)
    {
        if (t.key == key)
            return &t;
    }
    return nullptr;
}

void Apply(EsEntry *e, const StreamType *t)
{
    e->codecType = t->codecType;
    e->codecId = t->codecId;
    e->dataCodec = t->dataCodec;
}

// Applies a table entry to a stream; the data codec goes to the bridge.
void ApplyToStream(MpegTsContext *ts, AVStream *st, const StreamType *t)
{
    st->codecpar->codec_type = t->codecType;
    st->codecpar->codec_id = t->codecId;
    if (t->dataCodec && ts->bridge)
        ts->bridge->StreamInfoRef(st).dataCodecId = t->dataCodec;
}

void AppendLanguage(DescriptorInfo *info, const uint8_t *code)
{
    if (info->languageCount >= 63)
        return;
    char *out = info->language + info->languageCount * 4;
    if (info->languageCount > 0)
        out[-1] = ',';
    out[0] = char(code[0]);
    out[1] = char(code[1]);
    out[2] = char(code[2]);
    out[3] = '\0';
    ++info->languageCount;
}

} // namespace

void FindStreamTypeCodec(EsEntry *e, uint32_t progReg)
{
    e->codecType = AVMEDIA_TYPE_UNKNOWN;
    e->codecId = AV_CODEC_ID_NONE;
    e->dataCodec = 0;
    const StreamType *t = Find(kStandardTypes, uint32_t(e->streamType));
    if (!t)
    {
        if (progReg == FourCC('H', 'D', 'M', 'V'))
            t = Find(kHdmvTypes, uint32_t(e->streamType));
        else
            t = Find(kOtherTypes, uint32_t(e->streamType));
    }
    if (t)
        Apply(e, t);
}

int ParseEsDescriptor(EsEntry *e, int streamType, const uint8_t **pp,
                      const uint8_t *end)
{
    const uint8_t *p = *pp;
    if (end - p < 2)
        return -1;
    const int tag = p[0];
    const int len = p[1];
    p += 2;
    if (len > end - p)
        return -1;
    const uint8_t *descEnd = p + len;
    DescriptorInfo *info = &e->info;

    if (e->codecId == AV_CODEC_ID_NONE && streamType == 0x06)
    {
        if (const StreamType *t = Find(kDescriptorTypes, uint32_t(tag)))
            Apply(e, t);
    }

    switch (tag)
    {
        case 0x05:  // registration
            if (len >= 4)
            {
                info->registration = AV_RL32(p);
                if (e->codecId == AV_CODEC_ID_NONE && streamType == 0x06)
                {
                    if (const StreamType *t = Find(kRegistrationTypes, info->registration))
                        Apply(e, t);
                }
            }
            break;
        case 0x0a:  // ISO 639 language: code and audio type per entry
            for (int i = 0; i + 4 <= len; i += 4)
                AppendLanguage(info, p + i);
            break;
        case 0x13:  // carousel identifier
            info->carouselId = len >= 4 ? int64_t(AV_RB32(p)) : -1;
            break;
        case 0x46:  // VBI teletext
        case 0x56:  // teletext
            if (len >= 3)
                AppendLanguage(info, p);
            break;
        case 0x52:  // stream identifier
            info->componentTag = len >= 1 ? p[0] : -1;
            break;
        case 0x59:  // subtitling
        {
            if (len >= 3)
                AppendLanguage(info, p);
            // Behind the language and the subtitling type.
            const uint32_t composition = len >= 6 ? AV_RB16(p + 4) : 0xffff;
            const uint32_t ancillary = len >= 8 ? AV_RB16(p + 6) : 0xffff;
            info->subtitlePages = composition | (ancillary << 16);
            break;
        }
        case 0x66:  // data broadcast id
            info->dataBroadcastId = len >= 2 ? int(AV_RB16(p)) : -1;
            break;
        default:
            break;
    }
    *pp = descEnd;
    return 0;
}

int SetStreamInfo(AVStream *st, PesContext *pes, int streamType, uint32_t progReg)
{
    MpegTsContext *ts = pes->ts;
    const AVMediaType oldType = st->codecpar->codec_type;
    const AVCodecID oldId = st->codecpar->codec_id;

    SetPtsInfo(st, 33, 1, 90000);
    st->priv_data = pes;
    st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    st->codecpar->codec_id = AV_CODEC_ID_NONE;
    SetFullParsing(st);
    pes->st = st;
    pes->streamType = streamType;

    char reg[5] = { 0 };
    AV_WL32(reg, progReg);
    av_log(pes->stream, AV_LOG_DEBUG, "stream=%d stream_type=%x pid=%x prog_reg_desc=%.4s\n",
           st->index, pes->streamType, pes->pid, reg);

    st->codecpar->codec_tag = uint32_t(pes->streamType);

    if (const StreamType *t = Find(kStandardTypes, uint32_t(streamType)))
        ApplyToStream(ts, st, t);

    if ((progReg == FourCC('H', 'D', 'M', 'V') || progReg == FourCC('H', 'D', 'P', 'R')) &&
        st->codecpar->codec_id == AV_CODEC_ID_NONE)
    {
        if (const StreamType *t = Find(kHdmvTypes, uint32_t(streamType)))
            ApplyToStream(ts, st, t);
        if (streamType == 0x83)
        {
            // TrueHD carries an AC-3 core, which gets a stream of its own on
            // the same PID.
            auto *subPes = static_cast<PesContext *>(av_malloc(sizeof(PesContext)));
            if (!subPes)
                return AVERROR(ENOMEM);
            memcpy(subPes, pes, sizeof(PesContext));
            AVStream *sub = avformat_new_stream(pes->stream, nullptr);
            if (!sub)
            {
                av_free(subPes);
                return AVERROR(ENOMEM);
            }
            sub->id = pes->pid;
            SetPtsInfo(sub, 33, 1, 90000);
            sub->priv_data = subPes;
            sub->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
            sub->codecpar->codec_id = AV_CODEC_ID_AC3;
            SetFullParsing(sub);
            pes->subSt = sub;
            subPes->subSt = sub;
        }
    }
    if (st->codecpar->codec_id == AV_CODEC_ID_NONE)
    {
        if (const StreamType *t = Find(kOtherTypes, uint32_t(streamType)))
            ApplyToStream(ts, st, t);
    }
    if (st->codecpar->codec_id == AV_CODEC_ID_NONE)
    {
        st->codecpar->codec_type = oldType;
        st->codecpar->codec_id = oldId;
    }
    return 0;
}

const char *CodecName(MpegTsContext *ts, const AVStream *st)
{
    if (ts->bridge)
    {
        if (const char *name = MediaFormatDataCodecName(ts->bridge->StreamInfo(st).dataCodecId))
            return name;
    }
    return avcodec_get_name(st->codecpar->codec_id);
}

} // namespace mpegts
