// Interaction-channel streams: played in place of the player's own ring
// buffer, which stays paused until it is taken back.
#include <gtest/gtest.h>

#include <cerrno>

#include "httptestserver.h"
#include "icringbuffer.h"
#include "logcapture.h"
#include "memringbuffer.h"

namespace
{
class ReadyWait
{
  public:
    explicit ReadyWait(int ms) { ICRingBuffer::SetReadyWaitForTesting(ms); }
    ~ReadyWait() { ICRingBuffer::SetReadyWaitForTesting(0); }
};
} // namespace

TEST(ICRingBuffer, RefusesWhatItCannotPlay)
{
    HttpTestServer::Options opts;
    opts.silent = true;
    HttpTestServer silent(opts);
    ReadyWait wait(300);

    struct Case
    {
        QString     url;
        const char *message;
    };
    const Case cases[] = {
        {"rtsp://127.0.0.1/stream", "ICRingBuf Unsupported URL rtsp://127.0.0.1/stream"},
        {"http://127.0.0.1", "ICRingBuf Unsupported URL http://127.0.0.1"},
        {silent.Url("s.ts"), "ICRingBuf Stream not ready"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.message);
        auto *held = new MemRingBuffer(QByteArray(100, 'x'), false);
        held->Pause();
        DebugLogCapture capture;
        ICRingBuffer rb(c.url, held);
        const QByteArray log = capture.Collect();
        EXPECT_FALSE(rb.IsOpen());
        EXPECT_TRUE(log.contains(c.message)) << log.constData();
        char buf[4];
        EXPECT_EQ(rb.Seek(0, SEEK_SET), -1);
        EXPECT_EQ(rb.Read(buf, 4), 0);

        // Taken back as it was: still paused.
        RingBuffer *back = rb.Take();
        EXPECT_EQ(back, held);
        EXPECT_TRUE(back->GetStopReads());
        EXPECT_EQ(rb.Take(), nullptr);
        delete back;
    }
}

TEST(ICRingBuffer, PlaysInPlaceOfTheHeldBuffer)
{
    HttpTestServer::Options opts;
    opts.size = 20000;
    HttpTestServer server(opts);

    auto *held = new MemRingBuffer(QByteArray(100, 'x'), false);
    ICRingBuffer rb(server.Url("ic.ts"), held);
    ASSERT_TRUE(rb.IsOpen());
    EXPECT_EQ(rb.GetType(), kRingBufferType_InteractionChannel);
    EXPECT_TRUE(held->GetStopReads());
    EXPECT_FALSE(rb.IsStreamed());
    EXPECT_TRUE(rb.IsSeekingAllowed());
    EXPECT_FALSE(rb.IsBookmarkAllowed());

    QByteArray buf(1000, '\0');
    ASSERT_EQ(rb.Read(buf.data(), 1000), 1000);
    EXPECT_EQ(buf, HttpTestServer::Bytes(0, 1000));
    EXPECT_EQ(rb.GetRealFileSize(), 20000);

    EXPECT_EQ(rb.Seek(-100, SEEK_END), 19900);
    ASSERT_EQ(rb.Read(buf.data(), 100), 100);
    EXPECT_EQ(buf.left(100), HttpTestServer::Bytes(19900, 100));
    EXPECT_EQ(rb.GetReadPosition(), 20000);

    const long long before = rb.GetReadPosition();
    errno = 0;
    EXPECT_EQ(rb.Seek(0, 3), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(rb.GetReadPosition(), before);

    RingBuffer *back = rb.Take();
    EXPECT_EQ(back, held);
    EXPECT_FALSE(back->GetStopReads());
    delete back;
}

TEST(ICRingBuffer, WithoutAHeldBufferAndWithReadAhead)
{
    HttpTestServer::Options opts;
    opts.size = 300000;
    HttpTestServer server(opts);

    ICRingBuffer rb(server.Url("ic.ts"));
    ASSERT_TRUE(rb.IsOpen());
    rb.Start();
    QByteArray got;
    QByteArray buf(7000, '\0');
    while (got.size() < 300000)
    {
        const int n = rb.Read(buf.data(), buf.size());
        if (n <= 0)
            break;
        got.append(buf.constData(), n);
    }
    EXPECT_EQ(got, HttpTestServer::Bytes(0, 300000));
    EXPECT_EQ(rb.Take(), nullptr);
}
