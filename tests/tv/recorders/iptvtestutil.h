#ifndef ZORV_TEST_IPTVTESTUTIL_H
#define ZORV_TEST_IPTVTESTUTIL_H

// Peers and fixtures of the IPTV input tests: a scripted RTSP server on its
// own thread, datagram senders on loopback, a stream data that keeps what
// it is fed, transport packets that number themselves, and the log at
// debug level with the recorder category on.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QString>

#include "logcapture.h"
#include "mpeg/mpegstreamdata.h"

namespace iptvtest {

// The console log at debug level with the recorder lines too.
class RecordLog
{
  public:
    RecordLog(void) : m_oldMask(verboseMask)
    {
        verboseMask |= VB_RECORD;
        m_capture = std::make_unique<DebugLogCapture>();
    }
    ~RecordLog() { m_capture.reset(); verboseMask = m_oldMask; }
    QByteArray Collect(void) { return m_capture->Collect(); }
    QByteArray Peek(void) { return m_capture->Peek(); }

  private:
    uint64_t                         m_oldMask;
    std::unique_ptr<DebugLogCapture> m_capture;
};

// One reply of the scripted server: bytes sent back, then the connection
// is closed, or held open (a stalling server) until Release() or the end.
struct RtspReply
{
    QByteArray bytes;
    bool       hold {false};
};

// An RTSP peer on 127.0.0.1: reads each request up to its empty line and
// answers what the script returns for it. Connections are served one at a
// time on the server's own thread.
class ScriptedRtspServer
{
  public:
    using Script = std::function<RtspReply(const QByteArray &request, int index)>;

    // Port 0 lets the system choose.
    explicit ScriptedRtspServer(Script script, uint16_t port = 0);
    ~ScriptedRtspServer();
    ScriptedRtspServer(const ScriptedRtspServer &) = delete;
    ScriptedRtspServer &operator=(const ScriptedRtspServer &) = delete;

    // 0 when the server could not listen.
    uint16_t Port(void) const { return m_port; }
    QList<QByteArray> Requests(void) const;
    // Bounded wait until this many requests have arrived.
    bool WaitForRequests(int count, int timeoutMs = 10000) const;
    // Closes the held connections.
    void Release(void) { m_release = true; }

    // A reply with status 200, the CSeq of the request and extra headers,
    // and the content (with its Content-Length) when there is one.
    static QByteArray Reply(const QByteArray &request, const QByteArray &headers,
                            const QByteArray &content = QByteArray());
    static QByteArray Header(const QByteArray &request, const QByteArray &name);

  private:
    void Serve(void);

    Script              m_script;
    uint16_t            m_port {0};
    uint16_t            m_wantedPort {0};
    std::atomic<bool>   m_stop {false};
    std::atomic<bool>   m_release {false};
    std::atomic<bool>   m_ready {false};
    mutable QMutex      m_lock;
    QList<QByteArray>   m_requests;
    std::thread         m_thread;
};

// A plain UDP socket bound to a loopback address, for sending datagrams.
class DatagramSender
{
  public:
    explicit DatagramSender(const QString &from = "127.0.0.1");
    ~DatagramSender();
    DatagramSender(const DatagramSender &) = delete;
    DatagramSender &operator=(const DatagramSender &) = delete;
    bool Send(const QByteArray &datagram, uint16_t port,
              const QString &to = "127.0.0.1");
    uint16_t LocalPort(void) const;

  private:
    int m_fd {-1};
};

// A UDP port that was free a moment ago on 127.0.0.1.
uint16_t FreeUdpPort(void);
// Bounded wait until some socket of this process or another is bound to
// the UDP port (read from the kernel's table, so that nobody else's bind
// is disturbed).
bool WaitForUdpPortBound(uint16_t port, int timeoutMs = 10000);

// A stream data that keeps a copy of every byte handed to it.
class RecordingStreamData : public MPEGStreamData
{
  public:
    RecordingStreamData(void) : MPEGStreamData(-1, 0, false) {}
    int ProcessData(const unsigned char *buffer, int len) override;
    QByteArray Bytes(void) const;
    // Bounded wait until at least this many bytes have arrived.
    bool WaitForBytes(int count, int timeoutMs = 10000) const;

  private:
    mutable QMutex m_lock;
    QByteArray     m_bytes;
};

// Transport packets on PID 0x100 whose payload starts with their number,
// so that a receiver can tell loss and order.
QByteArray NumberedTSPackets(uint32_t first, int count);
// The numbers of the packets in bytes made by NumberedTSPackets.
QList<uint32_t> PacketNumbers(const QByteArray &bytes);
// An RTP packet: version 2, the payload type and sequence number given.
QByteArray RtpPacket(uint16_t seq, const QByteArray &payload,
                     uint8_t payloadType = 33);

// Bounded polling while the Qt event loop of this thread runs.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// Sends numbered packets to the loopback port until one of them shows up
// in the stream data's bytes; false when none does in time.
bool ReachesStreamData(RecordingStreamData &sd, uint16_t port,
                       uint32_t number, int timeoutMs = 5000);

} // namespace iptvtest

#endif // ZORV_TEST_IPTVTESTUTIL_H
