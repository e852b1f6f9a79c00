#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "recorders/iptvtestutil.h"
#include "recorders/iptvstreamhandler.h"
#include "tempdir.h"

using iptvtest::DatagramSender;
using iptvtest::RecordingStreamData;
using iptvtest::RtspReply;
using iptvtest::ScriptedRtspServer;

namespace {

// One use of the shared handler of a source, given back at the end.
class HandlerUse
{
  public:
    explicit HandlerUse(const QString &url, uint bitrate = 0)
        : m_handler(IPTVStreamHandler::Get(IPTVTuningData(
              url, bitrate, IPTVTuningData::FECNone, "", 0, "", 0))) {}
    ~HandlerUse()
    {
        if (m_handler)
        {
            for (MPEGStreamData *sd : m_listeners)
                m_handler->RemoveListener(sd);
            IPTVStreamHandler::Return(m_handler);
        }
    }
    HandlerUse(const HandlerUse &) = delete;
    HandlerUse &operator=(const HandlerUse &) = delete;

    IPTVStreamHandler *operator->(void) { return m_handler; }
    IPTVStreamHandler *&Get(void) { return m_handler; }
    void Listen(MPEGStreamData *sd)
    {
        m_handler->AddListener(sd);
        m_listeners.push_back(sd);
    }

  private:
    IPTVStreamHandler            *m_handler;
    std::vector<MPEGStreamData *> m_listeners;
};

// A handler of its own on a free port with one listening stream data;
// the URL pattern takes the port for %1.
class Receiver
{
  public:
    explicit Receiver(const QString &pattern)
        : m_port(iptvtest::FreeUdpPort()), m_use(pattern.arg(m_port))
    {
        m_use.Listen(&m_sd);
        m_bound = iptvtest::WaitForUdpPortBound(m_port);
    }
    bool Bound(void) const { return m_bound; }
    uint16_t Port(void) const { return m_port; }
    RecordingStreamData &Data(void) { return m_sd; }

  private:
    uint16_t            m_port;
    RecordingStreamData m_sd;
    HandlerUse          m_use;
    bool                m_bound {false};
};

QByteArray Datagram(uint32_t first, int packets = 7)
{
    return iptvtest::NumberedTSPackets(first, packets);
}

QList<uint32_t> Range(uint32_t first, uint32_t count)
{
    QList<uint32_t> numbers;
    for (uint32_t i = 0; i < count; ++i)
        numbers.push_back(first + i);
    return numbers;
}

// Sends in small bursts so that no datagram is lost to a full socket
// buffer while the handler's thread is busy.
void Pace(int i)
{
    if (i % 20 == 19)
        QThread::msleep(2);
}

} // namespace

TEST(IPTVStreamHandler, ReceiveBufferFollowsTheBitrate)
{
    struct Case { uint bitrate; int bytes; };
    const Case cases[] = {
        {8000000, 16384000}, {100000, 1024000}, {0, 2097152}, {1000, 1024000},
        {600000, 1228800},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IPTVStreamHandler::ReceiveBufferSize(c.bitrate), c.bytes) << c.bitrate;
}

TEST(IPTVStreamHandler, OneHandlerPerSourceSharedByCount)
{
    const uint16_t port = iptvtest::FreeUdpPort();
    const QString url = QString("udp://0.0.0.0:%1").arg(port);

    iptvtest::RecordLog log;
    IPTVStreamHandler *first = IPTVStreamHandler::Get(IPTVTuningData(
        url, 0, IPTVTuningData::FECNone, "", 0, "", 0));
    IPTVStreamHandler *second = IPTVStreamHandler::Get(IPTVTuningData(
        url, 5, IPTVTuningData::FECNone, "", 0, "", 0));
    ASSERT_EQ(first, second);
    EXPECT_TRUE(first->IsActive());

    // Another scheme on the same port is another source.
    IPTVStreamHandler *rtp = IPTVStreamHandler::Get(IPTVTuningData(
        QString("rtp://0.0.0.0:%1").arg(port), 0, IPTVTuningData::FECNone,
        "", 0, "", 0));
    EXPECT_NE(rtp, first);
    IPTVStreamHandler::Return(rtp);
    EXPECT_EQ(rtp, nullptr);

    IPTVStreamHandler *keep = first;
    IPTVStreamHandler::Return(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(keep->IsActive());
    IPTVStreamHandler::Return(second);
    EXPECT_EQ(second, nullptr);

    const QByteArray logged = log.Collect();
    EXPECT_TRUE(logged.contains(QString("IPTVSH: Creating new stream handler %1 "
                                        "for [data]%1[fectype][fec0][fec1]")
                                .arg(url).toLatin1()));
    EXPECT_TRUE(logged.contains(QString("IPTVSH: Using existing stream handler %1 "
                                        "for [data]%1[fectype][fec0][fec1] (2 in use)")
                                .arg(url).toLatin1()));
    EXPECT_TRUE(logged.contains(QString("IPTVSH: Return(%1) has 2 handlers")
                                .arg(url).toLatin1()));
    EXPECT_EQ(logged.count(QString("IPTVSH: Closing handler for %1")
                           .arg(url).toLatin1()), 1);
}

TEST(IPTVStreamHandler, UdpReachesTheListenerCompleteAndInOrder)
{
    iptvtest::RecordLog log;
    // A unicast host is "joined" too; that fails and reception goes on.
    Receiver receiver("udp://127.0.0.1:%1");
    ASSERT_TRUE(receiver.Bound());
    const uint16_t port = receiver.Port();
    RecordingStreamData &sd = receiver.Data();

    DatagramSender sender;
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_TRUE(sender.Send(Datagram(uint32_t(i) * 7), port));
        Pace(i);
    }
    ASSERT_TRUE(sd.WaitForBytes(300 * 7 * 188));
    EXPECT_EQ(iptvtest::PacketNumbers(sd.Bytes()), Range(0, 300 * 7));

    const QByteArray logged = log.Collect();
    EXPECT_TRUE(logged.contains("Joining 127.0.0.1"));
    EXPECT_TRUE(logged.contains("setsockopt - IP_ADD_MEMBERSHIP"));
}

TEST(IPTVStreamHandler, SourceSpecificSenderIsTheOnlyOneHeard)
{
    Receiver receiver("udp://127.0.0.2@0.0.0.0:%1");
    ASSERT_TRUE(receiver.Bound());
    const uint16_t port = receiver.Port();
    RecordingStreamData &sd = receiver.Data();

    DatagramSender wanted("127.0.0.2");
    DatagramSender other("127.0.0.1");
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(other.Send(Datagram(1000 + uint32_t(i), 1), port));
        ASSERT_TRUE(wanted.Send(Datagram(uint32_t(i), 1), port));
    }
    ASSERT_TRUE(sd.WaitForBytes(20 * 188));
    // One more round trip through the handler, so that any stray datagram
    // would have arrived too.
    ASSERT_TRUE(wanted.Send(Datagram(20, 1), port));
    ASSERT_TRUE(sd.WaitForBytes(21 * 188));
    EXPECT_EQ(iptvtest::PacketNumbers(sd.Bytes()), Range(0, 21));
}

TEST(IPTVStreamHandler, RtpDeliversTransportStreamInSequenceOrder)
{
    iptvtest::RecordLog log;
    Receiver receiver("rtp://0.0.0.0:%1");
    ASSERT_TRUE(receiver.Bound());
    const uint16_t port = receiver.Port();
    RecordingStreamData &sd = receiver.Data();

    // 65000 up to the wrap and on to 699, each packet's transport packet
    // numbered by its place; 100 comes with another payload type, which
    // never reaches anyone and leaves a gap of one in the delivered stream.
    QList<uint16_t> seqs;
    for (uint32_t s = 65000; s <= 65535; ++s)
        seqs.push_back(uint16_t(s));
    for (uint16_t s = 0; s < 700; ++s)
        seqs.push_back(s);
    // Two neighbours swapped in flight; the buffer puts them back in order.
    std::swap(seqs[10], seqs[11]);

    DatagramSender sender;
    for (int i = 0; i < seqs.size(); ++i)
    {
        const uint16_t seq = seqs[i];
        const uint32_t number = seq >= 65000 ? seq - 65000U : seq + 536U;
        const uint8_t type = seq == 100 ? 96 : 33;
        ASSERT_TRUE(sender.Send(iptvtest::RtpPacket(seq, Datagram(number, 1), type),
                                port));
        Pace(i);
    }

    // Two batches of 401 leave the buffer, less the other payload type;
    // the rest is held back.
    ASSERT_TRUE(sd.WaitForBytes(801 * 188));
    const QList<uint32_t> got = iptvtest::PacketNumbers(sd.Bytes());
    ASSERT_GE(got.size(), 801);
    QList<uint32_t> expected = Range(0, 536 + 100);
    expected += Range(536 + 101, uint32_t(got.size()) - 636U);
    EXPECT_EQ(got, expected);

    const QByteArray logged = log.Collect();
    EXPECT_EQ(logged.count("Sequence number mismatch"), 1) << logged.constData();
    EXPECT_TRUE(logged.contains("Sequence number mismatch 101!=100"));
}

TEST(IPTVStreamHandler, StrayDatagramsNeitherStallNorPileUp)
{
    Receiver receiver("rtp://0.0.0.0:%1");
    ASSERT_TRUE(receiver.Bound());
    const uint16_t port = receiver.Port();
    RecordingStreamData &sd = receiver.Data();

    // One datagram in ten is not RTP at all (a bare transport packet,
    // version 0), yet it takes a place in the sequence.
    DatagramSender sender;
    QList<uint32_t> sent;
    for (uint32_t i = 0; i < 2000; ++i)
    {
        const uint16_t seq = uint16_t(1000 + i);
        QByteArray datagram;
        if (i % 10 == 9)
        {
            datagram = Datagram(50000 + i, 1);
            datagram[2] = char(seq >> 8);
            datagram[3] = char(seq & 0xff);
        }
        else
        {
            datagram = iptvtest::RtpPacket(seq, Datagram(i, 1));
            sent.push_back(i);
        }
        ASSERT_TRUE(sender.Send(datagram, port));
        Pace(int(i));
    }

    // At most 500 are held back, so at least the first 1500 numbers go
    // out, and within a few timer ticks: stopping a tick at every stray
    // datagram would take half a minute.
    const int released = int(std::count_if(sent.begin(), sent.end(),
                                            [](uint32_t n) { return n < 1500; }));
    ASSERT_TRUE(sd.WaitForBytes(released * 188, 10000))
        << iptvtest::PacketNumbers(sd.Bytes()).size() << " of " << released;
    const QList<uint32_t> got = iptvtest::PacketNumbers(sd.Bytes());
    EXPECT_EQ(got, sent.mid(0, got.size()));
}

// Whether datagrams to the group stay on this host's loopback: true in a
// network namespace of its own, or where a route sends the group to "lo".
static bool GroupRoutedToLoopback(const char *group)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    inet_pton(AF_INET, group, &to.sin_addr);
    sockaddr_in local {};
    socklen_t len = sizeof(local);
    const bool routed =
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len) == 0 &&
        (ntohl(local.sin_addr.s_addr) >> 24) == 127;
    close(fd);
    return routed;
}

TEST(IPTVStreamHandler, MulticastGroupIsJoined)
{
    const char *group = "239.255.42.42";
    if (!GroupRoutedToLoopback(group))
    {
        // Where allowed, the test runs again in a network namespace of its
        // own, whose only interface is loopback, so nothing leaves the host.
        const QString unshare = QStandardPaths::findExecutable("unshare");
        const QString ip = QStandardPaths::findExecutable("ip");
        if (qEnvironmentVariableIsSet("ZORV_TEST_IN_NETNS") || unshare.isEmpty() ||
            ip.isEmpty() || geteuid() != 0)
        {
            GTEST_SKIP() << "multicast would leave the host; run as root, in a "
                            "network namespace, or with 'ip route add "
                            "239.0.0.0/8 dev lo src 127.0.0.1'";
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZORV_TEST_IN_NETNS", "1");
        child.setProcessEnvironment(env);
        const QString script = QString(
            "%1 link set lo up && %1 route add 239.0.0.0/8 dev lo src 127.0.0.1 && "
            "exec \"$0\" --gtest_filter=IPTVStreamHandler.MulticastGroupIsJoined")
            .arg(ip);
        child.start(unshare, {"-n", "/bin/sh", "-c", script,
                              QCoreApplication::applicationFilePath()});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput() +
                                  child.readAllStandardError();
        if (child.exitCode() != 0 && output.contains("Operation not permitted"))
            GTEST_SKIP() << "no network namespace here: " << output.constData();
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
        return;
    }

    iptvtest::RecordLog log;
    Receiver receiver(QString("udp://") + group + ":%1");
    ASSERT_TRUE(receiver.Bound());
    const uint16_t port = receiver.Port();
    RecordingStreamData &sd = receiver.Data();

    DatagramSender sender;
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE(sender.Send(Datagram(uint32_t(i) * 7), port, group));
        Pace(i);
    }
    ASSERT_TRUE(sd.WaitForBytes(50 * 7 * 188));
    EXPECT_EQ(iptvtest::PacketNumbers(sd.Bytes()), Range(0, 50 * 7));
    const QByteArray logged = log.Collect();
    EXPECT_TRUE(logged.contains(QString("Joining %1").arg(group).toLatin1()));
    EXPECT_FALSE(logged.contains("IP_ADD_MEMBERSHIP"));
}

namespace {

struct RtspScript
{
    QByteArray publicList {"OPTIONS,DESCRIBE,SETUP,PLAY,TEARDOWN"};
    bool       describeOk {true};
};

RtspReply TunerReply(const RtspScript &script, const QByteArray &request)
{
    const QByteArray method = request.left(request.indexOf(' '));
    if (method == "OPTIONS")
        return {ScriptedRtspServer::Reply(request, "Public: " + script.publicList +
                                                   "\r\n")};
    if (method == "DESCRIBE")
        return {ScriptedRtspServer::Reply(request, "",
                    script.describeOk ? "m=video 0 RTP/AVP 33\r\n" : "m=audio\r\n")};
    if (method == "SETUP")
        return {ScriptedRtspServer::Reply(request, "Session: 4242\r\n")};
    return {ScriptedRtspServer::Reply(request, "")};
}

QList<QByteArray> Methods(const ScriptedRtspServer &server)
{
    QList<QByteArray> methods;
    for (const QByteArray &request : server.Requests())
        methods.push_back(request.left(request.indexOf(' ')));
    return methods;
}

} // namespace

TEST(IPTVStreamHandler, RtspSessionFeedsTheListenerFromTheServerOnly)
{
    RtspScript script;
    ScriptedRtspServer server([&script](const QByteArray &request, int)
    {
        return TunerReply(script, request);
    });
    iptvtest::RecordLog log;
    {
        HandlerUse handler(QString("rtsp://localhost:%1/tuner0?auth=secret")
                           .arg(server.Port()));
        RecordingStreamData sd;
        handler.Listen(&sd);
        ASSERT_TRUE(server.WaitForRequests(4));

        const QByteArray transport =
            ScriptedRtspServer::Header(server.Requests()[2], "Transport");
        const QRegularExpressionMatch ports =
            QRegularExpression("client_port=(\\d+)-(\\d+)").match(transport);
        ASSERT_TRUE(ports.hasMatch()) << transport.constData();
        const auto dataPort = uint16_t(ports.captured(1).toUInt());
        EXPECT_NE(dataPort, 0);
        EXPECT_NE(ports.captured(2).toUInt(), 0U);

        // The stream arrives as RTP; without RTP mode the header goes
        // along and the stream data finds the packets behind it.
        DatagramSender tuner("127.0.0.1");
        DatagramSender stranger("127.0.0.2");
        for (int i = 0; i < 30; ++i)
        {
            ASSERT_TRUE(stranger.Send(iptvtest::RtpPacket(uint16_t(i),
                                          Datagram(5000 + uint32_t(i) * 7)), dataPort));
            ASSERT_TRUE(tuner.Send(iptvtest::RtpPacket(uint16_t(i),
                                       Datagram(uint32_t(i) * 7)), dataPort));
        }
        ASSERT_TRUE(sd.WaitForBytes(30 * (12 + 7 * 188)));
        const QByteArray bytes = sd.Bytes();
        EXPECT_EQ(bytes.size(), 30 * (12 + 7 * 188));
        for (int i = 0; i < 30; ++i)
            EXPECT_TRUE(bytes.contains(Datagram(uint32_t(i) * 7))) << i;
    }
    // Giving the handler back ends the session.
    EXPECT_EQ(Methods(server), (QList<QByteArray>{"OPTIONS", "DESCRIBE", "SETUP",
                                                  "PLAY", "TEARDOWN"}));
    EXPECT_EQ(ScriptedRtspServer::Header(server.Requests()[4], "Session"), "4242");
    EXPECT_FALSE(log.Collect().contains("secret"));
}

TEST(IPTVStreamHandler, RtspSetupFailureEndsTheThreadUntilTheNextListener)
{
    struct Case { const char *name; RtspScript script; const char *log; };
    const Case cases[] = {
        {"no PLAY", {"OPTIONS,DESCRIBE,SETUP,TEARDOWN", true},
         "RTSP interface did not support the necessary options"},
        {"blanks", {"OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN", true},
         "RTSP interface did not support the necessary options"},
        {"describe", {"OPTIONS,DESCRIBE,SETUP,PLAY,TEARDOWN", false},
         "RTSP Describe command failed"},
    };
    for (const Case &c : cases)
    {
        ScriptedRtspServer server([&c](const QByteArray &request, int)
        {
            return TunerReply(c.script, request);
        });
        iptvtest::RecordLog log;
        HandlerUse handler(QString("rtsp://127.0.0.1:%1/t").arg(server.Port()));
        ASSERT_TRUE(iptvtest::WaitUntil([&]() { return !handler->IsActive(); }))
            << c.name;
        const int first = server.Requests().size();

        RecordingStreamData sd;
        handler.Listen(&sd);
        ASSERT_TRUE(server.WaitForRequests(first + 1)) << c.name;
        EXPECT_EQ(Methods(server).mid(first, 1), QList<QByteArray>{"OPTIONS"})
            << c.name;
        ASSERT_TRUE(iptvtest::WaitUntil([&]() { return !handler->IsActive(); }));
        EXPECT_EQ(log.Collect().count(c.log), 2) << c.name;
    }
}

namespace {

QString Tool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// A few seconds of MPEG-2 video in a transport stream, made by ffmpeg, and
// the index multicat paces it by. Empty when a tool is missing.
QString MakeStreamFile(const TempDir &dir)
{
    if (Tool("ffmpeg").isEmpty() || Tool("ingests").isEmpty() ||
        Tool("multicat").isEmpty())
    {
        return QString();
    }
    const QString path = dir.FilePath("stream.ts");
    QProcess ffmpeg;
    ffmpeg.start(Tool("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y",
                                  "-f", "lavfi", "-i",
                                  "testsrc=size=640x480:rate=25:duration=2",
                                  "-c:v", "mpeg2video", "-q:v", "2",
                                  // Null packets fill it to a steady rate.
                                  "-muxrate", "6000000",
                                  "-f", "mpegts", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QString();
    QProcess ingests;
    ingests.setWorkingDirectory(dir.Path());
    ingests.start(Tool("ingests"), {"-p", "256", path});
    if (!ingests.waitForFinished(60000) || ingests.exitCode() != 0)
        return QString();
    return path;
}

// Plays the file to the port with multicat, in real time; RTP unless
// plain UDP is asked for.
bool Multicat(const QString &path, uint16_t port, bool rtp)
{
    QStringList args;
    if (!rtp)
        args << "-U";
    args << path << QString("127.0.0.1:%1").arg(port);
    QProcess multicat;
    multicat.start(Tool("multicat"), args);
    return multicat.waitForFinished(60000) && multicat.exitCode() == 0;
}

} // namespace

TEST(IPTVStreamHandler, StreamsPlayedByMulticatArriveIntact)
{
    TempDir dir;
    const QString path = MakeStreamFile(dir);
    if (path.isEmpty())
        GTEST_SKIP() << "needs ffmpeg and multicat (scripts/debian-packages.txt)";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stream = file.readAll();
    // Enough datagrams for the RTP buffer to let the first batch go.
    ASSERT_GT(stream.size(), 600 * 1316);

    for (bool rtp : {false, true})
    {
        Receiver receiver(rtp ? "rtp://0.0.0.0:%1" : "udp://0.0.0.0:%1");
        ASSERT_TRUE(receiver.Bound());
        const uint16_t port = receiver.Port();
        RecordingStreamData &sd = receiver.Data();
        sd.SetDesiredProgram(1);
        ASSERT_TRUE(Multicat(path, port, rtp));

        // Plain UDP hands over everything, RTP all but what it holds back,
        // in the file's order.
        const int least = rtp ? stream.size() - 500 * 1316 : stream.size();
        ASSERT_TRUE(sd.WaitForBytes(least)) << rtp << " " << sd.Bytes().size();
        const QByteArray got = sd.Bytes();
        // multicat fills its last datagram up with packets of its own.
        const int common = std::min(got.size(), stream.size());
        EXPECT_TRUE(got.left(common) == stream.left(common)) << rtp;
        EXPECT_NE(sd.PATSingleProgram(), nullptr) << rtp;
    }
}
