// HTTP(S) streams read through the media-format library, against a
// server on loopback with and without Range support and over TLS.
#include <gtest/gtest.h>

#include <memory>

#include "httptestserver.h"
#include "logcapture.h"
#include "streamingringbuffer.h"

namespace
{
class TestStreamingRingBuffer : public StreamingRingBuffer
{
  public:
    using StreamingRingBuffer::StreamingRingBuffer;
    bool AtEOF(void) const { return m_atEOF; }
};

QByteArray ReadN(RingBuffer &rb, int n)
{
    QByteArray buf(n, '\0');
    const int got = rb.Read(buf.data(), n);
    return buf.left(std::max(got, 0));
}
} // namespace

TEST(StreamingRingBuffer, SeekableWithRangeStreamedWithout)
{
    for (bool range : {true, false})
    {
        SCOPED_TRACE(range ? "range" : "no range");
        HttpTestServer::Options opts;
        opts.range = range;
        opts.size = 100000;
        HttpTestServer server(opts);
        ASSERT_TRUE(server.IsListening());

        TestStreamingRingBuffer rb(server.Url("media.ts"));
        ASSERT_TRUE(rb.IsOpen());
        EXPECT_EQ(rb.GetType(), kRingBufferType_HttpStream);
        EXPECT_EQ(rb.IsStreamed(), !range);
        EXPECT_EQ(rb.IsSeekingAllowed(), range);
        EXPECT_FALSE(rb.IsBookmarkAllowed());
        EXPECT_EQ(rb.GetRealFileSize(), 100000);

        EXPECT_EQ(ReadN(rb, 3000), HttpTestServer::Bytes(0, 3000));
        EXPECT_EQ(rb.GetReadPosition(), 0);

        // A read-ahead thread is never started for a stream.
        rb.Start();
        EXPECT_TRUE(rb.isPaused());

        if (range)
        {
            EXPECT_EQ(rb.Seek(5000, SEEK_SET), 5000);
            EXPECT_EQ(ReadN(rb, 1000), HttpTestServer::Bytes(5000, 1000));
            EXPECT_EQ(rb.GetReadPosition(), 0);

            // The end: what is left, then the end flag.
            EXPECT_EQ(rb.Seek(98000, SEEK_SET), 98000);
            EXPECT_FALSE(rb.AtEOF());
            EXPECT_EQ(ReadN(rb, 4000), HttpTestServer::Bytes(98000, 2000));
            EXPECT_TRUE(rb.AtEOF());
        }
    }
}

TEST(StreamingRingBuffer, SeeksPastFourGigabytesOfStream)
{
    HttpTestServer::Options opts;
    opts.size = 4LL * 1024 * 1024 * 1024 + 100;
    HttpTestServer server(opts);
    TestStreamingRingBuffer rb(server.Url("big.ts"));
    ASSERT_TRUE(rb.IsOpen());
    const qint64 three = 3LL * 1024 * 1024 * 1024;
    EXPECT_EQ(rb.Seek(three, SEEK_SET), three);
    EXPECT_EQ(ReadN(rb, 1000), HttpTestServer::Bytes(three, 1000));
}

TEST(StreamingRingBuffer, FailedOpenIsReported)
{
    // A port that nothing listens on: bind one and close it again.
    quint16 port = 0;
    {
        HttpTestServer::Options opts;
        HttpTestServer gone(opts);
        port = gone.Port();
    }
    DebugLogCapture capture;
    const QString url = QString("http://127.0.0.1:%1/x.ts?key=abc").arg(port);
    TestStreamingRingBuffer rb(url);
    const QByteArray log = capture.Collect();
    EXPECT_FALSE(rb.IsOpen());
    EXPECT_TRUE(rb.GetLastError().startsWith("Failed to open stream ("))
        << rb.GetLastError().toStdString();
    EXPECT_TRUE(log.contains("Failed to open stream (error -"));
    EXPECT_FALSE(log.contains("abc"));
    // A closed stream reads nothing and seeks nowhere.
    char buf[10];
    EXPECT_EQ(rb.Read(buf, 10), 0);
    EXPECT_EQ(rb.Seek(10, SEEK_SET), 0);
}

TEST(StreamingRingBuffer, PlaylistPathsAreLiveStreamsOverTheSameTransport)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"http://h/a.M3U8?x", "hls+http://h/a.M3U8?x"},
        {"https://h/live/index.m3u8", "hls+https://h/live/index.m3u8"},
        {"http://h/a.ts?list=m3u8", "http://h/a.ts?list=m3u8"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StreamingRingBuffer::StreamUrl(c.in), QString(c.out)) << c.in;

    // On loopback the playlist is asked for where the name says.
    HttpTestServer::Options opts;
    opts.body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-ENDLIST\n";
    HttpTestServer server(opts);
    StreamingRingBuffer rb(server.Url("a.M3U8?x"));
    ASSERT_FALSE(server.Requests().isEmpty());
    EXPECT_TRUE(server.Requests().first().startsWith("GET /a.M3U8?x "));
}

class StreamingRingBufferTls : public ::testing::Test
{
  protected:
    void TearDown(void) override { StreamingRingBuffer::SetCAFile(QString()); }
};

TEST_F(StreamingRingBufferTls, VerifiesThePeer)
{
    HttpTestServer::Options opts;
    opts.tls = true;
    opts.size = 50000;
    HttpTestServer server(opts);

    // The system's bundle does not know the test authority.
    {
        StreamingRingBuffer refused(server.Url("media.ts"));
        EXPECT_FALSE(refused.IsOpen());
    }

    StreamingRingBuffer::SetCAFile(HttpTestServer::DataDir() + "/testca.pem");
    StreamingRingBuffer rb(server.Url("media.ts"));
    ASSERT_TRUE(rb.IsOpen());
    EXPECT_EQ(ReadN(rb, 2000), HttpTestServer::Bytes(0, 2000));
}

TEST_F(StreamingRingBufferTls, PlaylistStaysOnTls)
{
    HttpTestServer::Options opts;
    opts.tls = true;
    opts.body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-ENDLIST\n";
    HttpTestServer server(opts);
    StreamingRingBuffer::SetCAFile(HttpTestServer::DataDir() + "/testca.pem");
    StreamingRingBuffer rb(server.Url("live/index.m3u8"));
    EXPECT_GE(server.TlsHandshakes(), 1);
    ASSERT_FALSE(server.Requests().isEmpty());
    EXPECT_TRUE(server.Requests().first().startsWith("GET /live/index.m3u8 "));
}
