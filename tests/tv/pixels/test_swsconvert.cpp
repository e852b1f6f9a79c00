// The process-wide picture conversion through one shared scaler context.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <thread>

#include "logcapture.h"
#include "pixeltesthelpers.h"
#include "zorvavutil.h"
#include "zorvavutil_p.h"

namespace
{
// Watches the contexts the conversion asks for: the scaler reuses the one
// it is given when the parameters are those it was made for, and makes a
// new one otherwise.
struct ContextWatch
{
    static ContextWatch &Get(void)
    {
        static ContextWatch s_watch;
        return s_watch;
    }

    SwsContext   *last {nullptr};
    int           lastParams[6] {};
    std::atomic<int> made {0};
    std::atomic<int> reused {0};

    static SwsContext *Getter(SwsContext *context, int srcW, int srcH,
                              AVPixelFormat srcFormat, int dstW, int dstH,
                              AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter,
                              SwsFilter *dstFilter, const double *param)
    {
        ContextWatch &w = Get();
        const int params[6] = {srcW, srcH, srcFormat, dstW, dstH, dstFormat};
        bool same = context && context == w.last &&
                    std::equal(params, params + 6, w.lastParams);
        SwsContext *result = sws_getCachedContext(context, srcW, srcH, srcFormat,
                                                  dstW, dstH, dstFormat, flags,
                                                  srcFilter, dstFilter, param);
        if (result && same)
            ++w.reused;
        else if (result)
            ++w.made;
        w.last = result;
        std::copy(params, params + 6, w.lastParams);
        return result;
    }
};

// A picture in its own guarded buffer, described by an AVFrame's data and
// line sizes as callers do.
struct Picture
{
    Picture(AVPixelFormat format, int width, int height, uint8_t fill = 0)
        : buffer(static_cast<size_t>(av_image_get_buffer_size(format, width, height, 1)),
                 fill)
    {
        frame = av_frame_alloc();
        av_image_fill_arrays(frame->data, frame->linesize, buffer.data(), format,
                             width, height, 1);
    }
    ~Picture() { av_frame_free(&frame); }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    GuardedBuffer buffer;
    AVFrame      *frame {nullptr};
};

// What a context held by the caller alone makes of a picture.
GuardedBuffer Reference(const Picture &src, AVPixelFormat srcFmt,
                        AVPixelFormat dstFmt, int width, int height)
{
    Picture dst(dstFmt, width, height);
    SwsContext *ctx = sws_getContext(width, height, srcFmt, width, height, dstFmt,
                                     SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    EXPECT_NE(ctx, nullptr);
    sws_scale(ctx, src.frame->data, src.frame->linesize, 0, height,
              dst.frame->data, dst.frame->linesize);
    sws_freeContext(ctx);
    return dst.buffer;
}

struct Conversion
{
    AVPixelFormat from;
    AVPixelFormat to;
    int           width;
    int           height;
};

const Conversion kToBgra {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 64, 48};
const Conversion kToYuv {AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P, 32, 32};
// A hardware surface format: the scaler cannot write it.
const Conversion kRefused {AV_PIX_FMT_YUV420P, AV_PIX_FMT_VAAPI, 64, 48};

int Convert(const Conversion &c, const Picture &src, Picture &dst)
{
    return zorv_sws_img_convert(dst.frame, c.to, src.frame, c.from, c.width, c.height);
}

// Noise sources for the two conversions, and the context watch installed.
class SwsConvert : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::mt19937 rng(41);
        m_yuv.buffer.Randomise(rng);
        m_bgra.buffer.Randomise(rng);
        m_previous = zorv_sws_set_context_getter(ContextWatch::Getter);
    }
    void TearDown() override { zorv_sws_set_context_getter(m_previous); }

    Picture          m_yuv {kToBgra.from, kToBgra.width, kToBgra.height};
    Picture          m_bgra {kToYuv.from, kToYuv.width, kToYuv.height};
    SwsContextGetter m_previous {nullptr};
};
} // namespace

TEST_F(SwsConvert, ContextIsKeptWhileParametersStay)
{
    const Picture &src = m_yuv;
    Picture dst(kToBgra.to, 64, 48);
    ContextWatch &w = ContextWatch::Get();

    ASSERT_EQ(Convert(kToBgra, src, dst), 0);
    int made = w.made;
    int reused = w.reused;
    ASSERT_EQ(Convert(kToBgra, src, dst), 0);
    EXPECT_EQ(w.made, made);
    EXPECT_EQ(w.reused, reused + 1);
    EXPECT_TRUE(dst.buffer.SameBytes(Reference(src, kToBgra.from, kToBgra.to, 64, 48)));

    // Another size replaces it.
    const Conversion smaller {kToBgra.from, kToBgra.to, 32, 16};
    ASSERT_EQ(Convert(smaller, src, dst), 0);
    EXPECT_EQ(w.made, made + 1);
    EXPECT_TRUE(dst.buffer.GuardIntact());
}

TEST_F(SwsConvert, RefusedPairLeavesDestinationAlone)
{
    Picture src(AV_PIX_FMT_YUV420P, 64, 48, 80);
    Picture dst(AV_PIX_FMT_YUV420P, 64, 48, 0x3C);

    DebugLogCapture log;
    EXPECT_EQ(Convert(kRefused, src, dst), -1);
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(
        "zorv_sws_img_convert: Cannot initialize the image conversion context"))
        << text.constData();
    EXPECT_TRUE(dst.buffer.SameBytes(GuardedBuffer(dst.buffer.size(), 0x3C)));

    EXPECT_EQ(zorv_sws_img_convert(nullptr, kToBgra.to, src.frame, kToBgra.from, 64, 48), -1);
}

// A failed call frees the context it was given when the parameters
// differed; nothing may keep that pointer. Under AddressSanitizer a freed
// context used again stops the test.
TEST_F(SwsConvert, FailureAfterAlternatingConversions)
{
    const Picture &yuv = m_yuv;
    const Picture &bgra = m_bgra;
    Picture toBgra(kToBgra.to, 64, 48);
    Picture toYuv(kToYuv.to, 32, 32);
    Picture refused(AV_PIX_FMT_YUV420P, 64, 48);
    ContextWatch &w = ContextWatch::Get();

    int made = w.made;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(Convert(kToBgra, yuv, toBgra), 0);
        ASSERT_EQ(Convert(kToYuv, bgra, toYuv), 0);
    }
    // Alternating pays for a new context every time.
    EXPECT_EQ(w.made, made + 6);

    EXPECT_EQ(Convert(kRefused, yuv, refused), -1);
    EXPECT_EQ(Convert(kRefused, yuv, refused), -1);
    ASSERT_EQ(Convert(kToBgra, yuv, toBgra), 0);
    ASSERT_EQ(Convert(kToBgra, yuv, toBgra), 0);
    EXPECT_TRUE(toBgra.buffer.SameBytes(
        Reference(yuv, kToBgra.from, kToBgra.to, 64, 48)));
    EXPECT_TRUE(toYuv.buffer.SameBytes(
        Reference(bgra, kToYuv.from, kToYuv.to, 32, 32)));
}

// Four threads, two conversions: each picture comes out as a context of
// its own would make it, however the calls interleave.
TEST_F(SwsConvert, ThreadsConvertAtOnce)
{
    const Picture &yuv = m_yuv;
    const Picture &bgra = m_bgra;
    const GuardedBuffer wantBgra = Reference(yuv, kToBgra.from, kToBgra.to, 64, 48);
    const GuardedBuffer wantYuv = Reference(bgra, kToYuv.from, kToYuv.to, 32, 32);

    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            const bool toBgra = t % 2 == 0;
            const Conversion &c = toBgra ? kToBgra : kToYuv;
            const Picture &src = toBgra ? yuv : bgra;
            Picture dst(c.to, c.width, c.height);
            for (int i = 0; i < 50; ++i)
            {
                std::memset(dst.buffer.data(), 0, dst.buffer.size());
                if (Convert(c, src, dst) != 0 ||
                    !dst.buffer.SameBytes(toBgra ? wantBgra : wantYuv))
                    ++wrong;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}
