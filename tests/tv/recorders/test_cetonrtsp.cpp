#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "recorders/iptvtestutil.h"
#include "recorders/cetonrtsp.h"

using iptvtest::RtspReply;
using iptvtest::ScriptedRtspServer;

namespace {

const QByteArray kSdp = "v=0\r\nm=video 0 RTP/AVP 33\r\n";

QByteArray Method(const QByteArray &request)
{
    return request.left(request.indexOf(' '));
}

// A tuner that answers every method of the exchange.
RtspReply Tuner(const QByteArray &request, int /*index*/)
{
    const QByteArray method = Method(request);
    if (method == "OPTIONS")
        return {ScriptedRtspServer::Reply(request,
                    "Public: OPTIONS,DESCRIBE,SETUP,PLAY,TEARDOWN\r\n")};
    if (method == "DESCRIBE")
        return {ScriptedRtspServer::Reply(request, "", kSdp)};
    if (method == "SETUP")
        return {ScriptedRtspServer::Reply(request, "Session: 5678\r\n")};
    return {ScriptedRtspServer::Reply(request, "")};
}

QUrl UrlOf(const ScriptedRtspServer &server, const QString &path = "/tuner0")
{
    return QUrl(QString("rtsp://127.0.0.1:%1%2").arg(server.Port()).arg(path));
}

} // namespace

TEST(CetonRTSP, SequenceAndSessionLinesFollowTheExchange)
{
    ScriptedRtspServer server(Tuner);
    CetonRTSP rtsp(UrlOf(server));

    QStringList options;
    ASSERT_TRUE(rtsp.QueryOptions(options));
    EXPECT_EQ(options, QStringList({"OPTIONS", "DESCRIBE", "SETUP", "PLAY",
                                    "TEARDOWN"}));
    EXPECT_TRUE(rtsp.Describe());
    EXPECT_TRUE(rtsp.Setup(5000, 5001));
    EXPECT_TRUE(rtsp.Play());
    EXPECT_TRUE(rtsp.Teardown());
    EXPECT_TRUE(rtsp.Play());

    const QList<QByteArray> requests = server.Requests();
    ASSERT_EQ(requests.size(), 6);
    const QByteArray url = UrlOf(server).toString().toLatin1();
    EXPECT_TRUE(requests[0].startsWith("OPTIONS " + url + " RTSP/1.0\r\n"));
    EXPECT_TRUE(requests[0].contains("User-Agent: ZorvTV Ceton Recorder\r\n"));
    EXPECT_TRUE(requests[0].endsWith("\r\n\r\n"));
    EXPECT_TRUE(requests[2].contains(
        "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n"));
    for (int i = 0; i < requests.size(); ++i)
    {
        EXPECT_EQ(ScriptedRtspServer::Header(requests[i], "CSeq"),
                  QByteArray::number(i + 1));
        // The session from SETUP goes with PLAY and TEARDOWN only.
        const bool inSession = i == 3 || i == 4;
        EXPECT_EQ(ScriptedRtspServer::Header(requests[i], "Session"),
                  inSession ? QByteArray("5678") : QByteArray()) << i;
    }
}

TEST(CetonRTSP, ResponsesThatFailAndThatOnlyWarn)
{
    struct Case
    {
        const char *name;
        QByteArray  reply;      // %CSEQ% becomes the request's CSeq
        bool        options;    // QueryOptions result
        bool        describe;   // Describe result
        const char *log;
    };
    const Case cases[] = {
        {"not found", "RTSP/1.0 404 Not Found\r\nCSeq: %CSEQ%\r\nPublic: x\r\n\r\n",
         true, false, "expected content to be type \"m=video 0 RTP/AVP 33\" "
                      "but it appears not to be"},
        {"http status", "HTTP/1.1 200 OK\r\nCSeq: %CSEQ%\r\n\r\n",
         false, false, nullptr},
        {"no reason", "RTSP/1.0 200\r\nCSeq: %CSEQ%\r\n\r\n", false, false, nullptr},
        {"bad header", "RTSP/1.0 200 OK\r\nno colon here\r\n\r\n",
         false, false, nullptr},
        {"wrong cseq", "RTSP/1.0 200 OK\r\nCSeq: 77\r\nPublic: A\r\n"
                       "Content-Length: 25\r\n\r\nv=0\r\nm=video 0 RTP/AVP 33",
         true, true, "Expected CSeq of 1 but got 77"},
        {"closed early", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\n", false, false,
         "RTSP server did not respond"},
        {"content cut", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nContent-Length: 50\r\n"
                        "\r\nm=video 0 RTP/AVP 33", false, false,
         "RTSP server did not respond"},
    };
    for (const Case &c : cases)
    {
        ScriptedRtspServer server([&c](const QByteArray &request, int)
        {
            QByteArray reply = c.reply;
            reply.replace("%CSEQ%", ScriptedRtspServer::Header(request, "CSeq"));
            return RtspReply{reply};
        });
        iptvtest::RecordLog log;
        CetonRTSP options(UrlOf(server));
        QStringList list {"kept"};
        EXPECT_EQ(options.QueryOptions(list), c.options) << c.name;
        if (!c.options)
        {
            EXPECT_EQ(list, QStringList{"kept"}) << c.name;
        }
        CetonRTSP describe(UrlOf(server));
        EXPECT_EQ(describe.Describe(), c.describe) << c.name;
        const QByteArray logged = log.Collect();
        if (c.log)
        {
            EXPECT_TRUE(logged.contains(c.log)) << c.name << logged.constData();
        }
    }
}

TEST(CetonRTSP, PublicListAndSessionAreTakenLiterally)
{
    ScriptedRtspServer server([](const QByteArray &request, int)
    {
        if (Method(request) == "OPTIONS")
            return RtspReply{ScriptedRtspServer::Reply(request,
                "Public: OPTIONS, DESCRIBE, SETUP,,\r\n")};
        return RtspReply{ScriptedRtspServer::Reply(request,
            "Session: 1234;timeout=60\r\n")};
    });
    CetonRTSP rtsp(UrlOf(server));
    QStringList options;
    ASSERT_TRUE(rtsp.QueryOptions(options));
    EXPECT_EQ(options, QStringList({"OPTIONS", " DESCRIBE", " SETUP", "", ""}));

    iptvtest::RecordLog log;
    EXPECT_FALSE(rtsp.Setup(6000, 6001));
    EXPECT_TRUE(log.Collect().contains("session number not found in SETUP response"));
    // No session was taken, so none is sent.
    EXPECT_TRUE(rtsp.Play());
    EXPECT_EQ(ScriptedRtspServer::Header(server.Requests().last(), "Session"),
              QByteArray());
}

TEST(CetonRTSP, UrlWithoutPortUsesPort554)
{
    ScriptedRtspServer server(Tuner, 554);
    if (server.Port() != 554)
        GTEST_SKIP() << "port 554 on 127.0.0.1 is taken or needs privileges";
    CetonRTSP rtsp(QUrl("rtsp://127.0.0.1/cetonmpeg0"));
    EXPECT_TRUE(rtsp.Play());
    EXPECT_TRUE(server.Requests().value(0).startsWith(
        "PLAY rtsp://127.0.0.1/cetonmpeg0 RTSP/1.0\r\n"));

    CetonRTSP byTuner("127.0.0.1", 3, 554);
    EXPECT_TRUE(byTuner.Play());
    EXPECT_TRUE(server.Requests().value(1).startsWith(
        "PLAY rtsp://127.0.0.1:554/cetonmpeg3 RTSP/1.0\r\n"));
}

TEST(CetonRTSP, OversizedContentFailsBeforeAnyRead)
{
    ScriptedRtspServer server([](const QByteArray &request, int)
    {
        // Announces far more than it sends and keeps the line open.
        return RtspReply{ScriptedRtspServer::Reply(request,
                             "Content-Length: 10000000\r\n"), true};
    });
    iptvtest::RecordLog log;
    CetonRTSP rtsp(UrlOf(server));
    EXPECT_FALSE(rtsp.Describe());
    EXPECT_TRUE(log.Collect().contains("Content-Length 10000000 too large"));
}

TEST(CetonRTSP, OneStallingServerDoesNotHoldAnother)
{
    ScriptedRtspServer stalling([](const QByteArray &request, int)
    {
        QByteArray reply = ScriptedRtspServer::Reply(request, "", kSdp);
        reply.chop(10);
        return RtspReply{reply, true};
    });
    ScriptedRtspServer healthy(Tuner);

    std::atomic<bool> stalledDone {false};
    std::atomic<bool> stalledResult {true};
    std::thread stalledClient([&]()
    {
        CetonRTSP rtsp(UrlOf(stalling));
        stalledResult = rtsp.Describe();
        stalledDone = true;
    });
    ASSERT_TRUE(stalling.WaitForRequests(1));

    // The first client sits in its content wait (30 s by default) while
    // this request to the other server runs to its end.
    CetonRTSP other(UrlOf(healthy));
    EXPECT_TRUE(other.Describe());
    EXPECT_FALSE(stalledDone);

    // A server that goes away ends the wait at once.
    stalling.Release();
    stalledClient.join();
    EXPECT_FALSE(stalledResult);
}

TEST(CetonRTSP, SilentServerTimesOut)
{
    ScriptedRtspServer silent([](const QByteArray &, int)
    {
        return RtspReply{QByteArray(), true};
    });
    ScriptedRtspServer stallsInContent([](const QByteArray &request, int)
    {
        QByteArray reply = ScriptedRtspServer::Reply(request, "", kSdp);
        reply.chop(10);
        return RtspReply{reply, true};
    });
    const int previous = CetonRTSP::SetResponseTimeout(200);
    iptvtest::RecordLog log;
    CetonRTSP first(UrlOf(silent));
    EXPECT_FALSE(first.Play());
    CetonRTSP second(UrlOf(stallsInContent));
    EXPECT_FALSE(second.Describe());
    CetonRTSP::SetResponseTimeout(previous);
    EXPECT_EQ(log.Collect().count("RTSP server did not respond"), 2);
}

TEST(CetonRTSP, UrlCannotAddHeadersAndSecretsStayOutOfTheLog)
{
    ScriptedRtspServer server(Tuner);
    // Built by concatenation: arg() would take "%0D" for a place marker.
    const QUrl url("rtsp://admin:secret@127.0.0.1:" + QString::number(server.Port()) +
                   "/t0%0D%0AX-Injected:%20yes?token=secret");
    ASSERT_TRUE(url.isValid());
    iptvtest::RecordLog log;
    CetonRTSP rtsp(url);
    QStringList options;
    EXPECT_TRUE(rtsp.QueryOptions(options));
    const QByteArray logged = log.Collect();

    const QByteArray request = server.Requests().value(0);
    EXPECT_FALSE(request.contains("\r\nX-Injected")) << request.constData();
    EXPECT_TRUE(request.contains("%0D%0A"));
    // The tuner itself gets the credentials; the log never does.
    EXPECT_TRUE(request.contains("admin:secret@"));
    EXPECT_TRUE(logged.contains("write: OPTIONS rtsp://admin:***@127.0.0.1"))
        << logged.constData();
    EXPECT_FALSE(logged.contains("secret")) << logged.constData();
}
