// How many 20 Mbit/s UDP transport streams one core records without loss:
// through the IPTV stream handler, the stream data and the IPTV recorder
// into file ring buffers, against a plain loop per stream that reads with
// recvmmsg and writes what it got, on the same streams in the same run.
//
// The receiving side (this process, every thread it makes) is pinned to one
// core; a sender process forked before anything else paces 1316-byte
// datagrams of seven TS packets per stream on the other cores. The stream
// is MPEG-2 video with a PAT and PMT before every key frame, so that the
// recorder starts writing at once; each video packet carries its number in
// the last four payload bytes (bytes with the top bit set, never part of a
// start code), so a file shows every lost, repeated or reordered packet.
//
// A trial of N streams is lossless when every file holds the video packets
// in order without a gap from the first picture on, and up to the last one
// sent (the recorder may still hold the last picture, as it waits for the
// next one to end it). The count is searched for by doubling and halving;
// the cost per datagram (user and system time of this process over the
// datagrams received) at a fixed load is the steadier figure on a shared
// machine.
//
//   ZORV_BENCH_IPTV_DIR      where the files go (default /dev/shm, else /tmp)
//   ZORV_BENCH_IPTV_SECONDS  length of one trial (default 2)
//   ZORV_BENCH_IPTV_MAX      most streams tried (default 256)
//   ZORV_BENCH_IPTV_ONLY     "zorv" or "peer": search that side only (to
//                            profile it)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "benchratio.h"
#include "core/zorvcorecontext.h"
#include "iptvtuningdata.h"
#include "logging/zorvlogging.h"
#include "mpeg/mpegstreamdata.h"
#include "mpeg2builder.h"
#include "recorders/iptvchannel.h"
#include "recorders/iptvrecorder.h"
#include "recorders/iptvtestutil.h"
#include "ringbuffer.h"
#include "threads/mthread.h"
#include "tsbuilder.h"
#include "tvrec.h"

namespace
{
using Bytes = std::vector<uint8_t>;

constexpr int kPacket = 188;
constexpr int kPacketsPerDatagram = 7;
constexpr int kDatagram = kPacket * kPacketsPerDatagram;
constexpr double kBitrate = 20e6;
constexpr double kDatagramsPerSecond = kBitrate / (kDatagram * 8);
constexpr int kMaxStreams = 1024;
constexpr uint16_t kPmtPid = 0x100;
constexpr uint16_t kVideoPid = 0x101;
constexpr uint16_t kNullPid = 0x1fff;
constexpr int kGopPictures = 12;
// 25 pictures a second of this many full packets make 20 Mbit/s.
constexpr int kPacketsPerPicture = 532;
constexpr int kPtsStep = 3600;
constexpr int kFixedLoad = 8;

// ---------------------------------------------------------------------------
// The stream: one GOP of packets, sent over and over with continuity
// counters, picture times and packet numbers written in as it goes.

enum PacketKind : uint8_t { kTable, kPictureStart, kVideo, kNull };

struct StreamTemplate
{
    Bytes                   bytes;   // whole datagrams
    std::vector<PacketKind> kinds;   // one a packet
};

// The number in a video packet's last four bytes: 28 bits, seven a byte,
// the top bit set in each.
void PutNumber(uint8_t *packet, uint32_t number)
{
    for (int i = 0; i < 4; ++i)
        packet[kPacket - 4 + i] = uint8_t(0x80 | ((number >> (21 - 7 * i)) & 0x7f));
}

uint32_t GetNumber(const uint8_t *packet)
{
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n = (n << 7) | (packet[kPacket - 4 + i] & 0x7f);
    return n;
}

int PidOf(const uint8_t *packet)
{
    return ((packet[1] & 0x1f) << 8) | packet[2];
}

StreamTemplate MakeTemplate(void)
{
    tsbuild::TsWriter w;
    StreamTemplate t;
    auto mark = [&](PacketKind kind) {
        t.kinds.resize(w.m_out.size() / kPacket, kind);
    };
    w.m_out.reserve(size_t(kGopPictures + 1) * kPacketsPerPicture * kPacket);

    w.Pat({ { 1, kPmtPid } });
    w.Pmt(kPmtPid, 1, kVideoPid, { { 0x02, kVideoPid, {} } });
    mark(kTable);

    for (int n = 0; n < kGopPictures; ++n)
    {
        mpeg2build::Picture p;
        p.sequence = p.gop = (n == 0);
        p.codingType = n == 0 ? 1 : 2;
        p.sliceBytes = 0;
        // The picture fills its packets exactly: a PES header with PTS
        // and DTS is 19 bytes, and the picture without slice bytes still
        // has its slice's start code.
        const size_t head = mpeg2build::MakePicture(p, uint(n)).size() + 19;
        p.sliceBytes = size_t(kPacketsPerPicture) * 184 - head;
        w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p, uint(n)), 0, 0, false);
        const size_t first = t.kinds.size();
        mark(kVideo);
        t.kinds[first] = kPictureStart;
    }
    while (t.kinds.size() % kPacketsPerDatagram)
    {
        w.RawPacket(kNullPid, false, 0x10, {});
        mark(kNull);
    }
    t.bytes = std::move(w.m_out);

    // Every picture's packets are full, so that the number never lands
    // in an adaptation field.
    for (size_t i = 0; i < t.kinds.size(); ++i)
    {
        const uint8_t *pkt = t.bytes.data() + i * kPacket;
        if (t.kinds[i] == kPictureStart || t.kinds[i] == kVideo)
        {
            if ((pkt[3] & 0x30) != 0x10 || PidOf(pkt) != kVideoPid)
            {
                fprintf(stderr, "iptv bench: picture packets are not full\n");
                abort();
            }
        }
    }
    return t;
}

// One stream's place in the template and its counters.
struct StreamState
{
    size_t   packet {0};          // next template packet
    uint32_t videoNumber {0};     // next video packet's number
    uint32_t lastPictureStart {0};
    uint64_t picture {0};
    uint8_t  cc[3] {};            // PAT, PMT, video
    uint64_t datagrams {0};
    uint8_t  out[kDatagram];
};

void WritePts(uint8_t *at, uint8_t prefix, int64_t ts)
{
    const Bytes b = tsbuild::Pts(prefix, ts);
    memcpy(at, b.data(), b.size());
}

// The next datagram of a stream, with its counters written in.
void NextDatagram(const StreamTemplate &t, StreamState &s)
{
    const size_t packets = t.kinds.size();
    memcpy(s.out, t.bytes.data() + s.packet * kPacket, kDatagram);
    for (int i = 0; i < kPacketsPerDatagram; ++i)
    {
        uint8_t *pkt = s.out + i * kPacket;
        const PacketKind kind = t.kinds[s.packet + size_t(i)];
        const int pid = PidOf(pkt);
        int slot = -1;
        if (pid == 0)
            slot = 0;
        else if (pid == kPmtPid)
            slot = 1;
        else if (pid == kVideoPid)
            slot = 2;
        if (slot >= 0)
        {
            pkt[3] = uint8_t((pkt[3] & 0xf0) | s.cc[slot]);
            s.cc[slot] = uint8_t((s.cc[slot] + 1) & 0xf);
        }
        if (kind == kPictureStart)
        {
            // PTS and DTS follow the 9 bytes of the PES header.
            const int64_t dts = (90000 + int64_t(s.picture) * kPtsStep) & 0x1ffffffffLL;
            const int64_t pts = (dts + kPtsStep) & 0x1ffffffffLL;
            WritePts(pkt + 4 + 9, 3, pts);
            WritePts(pkt + 4 + 14, 1, dts);
            s.lastPictureStart = s.videoNumber;
            ++s.picture;
        }
        if (kind == kPictureStart || kind == kVideo)
            PutNumber(pkt, s.videoNumber++);
    }
    s.packet = (s.packet + kPacketsPerDatagram) % packets;
    ++s.datagrams;
}

// ---------------------------------------------------------------------------
// The sender process: it takes a trial over a pipe and answers with what it
// sent. Forked before any thread exists, it uses no Qt.

struct TrialRequest
{
    int      streams;
    double   seconds;
    uint16_t ports[kMaxStreams];
};

struct TrialSent
{
    double   worstLagMs;
    uint64_t datagrams[kMaxStreams];
    uint32_t videoPackets[kMaxStreams];
    uint32_t lastPictureStart[kMaxStreams];
};

// The whole of a request or an answer through the pipe, with read or
// write, going on after an interrupted or short call.
template <typename Call, typename Byte>
bool Whole(Call call, int fd, Byte *p, size_t size)
{
    while (size > 0)
    {
        const ssize_t done = call(fd, p, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        size -= size_t(done);
    }
    return true;
}

bool ReadAll(int fd, void *data, size_t size)
{
    return Whole(::read, fd, static_cast<char *>(data), size);
}

bool WriteAll(int fd, const void *data, size_t size)
{
    return Whole(::write, fd, static_cast<const char *>(data), size);
}

int64_t NowNs(void)
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sends streams first, first + step, ... until the deadline, in ticks of
// a few milliseconds, each stream what its rate has made due, a burst in
// one call.
constexpr int64_t kTickNs = 5000000;
constexpr int kBurst = 64;

void SendShare(const StreamTemplate &t, const TrialRequest &req, int first, int step,
               int64_t start, int64_t end, std::vector<StreamState> &states,
               std::atomic<int64_t> &worstLagNs)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int sndbuf = 4 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof(sndbuf));
    std::vector<sockaddr_in> to(size_t(req.streams));
    for (int i = 0; i < req.streams; ++i)
    {
        to[size_t(i)].sin_family = AF_INET;
        to[size_t(i)].sin_port = htons(req.ports[i]);
        to[size_t(i)].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    std::vector<uint8_t> burst(size_t(kBurst) * kDatagram);
    mmsghdr msgs[kBurst] {};
    iovec iov[kBurst];

    const double perNs = kDatagramsPerSecond / 1e9;
    int64_t tick = start;
    int64_t worst = 0;
    for (;;)
    {
        const int64_t now = NowNs();
        const int64_t at = std::min(now, end);
        for (int i = first; i < req.streams; i += step)
        {
            StreamState &s = states[size_t(i)];
            // Streams start a little apart, as real ones do.
            const int64_t offset = (int64_t(i) * 37000) % kTickNs;
            const auto due = uint64_t(std::max<int64_t>(0, at - start - offset) * perNs);
            while (s.datagrams < due)
            {
                int n = 0;
                for (; n < kBurst && s.datagrams < due; ++n)
                {
                    NextDatagram(t, s);
                    uint8_t *slot = burst.data() + size_t(n) * kDatagram;
                    memcpy(slot, s.out, kDatagram);
                    iov[n] = { slot, size_t(kDatagram) };
                    msgs[n].msg_hdr = {};
                    msgs[n].msg_hdr.msg_name = &to[size_t(i)];
                    msgs[n].msg_hdr.msg_namelen = sizeof(sockaddr_in);
                    msgs[n].msg_hdr.msg_iov = &iov[n];
                    msgs[n].msg_hdr.msg_iovlen = 1;
                }
                for (int sent = 0; sent < n; )
                {
                    const int put = sendmmsg(fd, msgs + sent, unsigned(n - sent), 0);
                    if (put > 0)
                        sent += put;
                    else if (errno != EINTR && errno != ENOBUFS && errno != EAGAIN)
                        break;
                }
            }
        }
        if (at >= end)
            break;
        // How long after its tick a round ended; a stall is counted once,
        // as the rounds after it start afresh.
        const int64_t done = NowNs();
        worst = std::max(worst, done - tick);
        tick = std::max(tick + kTickNs, done);
        timespec ts { time_t(tick / 1000000000), long(tick % 1000000000) };
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    }
    close(fd);

    int64_t seen = worstLagNs.load();
    while (worst > seen && !worstLagNs.compare_exchange_weak(seen, worst)) {}
}

[[noreturn]] void SenderMain(int in, int out)
{
    const StreamTemplate t = MakeTemplate();
    auto req = std::make_unique<TrialRequest>();
    auto sent = std::make_unique<TrialSent>();
    while (ReadAll(in, req.get(), sizeof(*req)))
    {
        std::vector<StreamState> states(size_t(req->streams));
        const int threads = std::clamp((req->streams + 15) / 16, 1, 6);
        std::atomic<int64_t> worstLag {0};
        const int64_t start = NowNs() + 20000000;
        const int64_t end = start + int64_t(req->seconds * 1e9);
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i)
        {
            pool.emplace_back(SendShare, std::cref(t), std::cref(*req), i, threads,
                              start, end, std::ref(states), std::ref(worstLag));
        }
        for (std::thread &th : pool)
            th.join();

        sent->worstLagMs = worstLag.load() / 1e6;
        for (int i = 0; i < req->streams; ++i)
        {
            sent->datagrams[i] = states[size_t(i)].datagrams;
            sent->videoPackets[i] = states[size_t(i)].videoNumber;
            sent->lastPictureStart[i] = states[size_t(i)].lastPictureStart;
        }
        if (!WriteAll(out, sent.get(), sizeof(*sent)))
            break;
    }
    _exit(0);
}

struct Sender
{
    pid_t pid {-1};
    int   toSender {-1};
    int   fromSender {-1};
};

Sender &TheSender(void)
{
    static Sender s_sender;
    return s_sender;
}

int g_recordCore = -1;

// The last core this process may use records; the sender gets the rest.
void ForkSenderAndPin(void)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
    {
        if (CPU_ISSET(c, &allowed))
        {
            g_recordCore = c;
            break;
        }
    }
    cpu_set_t others = allowed;
    if (CPU_COUNT(&allowed) > 1)
        CPU_CLR(g_recordCore, &others);

    int down[2];
    int up[2];
    if (pipe(down) != 0 || pipe(up) != 0)
    {
        perror("pipe");
        exit(1);
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(down[1]);
        close(up[0]);
        sched_setaffinity(0, sizeof(others), &others);
        SenderMain(down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    TheSender() = Sender { pid, down[1], up[0] };

    // Every thread made from here on inherits the one core.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(g_recordCore, &one);
    sched_setaffinity(0, sizeof(one), &one);
}

void StopSender(void)
{
    Sender &s = TheSender();
    if (s.pid <= 0)
        return;
    close(s.toSender);
    close(s.fromSender);
    waitpid(s.pid, nullptr, 0);
    s.pid = -1;
}

bool RunSender(const std::vector<uint16_t> &ports, double seconds, TrialSent &sent)
{
    auto req = std::make_unique<TrialRequest>();
    req->streams = int(ports.size());
    req->seconds = seconds;
    std::copy(ports.begin(), ports.end(), req->ports);
    Sender &s = TheSender();
    return WriteAll(s.toSender, req.get(), sizeof(*req)) &&
           ReadAll(s.fromSender, &sent, sizeof(sent));
}

// ---------------------------------------------------------------------------
// Judging the files.

struct FileVerdict
{
    bool     lossless {false};
    uint64_t missing {0};
};

// Video packets numbered 0 up to at least lastNeeded - 1, each once, in
// order; later ones (a picture still held) may be missing.
FileVerdict Judge(const QString &path, uint32_t lastNeeded, uint32_t sent)
{
    FileVerdict v;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        v.missing = sent;
        return v;
    }
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    uint32_t expected = 0;
    uint64_t seen = 0;
    bool ordered = true;
    for (int off = 0; off + kPacket <= bytes.size(); off += kPacket)
    {
        const uint8_t *pkt = data + off;
        if (pkt[0] != 0x47 || PidOf(pkt) != kVideoPid)
            continue;
        const uint32_t n = GetNumber(pkt);
        if (n != expected)
            ordered = false;
        expected = std::max(expected, n + 1);
        ++seen;
    }
    v.missing = seen < sent ? sent - seen : 0;
    v.lossless = ordered && expected >= lastNeeded && expected <= sent;
    return v;
}

struct TrialResult
{
    bool     lossless {false};
    bool     senderLate {false};
    uint64_t datagrams {0};
    uint64_t missingPackets {0};
    double   cpuNsPerDatagram {0};
    // Context switches of this process: mostly threads going to sleep.
    double   switchesPerDatagram {0};
};

double CpuSeconds(long *switches = nullptr)
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    if (switches)
        *switches = ru.ru_nvcsw + ru.ru_nivcsw;
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

QString FilesDir(void)
{
    const QByteArray env = qgetenv("ZORV_BENCH_IPTV_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath();
}

double TrialSeconds(void)
{
    const double s = qEnvironmentVariable("ZORV_BENCH_IPTV_SECONDS").toDouble();
    return s > 0 ? s : 2.0;
}

int MaxStreams(void)
{
    const int n = qEnvironmentVariableIntValue("ZORV_BENCH_IPTV_MAX");
    return std::clamp(n > 0 ? n : 256, 1, kMaxStreams);
}

// Runs the sender against ports that are ready, measures this process's
// time until the receivers have had time to drain, and judges the files.
TrialResult SendAndJudge(const std::vector<uint16_t> &ports,
                         const std::vector<QString> &files,
                         const std::function<void()> &drain)
{
    TrialResult r;
    auto sent = std::make_unique<TrialSent>();
    long switches0 = 0;
    const double cpu0 = CpuSeconds(&switches0);
    if (!RunSender(ports, TrialSeconds(), *sent))
    {
        fprintf(stderr, "iptv bench: the sender is gone\n");
        exit(1);
    }
    drain();
    long switches = 0;
    const double cpu = CpuSeconds(&switches) - cpu0;
    switches -= switches0;

    // Late ticks only make bursts, which the receive buffers (near a
    // second of a stream) take; a quarter of a second late means the
    // sender no longer sets the load.
    r.senderLate = sent->worstLagMs > 250.0;
    r.lossless = true;
    for (size_t i = 0; i < ports.size(); ++i)
    {
        r.datagrams += sent->datagrams[i];
        const FileVerdict v = Judge(files[i], sent->lastPictureStart[i],
                                    sent->videoPackets[i]);
        r.lossless = r.lossless && v.lossless;
        r.missingPackets += v.missing;
        QFile::remove(files[i]);
    }
    r.cpuNsPerDatagram = r.datagrams ? cpu * 1e9 / double(r.datagrams) : 0;
    r.switchesPerDatagram = r.datagrams ? double(switches) / double(r.datagrams) : 0;
    return r;
}

// ---------------------------------------------------------------------------
// Ours: per stream a channel, its shared handler, a stream data and an IPTV
// recorder on its own thread writing to a file ring buffer.

struct OurStream
{
    std::unique_ptr<TVRec>        tvrec;
    std::unique_ptr<IPTVChannel>  channel;
    std::unique_ptr<RingBuffer>   ringBuffer;
    std::unique_ptr<IPTVRecorder> recorder;
    std::unique_ptr<MThread>      thread;
};

TrialResult TrialZorv(int streams)
{
    const QString dir = FilesDir();
    std::vector<OurStream> all(static_cast<size_t>(streams));
    std::vector<uint16_t> ports;
    std::vector<QString> files;
    for (int i = 0; i < streams; ++i)
    {
        OurStream &s = all[size_t(i)];
        const uint cardid = 9000 + uint(i);
        const uint16_t port = iptvtest::FreeUdpPort();
        ports.push_back(port);
        files.push_back(QString("%1/zorv-iptv-bench-%2-%3.ts")
                            .arg(dir).arg(getpid()).arg(i));
        s.tvrec = std::make_unique<TVRec>(cardid);
        s.channel = std::make_unique<IPTVChannel>(s.tvrec.get(), "freebox");
        s.channel->Tune(IPTVTuningData(QString("udp://0.0.0.0:%1").arg(port), 0,
                                       IPTVTuningData::FECNone, "", 0, "", 0));
        s.ringBuffer.reset(RingBuffer::Create(files.back(), true, true, 2000));
        s.recorder = std::make_unique<IPTVRecorder>(s.tvrec.get(), s.channel.get());
        s.recorder->SetOption("recordingtype", "all");
        s.recorder->SetRingBuffer(s.ringBuffer.get());
        auto *sd = new MPEGStreamData(1, int(cardid), true);
        sd->SetRecordingType("all");
        s.recorder->SetStreamData(sd);
        s.thread = std::make_unique<MThread>("RecThread", s.recorder.get());
        s.thread->start();
    }
    for (int i = 0; i < streams; ++i)
    {
        OurStream &s = all[size_t(i)];
        if (!iptvtest::WaitUntil([&]() { return s.recorder->IsRecording(); }) ||
            !iptvtest::WaitForUdpPortBound(ports[size_t(i)]))
        {
            fprintf(stderr, "iptv bench: recorder %d did not start\n", i);
            exit(1);
        }
    }

    return SendAndJudge(ports, files, [&]()
    {
        // Delivery runs on a 200 ms timer; give it two rounds.
        QThread::msleep(500);
        for (OurStream &s : all)
            s.recorder->StopRecording();
        for (OurStream &s : all)
        {
            s.thread->wait();
            s.recorder.reset();
            s.channel.reset();
            s.ringBuffer.reset();
            s.thread.reset();
            s.tvrec.reset();
        }
    });
}

// ---------------------------------------------------------------------------
// The peer: per stream a thread that reads what has arrived with recvmmsg
// and writes it to its file.

TrialResult TrialPeer(int streams)
{
    const QString dir = FilesDir();
    std::vector<int> sockets;
    std::vector<int> outs;
    std::vector<uint16_t> ports;
    std::vector<QString> files;
    for (int i = 0; i < streams; ++i)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int rcvbuf = 2 * 1024 * 1024;   // as our handler asks
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t len = sizeof(addr);
        if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        {
            perror("iptv bench: bind");
            exit(1);
        }
        sockets.push_back(fd);
        ports.push_back(ntohs(addr.sin_port));
        files.push_back(QString("%1/zorv-iptv-peer-%2-%3.ts")
                            .arg(dir).arg(getpid()).arg(i));
        outs.push_back(::open(files.back().toLocal8Bit().constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0644));
    }

    std::atomic<bool> stop {false};
    auto loop = [&](int sock, int out)
    {
        pthread_setname_np(pthread_self(), "PeerLoop");
        constexpr int kBatch = 64;
        std::vector<uint8_t> buf(size_t(kBatch) * 2048);
        mmsghdr msgs[kBatch] {};
        iovec in[kBatch];
        iovec put[kBatch];
        for (int i = 0; i < kBatch; ++i)
        {
            in[i] = { buf.data() + i * 2048, 2048 };
            msgs[i].msg_hdr.msg_iov = &in[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        for (;;)
        {
            pollfd p { sock, POLLIN, 0 };
            if (poll(&p, 1, 50) <= 0)
            {
                if (stop.load())
                    break;
                continue;
            }
            const int got = recvmmsg(sock, msgs, kBatch, MSG_DONTWAIT, nullptr);
            if (got <= 0)
                continue;
            for (int i = 0; i < got; ++i)
                put[i] = { in[i].iov_base, msgs[i].msg_len };
            if (writev(out, put, got) < 0)
                perror("iptv bench: writev");
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < streams; ++i)
        threads.emplace_back(loop, sockets[size_t(i)], outs[size_t(i)]);

    return SendAndJudge(ports, files, [&]()
    {
        QThread::msleep(500);
        stop = true;
        for (std::thread &t : threads)
            t.join();
        for (int fd : sockets)
            close(fd);
        for (int fd : outs)
            close(fd);
    });
}

// ---------------------------------------------------------------------------

// The most streams a side records without loss: doubling from 8 while it
// holds, then halving the gap down to a sixteenth. A loss while the sender
// was stalled (the machine is shared) is tried once more.
struct Capacity
{
    int  streams {0};
    bool senderLate {false};
};

Capacity Search(const std::function<TrialResult(int)> &trial, const char *side)
{
    const int cap = MaxStreams();
    int good = 0;
    int bad = 0;
    Capacity c;
    auto run = [&](int n) -> bool
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const TrialResult r = trial(n);
            fprintf(stderr, "  %-5s %4d streams: %s, %llu packets missing, %.0f core ns "
                            "and %.2f switches a datagram%s\n", side, n,
                    r.lossless ? "lossless" : "LOSS",
                    static_cast<unsigned long long>(r.missingPackets),
                    r.cpuNsPerDatagram, r.switchesPerDatagram,
                    r.senderLate ? " (sender late)" : "");
            if (r.lossless)
            {
                c.senderLate |= r.senderLate;
                return true;
            }
            if (!r.senderLate)
                return false;
        }
        return false;
    };
    int n = std::min(8, cap);
    for (;;)
    {
        if (!run(n))
        {
            bad = n;
            break;
        }
        good = n;
        if (n >= cap)
            break;
        n = std::min(n * 2, cap);
    }
    while (bad > 0 && bad - good > std::max(1, good / 16))
    {
        const int mid = (good + bad) / 2;
        if (run(mid))
            good = mid;
        else
            bad = mid;
    }
    c.streams = good;
    return c;
}

void BM_IPTVRecord(benchmark::State &state)
{
    for (auto _ : state)
    {
        // The cost per datagram at the same light load on both sides.
        const TrialResult oursFixed = TrialZorv(kFixedLoad);
        const TrialResult peerFixed = TrialPeer(kFixedLoad);

        const QString only = qEnvironmentVariable("ZORV_BENCH_IPTV_ONLY");
        const Capacity ours = only == "peer" ? Capacity() : Search(TrialZorv, "Zorv");
        const Capacity peer = only == "zorv" ? Capacity() : Search(TrialPeer, "peer");

        state.counters["zorv_streams"] = ours.streams;
        state.counters["peer_streams"] = peer.streams;
        state.counters["streams_ratio"] =
            peer.streams ? double(ours.streams) / peer.streams : 0;
        state.counters["zorv_ns_dgram"] = oursFixed.cpuNsPerDatagram;
        state.counters["peer_ns_dgram"] = peerFixed.cpuNsPerDatagram;
        fprintf(stderr, "  streams: Zorv %d%s, peer %d%s; core ns a datagram at %d "
                        "streams: Zorv %.0f, peer %.0f\n",
                ours.streams, ours.senderLate ? " (sender stalled at times)" : "",
                peer.streams, peer.senderLate ? " (sender stalled at times)" : "",
                kFixedLoad, oursFixed.cpuNsPerDatagram, peerFixed.cpuNsPerDatagram);

        RecordFigure("IPTV record: core time a datagram at 8 streams",
                     oursFixed.cpuNsPerDatagram, peerFixed.cpuNsPerDatagram);
        // As time a stream takes of the core: 1e9 / the lossless count.
        if (ours.streams > 0 && peer.streams > 0)
        {
            RecordFigure("IPTV record: 1e9 / lossless 20 Mbit/s streams",
                         1e9 / ours.streams, 1e9 / peer.streams);
        }
    }
}
BENCHMARK(BM_IPTVRecord)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Before Qt or any thread: the sender is a plain copy of this process.
    ForkSenderAndPin();
    signal(SIGPIPE, SIG_IGN);

    benchmark::ConsoleReporter reporter;
    return RunBenchmarks(argc, argv, reporter, []()
    {
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
        fprintf(stderr, "iptv bench: recording on core %d, files in %s\n",
                g_recordCore, qPrintable(FilesDir()));
    }, []() { StopSender(); });
}
