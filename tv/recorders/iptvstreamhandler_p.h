#ifndef IPTVSTREAMHANDLER_P_H
#define IPTVSTREAMHANDLER_P_H

#include <cstdint>

#include <QObject>

#include "recorders/iptvstreamhandler.h"

class QUdpSocket;

// Drains one socket into the handler's packet buffer, on the handler's
// thread.
class IPTVStreamHandlerReadHelper : public QObject
{
    Q_OBJECT

  public:
    IPTVStreamHandlerReadHelper(IPTVStreamHandler *parent, QUdpSocket *socket,
                                uint32_t stream_index);

  public slots:
    void ReadPending(void);

  private:
    IPTVStreamHandler              *m_parent {nullptr};
    QUdpSocket                     *m_socket {nullptr};
    IPTVStreamHandler::SenderList   m_sender;
    uint32_t                        m_streamIndex {0};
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
