#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "HLS/hlsplaylist.h"
#include "HLS/hlsringbuffer.h"
#include "HLS/hlstestutil.h"
#include "fuzzseed.h"
#include "httptestserver.h"

using hlstest::MediaPlaylist;
using hlstest::SegmentBytes;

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

TEST(HLSPlaylist, MediaMasterAndBrokenPlaylists)
{
    const QUrl base("http://h.example/live/index.m3u8?token=1");
    const QByteArray media =
        "#EXTM3U\r\n#EXT-X-TARGETDURATION:6\r\n#EXT-X-MEDIA-SEQUENCE:41\r\n"
        "#EXTINF:5.5,first\r\nseg41.ts\r\n# a comment\r\n"
        "#EXTINF:6,\r\n/abs/seg42.ts\r\n#EXTINF:4.004,\r\nhttps://cdn.example/s43.ts\r\n"
        "orphan.ts\r\n#EXT-X-KEY:METHOD=NONE\r\n#EXT-X-ENDLIST\r\n";
    WriteSeed("fuzz_hlsplaylist", media);
    HLSPlaylist list;
    ASSERT_TRUE(list.Parse(media, base));
    EXPECT_FALSE(list.IsMaster());
    EXPECT_TRUE(list.IsFinished());
    EXPECT_FALSE(list.IsEncrypted());
    EXPECT_EQ(list.TargetDurationMs(), 6000);
    ASSERT_EQ(list.Segments().size(), 3);
    const QStringList urls {"http://h.example/live/seg41.ts",
                            "http://h.example/abs/seg42.ts",
                            "https://cdn.example/s43.ts"};
    const int64_t durations[] = {5500, 6000, 4004};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list.Segments()[i].url.toString(), urls[i]);
        EXPECT_EQ(list.Segments()[i].durationMs, durations[i]);
        EXPECT_EQ(list.Segments()[i].sequence, 41 + i);
    }

    const QByteArray master =
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/index.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=3000000\nhigh/index.m3u8\n";
    WriteSeed("fuzz_hlsplaylist", master);
    ASSERT_TRUE(list.Parse(master, base));
    EXPECT_TRUE(list.IsMaster());
    EXPECT_EQ(list.Variants().first().toString(),
              QString("http://h.example/live/low/index.m3u8"));
    EXPECT_TRUE(list.Segments().isEmpty());

    const QByteArray keyed =
        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n"
        "#EXTINF:2,\na.ts\n";
    ASSERT_TRUE(list.Parse(keyed, base));
    EXPECT_TRUE(list.IsEncrypted());
    EXPECT_FALSE(list.IsFinished());

    // Not a playlist at all; absurd numbers count as nothing.
    EXPECT_FALSE(list.Parse("<html>", base));
    ASSERT_TRUE(list.Parse("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:99999999999999999999\n"
                           "#EXTINF:-3,\na.ts\n#EXTINF:nan,\nb.ts\n", base));
    EXPECT_EQ(list.MediaSequence(), 0);
    ASSERT_EQ(list.Segments().size(), 2);
    EXPECT_EQ(list.Segments()[0].durationMs, 0);
    EXPECT_EQ(list.Segments()[1].durationMs, 0);
}

class HLSReader : public ::testing::Test
{
  protected:
    static void SetUpTestSuite(void) { hlstest::PrepareDownloads(); }

    // Everything the reader gives until it gives nothing more.
    static QByteArray ReadAll(HLSRingBuffer &rb, int chunk = 1000)
    {
        QByteArray out;
        QByteArray buf(chunk, '\0');
        for (int n = rb.ReadStream(buf.data(), uint(chunk)); n > 0;
             n = rb.ReadStream(buf.data(), uint(chunk)))
        {
            out += buf.left(n);
        }
        return out;
    }

    hlstest::Site m_site;
};

TEST_F(HLSReader, FinishedPlaylistReadsWholeInOrder)
{
    m_site.Put("/v/index.m3u8", MediaPlaylist(7, {2, 3, 4}, true));
    QByteArray expected;
    for (int n = 7; n < 10; ++n)
    {
        m_site.Put(QString("/v/seg%1.ts").arg(n), SegmentBytes(n, 1000 * (n - 6)));
        expected += SegmentBytes(n, 1000 * (n - 6));
    }
    HttpTestServer server(m_site.Options());

    HLSRingBuffer rb(server.Url("v/index.m3u8"), false);
    EXPECT_FALSE(rb.IsOpen());
    EXPECT_EQ(rb.PlayTimeForBytes(1000), 0);   // no segment known yet
    ASSERT_TRUE(rb.OpenFile(server.Url("v/index.m3u8"), 2000));
    EXPECT_TRUE(rb.IsOpen());

    // The first segment: 2 s in 1000 bytes.
    QByteArray buf(500, '\0');
    ASSERT_EQ(rb.ReadStream(buf.data(), 500), 500);
    EXPECT_EQ(rb.PlayTimeForBytes(500), 1000);
    QByteArray got = buf + ReadAll(rb, 700);
    EXPECT_EQ(got, expected);
    // The segment read last (4 s in 3000 bytes) sets the rate now.
    EXPECT_EQ(rb.PlayTimeForBytes(1500), 2000);
    EXPECT_EQ(rb.ReadStream(buf.data(), 500), 0);
    EXPECT_EQ(rb.GetReadPosition(), expected.size());
}

TEST_F(HLSReader, LivePlaylistYieldsItsNewSegments)
{
    m_site.Put("/live.m3u8", MediaPlaylist(0, {1}, false));
    for (int n = 0; n < 4; ++n)
        m_site.Put(QString("/seg%1.ts").arg(n), SegmentBytes(n));
    HttpTestServer server(m_site.Options());

    HLSRingBuffer rb(server.Url("live.m3u8"), false);
    ASSERT_TRUE(rb.OpenFile(server.Url("live.m3u8"), 2000));

    // The window slides: segment 0 drops out as 1 to 3 come in.
    m_site.Put("/live.m3u8", MediaPlaylist(1, {1, 1}, false));
    QByteArray got;
    QByteArray buf(4000, '\0');
    for (int i = 0; i < 20 && got.size() < 2 * 1880; ++i)
    {
        const int n = rb.ReadStream(buf.data(), 4000);
        ASSERT_GE(n, 0);
        got += buf.left(n);
    }
    EXPECT_EQ(got, SegmentBytes(0) + SegmentBytes(1));

    m_site.Put("/live.m3u8", MediaPlaylist(2, {1, 1}, true));
    got.clear();
    // A read that finds nothing within its wait returns 0 while the list
    // is still live, so a slow reload must not end the loop early.
    for (int i = 0; i < 20 && got.size() < 2 * 1880; ++i)
    {
        const int n = rb.ReadStream(buf.data(), 4000);
        ASSERT_GE(n, 0);
        got += buf.left(n);
    }
    EXPECT_EQ(got, SegmentBytes(2) + SegmentBytes(3));
    EXPECT_EQ(rb.ReadStream(buf.data(), 4000), 0);
}

TEST_F(HLSReader, MasterPlaylistPlaysItsFirstVariant)
{
    m_site.Put("/master.m3u8",
               "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow/list.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=2\nhigh/list.m3u8\n");
    m_site.Put("/low/list.m3u8", MediaPlaylist(0, {1}, true));
    m_site.Put("/low/seg0.ts", SegmentBytes(5));
    HttpTestServer server(m_site.Options());

    HLSRingBuffer rb(server.Url("master.m3u8"), false);
    ASSERT_TRUE(rb.OpenFile(server.Url("master.m3u8"), 2000));
    EXPECT_EQ(ReadAll(rb), SegmentBytes(5));
    EXPECT_FALSE(server.Requests().contains("GET /high/list.m3u8 HTTP/1.1"));
}

TEST_F(HLSReader, InterruptEndsAWaitingRead)
{
    // One segment of a live stream that never grows: a read waits for a
    // second one.
    m_site.Put("/live.m3u8", MediaPlaylist(0, {1}, false));
    m_site.Put("/seg0.ts", SegmentBytes(0));
    HttpTestServer server(m_site.Options());

    HLSRingBuffer rb(server.Url("live.m3u8"), false);
    ASSERT_TRUE(rb.OpenFile(server.Url("live.m3u8"), 2000));

    std::atomic<int> result {-2};
    std::thread reader([&]() {
        QByteArray buf(100, '\0');
        result = rb.ReadStream(buf.data(), 100);
    });
    QThread::msleep(300);
    EXPECT_EQ(result.load(), -2);
    rb.Interrupt();
    reader.join();
    EXPECT_EQ(result.load(), 0);
    QByteArray buf(100, '\0');
    EXPECT_EQ(rb.ReadStream(buf.data(), 100), 0);
}

TEST_F(HLSReader, StreamsThatCannotPlayStayClosed)
{
    m_site.Put("/keyed.m3u8",
               "#EXTM3U\n#EXT-X-TARGETDURATION:1\n"
               "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n#EXTINF:1,\nseg0.ts\n"
               "#EXT-X-ENDLIST\n");
    m_site.Put("/nosegment.m3u8", MediaPlaylist(0, {1}, true));
    m_site.Put("/page.m3u8", "<html></html>");
    HttpTestServer server(m_site.Options());
    quint16 gonePort = 0;
    {
        HttpTestServer gone({});
        gonePort = gone.Port();
    }

    const QString urls[] = {
        server.Url("keyed.m3u8"),
        server.Url("nosegment.m3u8"),      // its segment is missing
        server.Url("page.m3u8"),
        server.Url("missing.m3u8"),
        QString("http://127.0.0.1:%1/live.m3u8").arg(gonePort),
        QString("file:///etc/passwd"),
    };
    for (const QString &url : urls)
    {
        HLSRingBuffer rb(url, false);
        EXPECT_FALSE(rb.OpenFile(url, 2000)) << url.toStdString();
        EXPECT_FALSE(rb.IsOpen());
        EXPECT_FALSE(rb.GetLastError().isEmpty());
        QByteArray buf(10, '\0');
        EXPECT_EQ(rb.ReadStream(buf.data(), 10), -1);
    }
    EXPECT_FALSE(server.Requests().contains("GET /key.bin HTTP/1.1"));
}

TEST_F(HLSReader, HttpsNeedsATrustedCertificate)
{
    m_site.Put("/tls.m3u8", MediaPlaylist(0, {1}, true));
    m_site.Put("/seg0.ts", SegmentBytes(9));
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    {
        HttpTestServer server(m_site.Options(true));
        HLSRingBuffer rb(server.Url("tls.m3u8"), false);
        EXPECT_FALSE(rb.OpenFile(server.Url("tls.m3u8"), 2000));
    }

    // A server of its own: the client keeps a connection's TLS settings.
    HttpTestServer server(m_site.Options(true));
    QFile caFile(HttpTestServer::DataDir() + "/testca.pem");
    ASSERT_TRUE(caFile.open(QIODevice::ReadOnly));
    QSslConfiguration trusting = saved;
    trusting.setCaCertificates(QSslCertificate::fromData(caFile.readAll()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    {
        HLSRingBuffer rb(server.Url("tls.m3u8"), false);
        EXPECT_TRUE(rb.OpenFile(server.Url("tls.m3u8"), 2000));
        EXPECT_EQ(ReadAll(rb), SegmentBytes(9));
    }
    QSslConfiguration::setDefaultConfiguration(saved);
}
