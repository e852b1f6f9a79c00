#include "mediamaker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace mediatest
{
namespace
{
struct Encoder
{
    AVCodecContext *ctx {nullptr};
    AVStream       *st {nullptr};
    AVFrame        *frame {nullptr};
    int64_t         next {0};    // pts of the next frame, codec time base
    bool            video {true};
    bool            subtitle {false};
    bool            a53 {false};
    bool            firstChannelOnly {false};

    ~Encoder()
    {
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }

    double NextTime(void) const { return next * av_q2d(ctx->time_base); }
};

std::string OpenSubtitleEncoder(const StreamSpec &s, const AVCodec *codec, Encoder &e);

std::string OpenEncoder(AVFormatContext *oc, const StreamSpec &s, Encoder &e)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(s.encoder.c_str());
    if (!codec)
        return "no encoder " + s.encoder;
    e.video = s.video && !s.subtitle;
    e.subtitle = s.subtitle;
    e.a53 = e.video && s.a53Captions;
    e.ctx = avcodec_alloc_context3(codec);
    e.st = avformat_new_stream(oc, nullptr);
    if (!e.ctx || !e.st)
        return "out of memory";
    if (s.subtitle)
        return OpenSubtitleEncoder(s, codec, e);
    if (s.video)
    {
        e.ctx->width = s.width;
        e.ctx->height = s.height;
        e.ctx->pix_fmt = s.pixFmt.empty() ? AV_PIX_FMT_YUV420P
                                          : av_get_pix_fmt(s.pixFmt.c_str());
        if (e.ctx->pix_fmt == AV_PIX_FMT_NONE)
            return "no pixel format " + s.pixFmt;
        e.ctx->time_base = AVRational{s.fpsDen, s.fpsNum};
        e.ctx->framerate = AVRational{s.fpsNum, s.fpsDen};
        e.ctx->gop_size = s.gop;
        e.ctx->max_b_frames = s.maxBFrames;
        if (s.encoder == "libx264")
            av_opt_set(e.ctx->priv_data, "preset", "ultrafast", 0);
    }
    else
    {
        e.ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0]
                                               : AV_SAMPLE_FMT_S16;
        e.ctx->sample_rate = s.sampleRate;
        av_channel_layout_default(&e.ctx->ch_layout, s.channels);
        // An encoder that lists its layouts gets its first of that count.
        for (const AVChannelLayout *l = codec->ch_layouts; l && l->nb_channels; ++l)
        {
            if (l->nb_channels == s.channels)
            {
                av_channel_layout_copy(&e.ctx->ch_layout, l);
                break;
            }
        }
        e.ctx->time_base = AVRational{1, s.sampleRate};
        if (s.encoder == "aac" || s.encoder == "dca")
            e.ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        e.firstChannelOnly = s.firstChannelOnly;
    }
    if (s.bitRate)
        e.ctx->bit_rate = s.bitRate;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        e.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.ctx, codec, nullptr) < 0)
        return "cannot open " + s.encoder;
    if (avcodec_parameters_from_context(e.st->codecpar, e.ctx) < 0)
        return "no parameters";
    e.st->time_base = e.ctx->time_base;
    if (s.video)
        e.st->avg_frame_rate = e.ctx->framerate;
    if (!s.language.empty())
        av_dict_set(&e.st->metadata, "language", s.language.c_str(), 0);
    e.st->disposition = s.disposition;

    e.frame = av_frame_alloc();
    if (s.video)
    {
        e.frame->format = e.ctx->pix_fmt;
        e.frame->width = e.ctx->width;
        e.frame->height = e.ctx->height;
    }
    else
    {
        e.frame->format = e.ctx->sample_fmt;
        e.frame->sample_rate = e.ctx->sample_rate;
        av_channel_layout_copy(&e.frame->ch_layout, &e.ctx->ch_layout);
        e.frame->nb_samples = e.ctx->frame_size ? e.ctx->frame_size : 1152;
    }
    if (av_frame_get_buffer(e.frame, 0) < 0)
        return "no frame buffer";
    return std::string();
}

// The text encoders read their captions as ASS events: they need the
// script header that says which fields an event has.
const char kAssHeader[] =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
    "SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, "
    "StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
    "Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\r\n\r\n"
    "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
    "MarginV, Effect, Text\r\n";

std::string OpenSubtitleEncoder(const StreamSpec &s, const AVCodec *codec, Encoder &e)
{
    e.ctx->time_base = AVRational{1, 1000};
    e.ctx->width = 720;
    e.ctx->height = 576;
    const bool bitmap = codec->id == AV_CODEC_ID_DVB_SUBTITLE || codec->id == AV_CODEC_ID_XSUB;
    if (!bitmap)
    {
        e.ctx->subtitle_header = reinterpret_cast<uint8_t *>(av_strdup(kAssHeader));
        e.ctx->subtitle_header_size = static_cast<int>(strlen(kAssHeader));
    }
    if (avcodec_open2(e.ctx, codec, nullptr) < 0)
        return "cannot open " + s.encoder;
    if (avcodec_parameters_from_context(e.st->codecpar, e.ctx) < 0)
        return "no parameters";
    if (codec->id == AV_CODEC_ID_DVB_SUBTITLE && !e.st->codecpar->extradata)
    {
        // Composition page 1, ancillary page 1, normal subtitles: what a
        // broadcast's subtitling descriptor would give.
        static const uint8_t kPages[5] = {0x00, 0x01, 0x00, 0x01, 0x10};
        e.st->codecpar->extradata = static_cast<uint8_t *>(
            av_mallocz(sizeof(kPages) + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(e.st->codecpar->extradata, kPages, sizeof(kPages));
        e.st->codecpar->extradata_size = sizeof(kPages);
    }
    e.st->time_base = e.ctx->time_base;
    e.st->disposition = s.disposition;
    e.next = 500;
    if (!s.language.empty())
        av_dict_set(&e.st->metadata, "language", s.language.c_str(), 0);
    return std::string();
}

// One caption, shown for 800 ms from the encoder's next time.
bool WriteSubtitle(AVFormatContext *oc, Encoder &e, AVPacket *pkt)
{
    AVSubtitleRect rect {};
    AVSubtitle sub {};
    AVSubtitleRect *rects[1] = {&rect};
    uint8_t pixels[16 * 4];
    uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    std::string line = "0,0,Default,,0,0,0,,Caption " + std::to_string(e.next / 1000);
    if (e.ctx->codec_id == AV_CODEC_ID_DVB_SUBTITLE || e.ctx->codec_id == AV_CODEC_ID_XSUB)
    {
        for (size_t i = 0; i < sizeof(pixels); ++i)
            pixels[i] = static_cast<uint8_t>((i / 3) % 4);
        rect.type = SUBTITLE_BITMAP;
        rect.x = 100;
        rect.y = 400;
        rect.w = 16;
        rect.h = 4;
        rect.nb_colors = 4;
        rect.data[0] = pixels;
        rect.linesize[0] = 16;
        rect.data[1] = reinterpret_cast<uint8_t *>(palette);
        rect.linesize[1] = 4;
    }
    else
    {
        rect.type = SUBTITLE_ASS;
        rect.ass = line.data();
    }
    sub.num_rects = 1;
    sub.rects = rects;
    sub.start_display_time = 0;
    sub.end_display_time = 800;
    sub.pts = av_rescale_q(e.next, AVRational{1, 1000}, AV_TIME_BASE_Q);

    uint8_t buf[65536];
    const int size = avcodec_encode_subtitle(e.ctx, buf, sizeof(buf), &sub);
    if (size <= 0 || av_new_packet(pkt, size) < 0)
        return false;
    memcpy(pkt->data, buf, static_cast<size_t>(size));
    pkt->pts = av_rescale_q(e.next, e.ctx->time_base, e.st->time_base);
    pkt->dts = pkt->pts;
    pkt->duration = av_rescale_q(800, e.ctx->time_base, e.st->time_base);
    pkt->stream_index = e.st->index;
    e.next += 1000;
    return av_interleaved_write_frame(oc, pkt) >= 0;
}

void FillFrame(Encoder &e)
{
    av_frame_make_writable(e.frame);
    if (e.video)
    {
        const int i = static_cast<int>(e.next);
        for (int y = 0; y < e.frame->height; ++y)
            for (int x = 0; x < e.frame->width; ++x)
                e.frame->data[0][y * e.frame->linesize[0] + x] =
                    static_cast<uint8_t>(x * 3 + y + i * 5);
        // Chroma that differs between rows and pictures, so that a plane
        // read from the wrong place shows.
        const AVPixFmtDescriptor *desc =
            av_pix_fmt_desc_get(static_cast<AVPixelFormat>(e.frame->format));
        const int ch = AV_CEIL_RSHIFT(e.frame->height, desc->log2_chroma_h);
        const int cw = AV_CEIL_RSHIFT(e.frame->width, desc->log2_chroma_w);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < ch; ++y)
                memset(e.frame->data[p] + y * e.frame->linesize[p],
                       96 + ((i + y * p) % 64), cw);
        av_frame_remove_side_data(e.frame, AV_FRAME_DATA_A53_CC);
        if (e.a53)
        {
            const std::vector<uint8_t> cc = A53Triples(e.next);
            AVFrameSideData *sd =
                av_frame_new_side_data(e.frame, AV_FRAME_DATA_A53_CC, cc.size());
            if (sd)
                memcpy(sd->data, cc.data(), cc.size());
        }
        e.frame->pts = e.next++;
        return;
    }
    // A quiet tone in whatever sample format the encoder takes; planar
    // and packed layouts get the same value in every sample slot.
    const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(e.frame->format));
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(e.frame->format));
    const int channels = e.frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    const int perPlane = e.frame->nb_samples * (planar ? 1 : channels);
    for (int p = 0; p < planes; ++p)
    {
        for (int n = 0; n < perPlane; ++n)
        {
            const int64_t t = e.next + n / (planar ? 1 : channels);
            const int channel = planar ? p : n % channels;
            const double v = (e.firstChannelOnly && channel > 0)
                ? 0.0 : 0.2 * std::sin(2 * M_PI * 440.0 * t / 48000.0);
            uint8_t *dst = e.frame->data[p] + n * bytes;
            switch (e.frame->format)
            {
                case AV_SAMPLE_FMT_FLT:
                case AV_SAMPLE_FMT_FLTP:
                {
                    const float f = static_cast<float>(v);
                    memcpy(dst, &f, sizeof(f));
                    break;
                }
                case AV_SAMPLE_FMT_S32:
                case AV_SAMPLE_FMT_S32P:
                {
                    const int32_t s = static_cast<int32_t>(v * 2147483647.0);
                    memcpy(dst, &s, sizeof(s));
                    break;
                }
                default:
                {
                    const int16_t s = static_cast<int16_t>(v * 32767.0);
                    memcpy(dst, &s, sizeof(s));
                    break;
                }
            }
        }
    }
    e.frame->pts = e.next;
    e.next += e.frame->nb_samples;
}

bool Drain(AVFormatContext *oc, Encoder &e, AVPacket *pkt)
{
    int ret = 0;
    while ((ret = avcodec_receive_packet(e.ctx, pkt)) >= 0)
    {
        av_packet_rescale_ts(pkt, e.ctx->time_base, e.st->time_base);
        pkt->stream_index = e.st->index;
        if (av_interleaved_write_frame(oc, pkt) < 0)
            return false;
    }
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}
} // namespace

namespace
{
// The byte with its top bit set when that gives it odd parity.
uint8_t OddParity(uint8_t b)
{
    int ones = 0;
    for (int i = 0; i < 7; ++i)
        ones += (b >> i) & 1;
    return static_cast<uint8_t>((b & 0x7f) | ((ones & 1) ? 0 : 0x80));
}
} // namespace

uint16_t A53Word608(int64_t n)
{
    const uint8_t first = OddParity(static_cast<uint8_t>('A' + n % 26));
    const uint8_t second = OddParity(static_cast<uint8_t>('a' + n % 26));
    return static_cast<uint16_t>((second << 8) | first);
}

std::vector<uint8_t> A53Triples(int64_t n)
{
    const uint16_t word = A53Word608(n);
    return {0xFC, static_cast<uint8_t>(word & 0xff), static_cast<uint8_t>(word >> 8),
            0xFF, static_cast<uint8_t>(n & 0x3f), 0x21,
            0xFE, 0x41, 0x42};
}

bool HaveEncoder(const char *name)
{
    return avcodec_find_encoder_by_name(name) != nullptr;
}

std::string MakeMedia(const QString &path, const MediaSpec &spec)
{
    const QByteArray file = path.toUtf8();
    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, spec.format.c_str(),
                                       file.constData()) < 0)
        return "no muxer " + spec.format;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> guard(
        oc, [](AVFormatContext *c) {
            if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
                avio_closep(&c->pb);
            avformat_free_context(c);
        });

    std::vector<std::unique_ptr<Encoder>> encoders;
    for (const StreamSpec &s : spec.streams)
    {
        encoders.push_back(std::make_unique<Encoder>());
        std::string err = OpenEncoder(oc, s, *encoders.back());
        if (!err.empty())
            return err;
        if (s.video && spec.rotate180)
        {
            uint8_t *side = av_stream_new_side_data(encoders.back()->st,
                                                    AV_PKT_DATA_DISPLAYMATRIX,
                                                    9 * sizeof(int32_t));
            if (!side)
                return "no side data";
            av_display_rotation_set(reinterpret_cast<int32_t *>(side), 180);
        }
    }

    if (!spec.chapters.empty())
    {
        oc->chapters = static_cast<AVChapter **>(
            av_calloc(spec.chapters.size(), sizeof(AVChapter *)));
        for (size_t i = 0; i < spec.chapters.size(); ++i)
        {
            auto *ch = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
            ch->id = static_cast<int64_t>(i + 1);
            ch->time_base = AVRational{1, 1000};
            ch->start = static_cast<int64_t>(spec.chapters[i] * 1000);
            ch->end = i + 1 < spec.chapters.size()
                ? static_cast<int64_t>(spec.chapters[i + 1] * 1000)
                : static_cast<int64_t>(spec.seconds * 1000);
            av_dict_set(&ch->metadata, "title", ("Chapter " + std::to_string(i + 1)).c_str(), 0);
            oc->chapters[i] = ch;
            oc->nb_chapters = static_cast<unsigned>(i + 1);
        }
    }

    if (!(oc->oformat->flags & AVFMT_NOFILE) &&
        avio_open(&oc->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
        return "cannot create " + path.toStdString();
    if (avformat_write_header(oc, nullptr) < 0)
        return "avformat_write_header failed";

    AVPacket *pkt = av_packet_alloc();
    bool ok = true;
    for (;;)
    {
        // The encoder furthest behind goes next, so the muxer interleaves.
        Encoder *next = nullptr;
        for (auto &e : encoders)
            if (e->NextTime() < spec.seconds && (!next || e->NextTime() < next->NextTime()))
                next = e.get();
        if (!next || !ok)
            break;
        if (next->subtitle)
        {
            ok = WriteSubtitle(oc, *next, pkt);
            continue;
        }
        FillFrame(*next);
        ok = avcodec_send_frame(next->ctx, next->frame) >= 0 && Drain(oc, *next, pkt);
    }
    for (auto &e : encoders)
    {
        if (!e->subtitle)
            ok = ok && avcodec_send_frame(e->ctx, nullptr) >= 0 && Drain(oc, *e, pkt);
    }
    av_packet_free(&pkt);
    if (!ok)
        return "encoding failed";
    if (av_write_trailer(oc) < 0)
        return "av_write_trailer failed";
    return std::string();
}
} // namespace mediatest
