#ifndef IPTVSTREAMHANDLER_P_H
#define IPTVSTREAMHANDLER_P_H

#include <cstdint>
#include <memory>

#include <QObject>

#include "recorders/iptvstreamhandler.h"

class QSocketNotifier;

// Drains one bound socket into the handler's packet buffer, on the
// handler's thread. Datagrams are taken a batch per system call: at
// 20 Mbit/s a stream brings about 1,900 of them a second, and asking for
// each one's size and then its bytes cost three calls apiece.
class IPTVStreamHandlerReadHelper : public QObject
{
    Q_OBJECT

  public:
    IPTVStreamHandlerReadHelper(IPTVStreamHandler *parent, int fd,
                                uint32_t stream_index);
    ~IPTVStreamHandlerReadHelper() override;

  public slots:
    void ReadPending(void);

  private:
    // Datagrams taken per call, each slot large enough for any datagram.
    static constexpr int    kBatch = 32;
    static constexpr size_t kSlotSize = 65536;

    IPTVStreamHandler              *m_parent {nullptr};
    int                             m_fd {-1};
    QSocketNotifier                *m_notifier {nullptr};
    IPTVStreamHandler::SenderList   m_sender;
    uint32_t                        m_streamIndex {0};
    // Left untouched until the kernel writes to it: the pages a batch of
    // small datagrams never reaches cost no memory.
    std::unique_ptr<char[]>         m_slots;
};

// Every 200 ms hands the ready packets' transport stream to the listeners.
class IPTVStreamHandlerWriteHelper : public QObject
{
    Q_OBJECT

  public:
    explicit IPTVStreamHandlerWriteHelper(IPTVStreamHandler *parent)
        : m_parent(parent) {}
    ~IPTVStreamHandlerWriteHelper() override;

    void StartTimer(void) { m_timerId = startTimer(200); }

  protected:
    void timerEvent(QTimerEvent *event) override;

  private:
    void DeliverUDP(void);
    void DeliverRTP(void);
    // Hands the bytes to every listener and logs what the last one left.
    void Deliver(const unsigned char *data, int length);

    IPTVStreamHandler *m_parent {nullptr};
    int                m_timerId {0};
    uint32_t           m_lastSequence {0};
};

#endif // IPTVSTREAMHANDLER_P_H
