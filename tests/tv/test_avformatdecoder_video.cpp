// Video pictures into the player's pool: decoded straight into its frames
// when they suit the codec, converted into them otherwise, and in both
// cases the same pictures a plain decode gives.

#include "avformatdecodertest.h"

namespace
{
using avdectest::AvDecoderFiles;
using avdectest::AvDecoderPlay;
using avdectest::DecodePlain;

using AvDecoderVideo = AvDecoderPlay;

TEST_F(AvDecoderVideo, BFramesDecodeIntoPoolFramesAndEveryFrameComesBack)
{
    constexpr uint kPool = 8;
    constexpr size_t kFrames = 1000;
    ASSERT_EQ(0, Open("bframes.ts", kPool));
    while (m_player.m_seen.size() < kFrames)
    {
        ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
        m_player.ShowAll();
    }
    EXPECT_TRUE(m_dec->m_directRendering);
    EXPECT_EQ(nullptr, m_dec->m_swsCtx);

    // No picture was decoded over a frame the codec still referred to.
    const auto plain = DecodePlain(AvDecoderFiles::Path("bframes.ts"), 640, 480,
                                   m_player.m_seen.size());
    ASSERT_EQ(m_player.m_seen.size(), plain.size());
    size_t differ = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        if (plain[i].lumaSum != m_player.m_seen[i].lumaSum ||
            plain[i].chromaSum != m_player.m_seen[i].chromaSum)
            ++differ;
    }
    EXPECT_EQ(0U, differ);

    // Shown frames are free; the codec's references come back once it
    // lets go of them.
    const int held = static_cast<int>(kPool) - m_player.GetFreeVideoFrames();
    EXPECT_LE(held, 3);
    m_dec->SeekReset(0, 0, true, true);
    EXPECT_EQ(static_cast<int>(kPool), m_player.GetFreeVideoFrames());
}

TEST_F(AvDecoderVideo, FramesThatDoNotSuitTheCodecAreConverted)
{
    const struct
    {
        const char *file;
        int         width;
        int         height;
        bool        exact;   // a plain copy, not a conversion
    } cases[] = {
        // 4:2:2 has twice the chroma rows the pool's frames hold; the
        // scaler filters it down.
        {"yuv422.ts", 640, 480, false},
        // Chroma rows of 360 bytes are not aligned as the codec needs.
        {"wide.ts", 720, 576, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.file);
        m_player.m_seen.clear();
        ASSERT_EQ(0, Open(c.file, 4));
        PlayToEnd(kDecodeVideo);
        EXPECT_FALSE(m_dec->m_directRendering);
        EXPECT_NE(nullptr, m_dec->m_swsCtx);
        const auto plain = DecodePlain(AvDecoderFiles::Path(c.file), c.width, c.height, 1000);
        // The last pictures stay in the codec at the end of the file.
        ASSERT_GE(m_player.m_seen.size(), 25U);
        ASSERT_GE(plain.size(), m_player.m_seen.size());
        for (size_t i = 0; c.exact && i < m_player.m_seen.size(); ++i)
        {
            EXPECT_EQ(plain[i].lumaSum, m_player.m_seen[i].lumaSum) << i;
            EXPECT_EQ(plain[i].chromaSum, m_player.m_seen[i].chromaSum) << i;
        }
        // Every picture got a frame of its own.
        for (size_t i = 1; i < m_player.m_seen.size(); ++i)
            EXPECT_NE(m_player.m_seen[i - 1].lumaSum, m_player.m_seen[i].lumaSum) << i;
        EXPECT_EQ(4, m_player.GetFreeVideoFrames());
    }
}
} // namespace
