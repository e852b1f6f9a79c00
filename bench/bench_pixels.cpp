// The pixel kernels of the TV library on 720x576 and 1920x1080 frames,
// against the scaler (libswscale) and libyuv doing the same job:
// - YV12 packing for the OpenGL path, progressive and interlaced, against
//   YUV420P to BGRA and to UYVY422 through a held scaler context (fast
//   bilinear) and libyuv's I420ToARGB;
// - 4:2:0 to ARGB32 (ordinary and streaming stores) and RGB565, YV12 to
//   UYVY and back, against libyuv's I420ToARGB, I420ToRGB565, I420ToUYVY
//   and UYVYToI420;
// - the OSD blend over a whole frame and over a 1920x200 band against
//   libyuv's I420Blend on the same region;
// - the shared picture conversion against the scaler with a context held
//   by the caller, once with one conversion and once with two alternating.
// Printed as ratios, time per frame.

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <libyuv.h>

#include "benchratio.h"
#include "osdblend.h"
#include "videoframe.h"
#include "yuv2rgb.h"
#include "yv12pack.h"
#include "zorvavutil.h"

namespace
{
int HeightOf(int width)
{
    return width == 720 ? 576 : 1080;
}

// A planar 4:2:0 picture without gaps, filled with noise.
struct Yv12
{
    explicit Yv12(int w, int h) : width(w), height(h), bytes(size_t(w) * h * 3 / 2)
    {
        std::mt19937 rng(1);
        for (auto &b : bytes)
            b = uint8_t(rng());
        pitches[0] = w;
        pitches[1] = pitches[2] = w / 2;
        offsets[0] = 0;
        offsets[1] = w * h;
        offsets[2] = w * h + (w / 2) * (h / 2);
    }
    uint8_t *Plane(int i) { return bytes.data() + offsets[i]; }

    int                  width;
    int                  height;
    std::vector<uint8_t> bytes;
    int                  pitches[3];
    int                  offsets[3];
};

void Done(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations());
}

// A scaler context the caller holds, as the reference of every sws pair.
struct HeldScaler
{
    HeldScaler(int w, int h, AVPixelFormat from, AVPixelFormat to)
        : ctx(sws_getContext(w, h, from, w, h, to, SWS_FAST_BILINEAR,
                             nullptr, nullptr, nullptr))
    {
    }
    ~HeldScaler() { sws_freeContext(ctx); }
    SwsContext *ctx;
};

void ScaleFromYv12(benchmark::State &state, AVPixelFormat to, int bytesPerPixel)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Yv12 src(w, h);
    std::vector<uint8_t> dst(size_t(w) * h * bytesPerPixel);
    HeldScaler scaler(w, h, AV_PIX_FMT_YUV420P, to);
    const uint8_t *planes[3] = {src.Plane(0), src.Plane(1), src.Plane(2)};
    uint8_t *out[1] = {dst.data()};
    const int outPitch[1] = {w * bytesPerPixel};
    for (auto _ : state)
    {
        sws_scale(scaler.ctx, planes, src.pitches, 0, h, out, outPitch);
        benchmark::DoNotOptimize(dst.data());
    }
    Done(state);
}

void LibyuvArgb(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Yv12 src(w, h);
    std::vector<uint8_t> dst(size_t(w) * h * 4);
    for (auto _ : state)
    {
        libyuv::I420ToARGB(src.Plane(0), w, src.Plane(1), w / 2, src.Plane(2), w / 2,
                           dst.data(), w * 4, w, h);
        benchmark::DoNotOptimize(dst.data());
    }
    Done(state);
}

template <void (*kPack)(const unsigned char *, unsigned char *, const int *,
                        const int *, QSize)>
void Pack(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Yv12 src(w, h);
    std::vector<uint8_t> dst(size_t(w) * h * 4);
    for (auto _ : state)
    {
        kPack(src.bytes.data(), dst.data(), src.offsets, src.pitches, QSize(w, h));
        benchmark::DoNotOptimize(dst.data());
    }
    Done(state);
}

void BM_PackProgressive_Zorv(benchmark::State &state) { Pack<PackProgressiveFrame>(state); }
void BM_PackProgressive_SwsBgra(benchmark::State &state) { ScaleFromYv12(state, AV_PIX_FMT_BGRA, 4); }
void BM_PackProgressive_SwsUyvy(benchmark::State &state) { ScaleFromYv12(state, AV_PIX_FMT_UYVY422, 2); }
void BM_PackProgressive_LibyuvArgb(benchmark::State &state) { LibyuvArgb(state); }
void BM_PackInterlaced_Zorv(benchmark::State &state) { Pack<PackInterlacedFrame>(state); }
void BM_PackInterlaced_SwsBgra(benchmark::State &state) { ScaleFromYv12(state, AV_PIX_FMT_BGRA, 4); }
void BM_PackInterlaced_SwsUyvy(benchmark::State &state) { ScaleFromYv12(state, AV_PIX_FMT_UYVY422, 2); }
void BM_PackInterlaced_LibyuvArgb(benchmark::State &state) { LibyuvArgb(state); }

template <Yuv420ToRgbFunc kConvert, int kBytesPerPixel>
void ToRgb(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Yv12 src(w, h);
    std::vector<uint8_t> dst(size_t(w) * h * kBytesPerPixel + 64);
    // Whole cache lines, as a frame buffer would be.
    uint8_t *out = dst.data() + (64 - reinterpret_cast<uintptr_t>(dst.data()) % 64) % 64;
    for (auto _ : state)
    {
        kConvert(out, src.Plane(0), src.Plane(1), src.Plane(2), w, h,
                 w * kBytesPerPixel, w, w / 2, 1);
        benchmark::DoNotOptimize(out);
    }
    Done(state);
}

void LibyuvRgb565(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Yv12 src(w, h);
    std::vector<uint8_t> dst(size_t(w) * h * 2);
    for (auto _ : state)
    {
        libyuv::I420ToRGB565(src.Plane(0), w, src.Plane(1), w / 2, src.Plane(2), w / 2,
                             dst.data(), w * 2, w, h);
        benchmark::DoNotOptimize(dst.data());
    }
    Done(state);
}

void BM_Yuv420ToArgb32_Zorv(benchmark::State &state) { ToRgb<Yuv420ToArgb32, 4>(state); }
void BM_Yuv420ToArgb32_LibyuvArgb(benchmark::State &state) { LibyuvArgb(state); }
void BM_Yuv420ToArgb32Nt_Zorv(benchmark::State &state) { ToRgb<Yuv420ToArgb32Nt, 4>(state); }
void BM_Yuv420ToArgb32Nt_LibyuvArgb(benchmark::State &state) { LibyuvArgb(state); }
void BM_Yuv420ToRgb565_Zorv(benchmark::State &state) { ToRgb<Yuv420ToRgb565, 2>(state); }
void BM_Yuv420ToRgb565_LibyuvRgb565(benchmark::State &state) { LibyuvRgb565(state); }

void BM_Yv12ToUyvy_Zorv(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Yv12 src(w, h);
    std::vector<uint8_t> dst(size_t(w) * h * 2);
    for (auto _ : state)
    {
        Yv12ToUyvyVector(dst.data(), w * 2, src.Plane(0), src.Plane(1), src.Plane(2),
                         w, w / 2, w / 2, w, h);
        benchmark::DoNotOptimize(dst.data());
    }
    Done(state);
}

void BM_Yv12ToUyvy_LibyuvUyvy(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Yv12 src(w, h);
    std::vector<uint8_t> dst(size_t(w) * h * 2);
    for (auto _ : state)
    {
        libyuv::I420ToUYVY(src.Plane(0), w, src.Plane(1), w / 2, src.Plane(2), w / 2,
                           dst.data(), w * 2, w, h);
        benchmark::DoNotOptimize(dst.data());
    }
    Done(state);
}

std::vector<uint8_t> Uyvy(int w, int h)
{
    std::vector<uint8_t> bytes(size_t(w) * h * 2);
    std::mt19937 rng(2);
    for (auto &b : bytes)
        b = uint8_t(rng());
    return bytes;
}

void BM_UyvyToYv12_Zorv(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    const std::vector<uint8_t> src = Uyvy(w, h);
    Yv12 dst(w, h);
    for (auto _ : state)
    {
        UyvyToYv12(dst.Plane(0), dst.Plane(1), dst.Plane(2), w, w / 2, w / 2,
                   src.data(), w * 2, w, h);
        benchmark::DoNotOptimize(dst.bytes.data());
    }
    Done(state);
}

void BM_UyvyToYv12_LibyuvI420(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    const std::vector<uint8_t> src = Uyvy(w, h);
    Yv12 dst(w, h);
    for (auto _ : state)
    {
        libyuv::UYVYToI420(src.data(), w * 2, dst.Plane(0), w, dst.Plane(1), w / 2,
                           dst.Plane(2), w / 2, w, h);
        benchmark::DoNotOptimize(dst.bytes.data());
    }
    Done(state);
}

// The OSD: premultiplied YUVA noise, as the painter would leave it, and
// the same picture as planes plus an alpha plane for libyuv.
struct Osd
{
    Osd(int w, int h) : image(w, h, QImage::Format_ARGB32_Premultiplied), planes(w, h),
                        alpha(size_t(w) * h)
    {
        std::mt19937 rng(3);
        for (int y = 0; y < h; ++y)
        {
            uchar *line = image.scanLine(y);
            for (int x = 0; x < w; ++x)
            {
                int a = int(rng() % 256);
                for (int c = 0; c < 3; ++c)
                    line[4 * x + c] = uchar(a ? rng() % (a + 1) : 0);
                line[4 * x + 3] = uchar(a);
                alpha[size_t(y) * w + x] = uint8_t(a);
                planes.Plane(0)[y * w + x] = line[4 * x + 2];
                planes.Plane(1)[(y / 2) * (w / 2) + x / 2] = line[4 * x + 1];
                planes.Plane(2)[(y / 2) * (w / 2) + x / 2] = line[4 * x];
            }
        }
    }
    QImage               image;
    Yv12                 planes;
    std::vector<uint8_t> alpha;
};

// Arguments: frame width, and the height of the blended band (0: the
// whole frame).
int BandOf(benchmark::State &state, int h)
{
    return state.range(1) ? int(state.range(1)) : h;
}

void BM_OsdBlend_Zorv(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    const int band = BandOf(state, h);
    Yv12 video(w, h);
    Osd osd(w, h);
    VideoFrame_ frame;
    frame.codec = FMT_YV12;
    frame.buf = video.bytes.data();
    frame.width = w;
    frame.height = h;
    for (int i = 0; i < 3; ++i)
    {
        frame.pitches[i] = video.pitches[i];
        frame.offsets[i] = video.offsets[i];
    }
    const int top = h - band;
    for (auto _ : state)
    {
        yuv888_to_yv12(&frame, &osd.image, 0, top, w, h);
        benchmark::DoNotOptimize(video.bytes.data());
    }
    Done(state);
}

void BM_OsdBlend_LibyuvBlend(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    const int band = BandOf(state, h);
    Yv12 video(w, h);
    Osd osd(w, h);
    const int top = h - band;
    auto at = [&](Yv12 &p, int plane) {
        int rows = plane ? top / 2 : top;
        return p.Plane(plane) + rows * p.pitches[plane];
    };
    for (auto _ : state)
    {
        libyuv::I420Blend(at(osd.planes, 0), w, at(osd.planes, 1), w / 2,
                          at(osd.planes, 2), w / 2, at(video, 0), w, at(video, 1), w / 2,
                          at(video, 2), w / 2, osd.alpha.data() + size_t(top) * w, w,
                          at(video, 0), w, at(video, 1), w / 2, at(video, 2), w / 2,
                          w, band);
        benchmark::DoNotOptimize(video.bytes.data());
    }
    Done(state);
}

// The shared conversion: YUV420P to BGRA, and for the alternating pair
// also BGRA to YUV420P, each call on the process-wide context.
struct Pictures
{
    Pictures(int w, int h) : yuv(w, h), bgra(size_t(w) * h * 4)
    {
        src = av_frame_alloc();
        dst = av_frame_alloc();
        av_image_fill_arrays(src->data, src->linesize, yuv.bytes.data(),
                             AV_PIX_FMT_YUV420P, w, h, 1);
        av_image_fill_arrays(dst->data, dst->linesize, bgra.data(), AV_PIX_FMT_BGRA,
                             w, h, 1);
    }
    ~Pictures()
    {
        av_frame_free(&src);
        av_frame_free(&dst);
    }
    Yv12                 yuv;
    std::vector<uint8_t> bgra;
    AVFrame             *src;
    AVFrame             *dst;
};

void BM_SwsConvert_Zorv(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Pictures p(w, h);
    for (auto _ : state)
        zorv_sws_img_convert(p.dst, AV_PIX_FMT_BGRA, p.src, AV_PIX_FMT_YUV420P, w, h);
    Done(state);
}

void BM_SwsConvert_SwsHeld(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Pictures p(w, h);
    HeldScaler scaler(w, h, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA);
    for (auto _ : state)
        sws_scale(scaler.ctx, p.src->data, p.src->linesize, 0, h, p.dst->data,
                  p.dst->linesize);
    Done(state);
}

// Two conversions a round, so the shared context is made anew each call.
void BM_SwsAlternating_Zorv(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Pictures p(w, h);
    for (auto _ : state)
    {
        zorv_sws_img_convert(p.dst, AV_PIX_FMT_BGRA, p.src, AV_PIX_FMT_YUV420P, w, h);
        zorv_sws_img_convert(p.src, AV_PIX_FMT_YUV420P, p.dst, AV_PIX_FMT_BGRA, w, h);
    }
    Done(state);
}

void BM_SwsAlternating_SwsHeld(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = HeightOf(w);
    Pictures p(w, h);
    HeldScaler there(w, h, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA);
    HeldScaler back(w, h, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P);
    for (auto _ : state)
    {
        sws_scale(there.ctx, p.src->data, p.src->linesize, 0, h, p.dst->data,
                  p.dst->linesize);
        sws_scale(back.ctx, p.dst->data, p.dst->linesize, 0, h, p.src->data,
                  p.src->linesize);
    }
    Done(state);
}
} // namespace

#define FRAMES(bm) BENCHMARK(bm)->Arg(720)->Arg(1920)->Unit(benchmark::kMicrosecond)
FRAMES(BM_PackProgressive_Zorv);
FRAMES(BM_PackProgressive_SwsBgra);
FRAMES(BM_PackProgressive_SwsUyvy);
FRAMES(BM_PackProgressive_LibyuvArgb);
FRAMES(BM_PackInterlaced_Zorv);
FRAMES(BM_PackInterlaced_SwsBgra);
FRAMES(BM_PackInterlaced_SwsUyvy);
FRAMES(BM_PackInterlaced_LibyuvArgb);
FRAMES(BM_Yuv420ToArgb32_Zorv);
FRAMES(BM_Yuv420ToArgb32_LibyuvArgb);
FRAMES(BM_Yuv420ToArgb32Nt_Zorv);
FRAMES(BM_Yuv420ToArgb32Nt_LibyuvArgb);
FRAMES(BM_Yuv420ToRgb565_Zorv);
FRAMES(BM_Yuv420ToRgb565_LibyuvRgb565);
FRAMES(BM_Yv12ToUyvy_Zorv);
FRAMES(BM_Yv12ToUyvy_LibyuvUyvy);
FRAMES(BM_UyvyToYv12_Zorv);
FRAMES(BM_UyvyToYv12_LibyuvI420);
FRAMES(BM_SwsConvert_Zorv);
FRAMES(BM_SwsConvert_SwsHeld);
FRAMES(BM_SwsAlternating_Zorv);
FRAMES(BM_SwsAlternating_SwsHeld);
#undef FRAMES
// Whole frames, and the 1920x200 band of a subtitle or a progress bar.
BENCHMARK(BM_OsdBlend_Zorv)->Args({720, 0})->Args({1920, 0})->Args({1920, 200})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OsdBlend_LibyuvBlend)->Args({720, 0})->Args({1920, 0})->Args({1920, 200})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
