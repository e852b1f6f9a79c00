#ifndef IPTVSTREAMHANDLER_H
#define IPTVSTREAMHANDLER_H

// Receives the transport stream of one IPTV source (UDP, RTP, or RTP set
// up over RTSP) and feeds it to every stream data that listens. One
// handler per source is shared by reference count.

#include <array>
#include <cstdint>

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include "iptvtuningdata.h"
#include "recorders/streamhandler.h"
#include "zorvtvexp.h"

class QUdpSocket;
class PacketBuffer;
class IPTVStreamHandlerReadHelper;
class IPTVStreamHandlerWriteHelper;

class ZTV_PUBLIC IPTVStreamHandler : public StreamHandler
{
    friend class IPTVStreamHandlerReadHelper;
    friend class IPTVStreamHandlerWriteHelper;

  public:
    // The shared handler of the source, made and started on first use.
    static IPTVStreamHandler *Get(const IPTVTuningData &tuning);
    // Gives one use back and nulls the caller's pointer; the last use
    // stops and deletes the handler.
    static void Return(IPTVStreamHandler * &ref);

    // The handler always reads the whole stream without a section reader
    // or buffering, so a new listener never restarts its thread.
    void AddListener(MPEGStreamData *data,
                     bool allow_section_reader = false,
                     bool needs_buffering = false,
                     const QString &output_file = QString()) override;

    // Socket receive buffer asked for a bitrate: 2048 bytes per 1000 units,
    // at least 1,024,000 bytes; 2 MiB when the bitrate is not known.
    static int ReceiveBufferSize(uint bitrate);

  protected:
    explicit IPTVStreamHandler(const IPTVTuningData &tuning);
    ~IPTVStreamHandler() override;

    void run(void) override;

    // Addresses a stream's datagrams must come from; empty accepts any.
    using SenderList = QList<QHostAddress>;
    static SenderList ResolveSenders(const QString &name);

    IPTVTuningData                               m_tuning;
    std::array<QUdpSocket *, 3>                  m_sockets {};
    std::array<IPTVStreamHandlerReadHelper *, 3> m_readHelpers {};
    std::array<SenderList, 3>                    m_senders;
    IPTVStreamHandlerWriteHelper                *m_writeHelper {nullptr};
    PacketBuffer                                *m_packetBuffer {nullptr};
    bool                                         m_rtpMode {false};

  private:
    static QMutex                               s_registryLock;
    static QMap<QString, IPTVStreamHandler *>   s_registry;
    static QMap<QString, uint32_t>              s_registryRefs;
};

#endif // IPTVSTREAMHANDLER_H
