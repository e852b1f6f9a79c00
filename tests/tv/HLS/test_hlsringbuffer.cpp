#include <gtest/gtest.h>

#include "HLS/hlsringbuffer.h"
#include "httptestserver.h"

TEST(HLSRingBuffer, PlaylistsAreRecognisedByContentOrName)
{
    struct Served
    {
        QByteArray body;
        bool       hls;
    };
    const Served served[] = {
        {"#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\na.ts\n", true},
        {"#EXTM3U\n#EXTINF:-1,Radio\nhttp://h/r.mp3\n", false},
        {"<html>not a playlist</html>", false},
    };
    for (const Served &s : served)
    {
        HttpTestServer::Options opts;
        opts.body = s.body;
        HttpTestServer server(opts);
        // The name does not matter when the content can be read.
        EXPECT_EQ(HLSRingBuffer::TestForHLS(server.Url("list.m3u8")), s.hls)
            << s.body.constData();
    }

    // Unreachable: only the name tells.
    quint16 port = 0;
    {
        HttpTestServer gone({});
        port = gone.Port();
    }
    const QString base = QString("http://127.0.0.1:%1/").arg(port);
    EXPECT_TRUE(HLSRingBuffer::TestForHLS(base + "live/INDEX.M3U8"));
    EXPECT_TRUE(HLSRingBuffer::TestForHLS(base + "play?format=m3u8"));
    EXPECT_FALSE(HLSRingBuffer::TestForHLS(base + "movie.ts"));
}

TEST(HLSRingBuffer, NeverOpensAndSaysWhy)
{
    HLSRingBuffer rb("http://127.0.0.1:1/live.m3u8");
    EXPECT_EQ(rb.GetType(), kRingBufferType_Hls);
    EXPECT_FALSE(rb.IsOpen());
    EXPECT_TRUE(rb.GetLastError().contains("not available"));
    rb.Start();
    EXPECT_TRUE(rb.isPaused());
}
