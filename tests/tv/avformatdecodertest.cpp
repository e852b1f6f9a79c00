#include "avformatdecodertest.h"

#include <QFile>

#include "fuzzseed.h"

#include <mutex>

namespace avdectest
{
namespace
{
using mediatest::MediaSpec;
using mediatest::StreamSpec;

StreamSpec Video(const char *encoder, int w, int h, int bframes = 0,
                 const char *pixfmt = "")
{
    StreamSpec s {true, encoder, w, h, 25, 1, 0, ""};
    s.maxBFrames = bframes;
    s.pixFmt = pixfmt;
    return s;
}

StreamSpec Audio(void)
{
    return StreamSpec {false, "mp2", 0, 0, 0, 0, 0, "eng"};
}

// An elementary stream without its GOP headers (start code and 4 bytes).
QByteArray StripGops(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size();)
    {
        if (i + 8 <= in.size() && in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1 &&
            static_cast<uint8_t>(in[i + 3]) == 0xB8)
        {
            i += 8;
            continue;
        }
        out.append(in[i++]);
    }
    return out;
}

TempDir *MakeFiles(void)
{
    auto *dir = new TempDir();
    const char *h264 = mediatest::HaveEncoder("libx264") ? "libx264" : nullptr;
    struct File
    {
        const char *name;
        MediaSpec   spec;
    };
    std::vector<File> files = {
        {"short.ts", {"mpegts", {Video("mpeg2video", 64, 48), Audio()}, 4.0, {}, false}},
        {"long.ts", {"mpegts", {Video("mpeg2video", 64, 48), Audio()}, 12.0, {}, false}},
        {"bframes.ts", {"mpegts", {Video("mpeg2video", 640, 480, 2)}, 41.0, {}, false}},
        {"yuv422.ts", {"mpegts", {Video("mpeg2video", 640, 480, 2, "yuv422p")}, 1.2, {}, false}},
        {"wide.ts", {"mpegts", {Video("mpeg2video", 720, 576, 2)}, 1.2, {}, false}},
        {"gop.m2v", {"mpeg2video", {Video("mpeg2video", 64, 48)}, 4.0, {}, false}},
        {"audio.ts", {"mpegts", {Audio()}, 2.0, {}, false}},
        {"chapters.mkv", {"matroska", {Video("mpeg2video", 64, 48)}, 4.0, {1.0, 2.0, 3.0}, false}},
        {"onechapter.mkv", {"matroska", {Video("mpeg2video", 64, 48)}, 2.0, {0.5}, false}},
    };
    if (h264)
    {
        files.push_back({"h264.ts", {"mpegts", {Video(h264, 64, 48)}, 4.0, {}, false}});
        files.push_back({"h264.mp4", {"mp4", {Video(h264, 64, 48)}, 2.0, {}, false}});
    }
    for (const File &f : files)
    {
        const std::string err = mediatest::MakeMedia(dir->FilePath(f.name), f.spec);
        if (!err.empty())
            ADD_FAILURE() << f.name << ": " << err;
        // Finished recordings: the ring buffer must not wait at their end
        // for more to be written.
        QFile file(dir->FilePath(f.name));
        if (file.open(QIODevice::ReadWrite))
        {
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                             QFileDevice::FileModificationTime);
            if (file.size() < 256 * 1024)
                WriteSeed("avformatdecoder", f.name, file.readAll());
        }
    }
    QFile gop(dir->FilePath("gop.m2v"));
    if (gop.open(QIODevice::ReadOnly))
        dir->WriteFile("nogop.m2v", StripGops(gop.readAll()));
    QFile nogop(dir->FilePath("nogop.m2v"));
    if (nogop.open(QIODevice::ReadWrite))
        nogop.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                          QFileDevice::FileModificationTime);
    return dir;
}
} // namespace

QString AvDecoderFiles::Path(const char *name)
{
    static std::once_flag once;
    static TempDir *dir = nullptr;
    std::call_once(once, [] { dir = MakeFiles(); });
    return dir->FilePath(name);
}

std::vector<PlainPicture> DecodePlain(const QString &path, int width, int height,
                                      size_t limit)
{
    std::vector<PlainPicture> out;
    AVFormatContext *ic = nullptr;
    const QByteArray file = path.toUtf8();
    if (avformat_open_input(&ic, file.constData(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(ic, nullptr);
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext *ctx = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx)
    {
        avcodec_parameters_to_context(ctx, ic->streams[index]->codecpar);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
    }
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const auto take = [&]() {
        while (avcodec_receive_frame(ctx, frame) >= 0 && out.size() < limit)
        {
            const uint64_t luma =
                PoolPlayer::Sum(frame->data[0], frame->linesize[0], width, height);
            const uint64_t chroma =
                PoolPlayer::Sum(frame->data[1], frame->linesize[1], width / 2, height / 2) * 3 +
                PoolPlayer::Sum(frame->data[2], frame->linesize[2], width / 2, height / 2);
            out.push_back({luma, chroma});
            av_frame_unref(frame);
        }
    };
    while (ctx && out.size() < limit && av_read_frame(ic, pkt) >= 0)
    {
        if (pkt->stream_index == index)
        {
            avcodec_send_packet(ctx, pkt);
            take();
        }
        av_packet_unref(pkt);
    }
    if (ctx)
    {
        avcodec_send_packet(ctx, nullptr);
        take();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&ic);
    return out;
}
} // namespace avdectest
