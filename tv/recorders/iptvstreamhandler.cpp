#include "recorders/iptvstreamhandler.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostInfo>
#include <QSocketNotifier>
#include <QUdpSocket>

#include "logging/zorvlogging.h"
#include "network/urlmask.h"
#include "recorders/cetonrtsp.h"
#include "recorders/iptvstreamhandler_p.h"
#include "recorders/rtp/rtppacketbuffer.h"
#include "recorders/rtp/rtptsdatapacket.h"
#include "recorders/rtp/udppacketbuffer.h"

#define LOC QString("IPTVSH(%1): ").arg(LogKey())

QMutex                             IPTVStreamHandler::s_registryLock;
QMap<QString, IPTVStreamHandler *> IPTVStreamHandler::s_registry;
QMap<QString, uint32_t>            IPTVStreamHandler::s_registryRefs;

IPTVStreamHandler *IPTVStreamHandler::Get(const IPTVTuningData &tuning)
{
    QMutexLocker locker(&s_registryLock);

    const QString key = tuning.GetDeviceKey();
    auto it = s_registry.find(key);
    if (it == s_registry.end())
    {
        auto *handler = new IPTVStreamHandler(tuning);
        handler->Start();
        s_registry[key] = handler;
        s_registryRefs[key] = 1;
        LOG(VB_RECORD, LOG_INFO,
            QString("IPTVSH: Creating new stream handler %1 for %2")
            .arg(MaskUrlSecrets(key), tuning.GetDeviceNameForLog()));
        return handler;
    }

    s_registryRefs[key]++;
    LOG(VB_RECORD, LOG_INFO,
        QString("IPTVSH: Using existing stream handler %1 for %2")
        .arg(MaskUrlSecrets(key), tuning.GetDeviceNameForLog()) +
        QString(" (%1 in use)").arg(s_registryRefs[key]));
    return *it;
}

void IPTVStreamHandler::Return(IPTVStreamHandler * &ref)
{
    QMutexLocker locker(&s_registryLock);

    const QString key = ref->m_deviceKey;
    auto rit = s_registryRefs.find(key);
    if (rit == s_registryRefs.end())
        return;

    LOG(VB_RECORD, LOG_INFO, QString("IPTVSH: Return(%1) has %2 handlers")
        .arg(MaskUrlSecrets(key)).arg(*rit));

    if (*rit > 1)
    {
        (*rit)--;
        ref = nullptr;
        return;
    }

    auto it = s_registry.find(key);
    if (it != s_registry.end() && *it == ref)
    {
        LOG(VB_RECORD, LOG_INFO, QString("IPTVSH: Closing handler for %1")
            .arg(MaskUrlSecrets(key)));
        ref->Stop();
        delete *it;
        s_registry.erase(it);
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("IPTVSH Error: Couldn't find handler for %1")
            .arg(MaskUrlSecrets(key)));
    }

    s_registryRefs.erase(rit);
    ref = nullptr;
}

IPTVStreamHandler::IPTVStreamHandler(const IPTVTuningData &tuning)
    : StreamHandler(tuning.GetDeviceKey()), m_tuning(tuning),
      m_rtpMode(tuning.GetDataURL().scheme().toUpper() == "RTP")
{
}

IPTVStreamHandler::~IPTVStreamHandler()
{
    // The thread body is ours: it must be gone before this part of the
    // object is.
    Stop();
}

void IPTVStreamHandler::AddListener(MPEGStreamData *data,
                                    bool /*allow_section_reader*/,
                                    bool /*needs_buffering*/,
                                    const QString &output_file)
{
    StreamHandler::AddListener(data, false, false, output_file);
}

int IPTVStreamHandler::ReceiveBufferSize(uint bitrate)
{
    if (bitrate == 0)
        return 2 * 1024 * 1024;
    return 2048 * int(std::max(bitrate / 1000, 500U));
}

IPTVStreamHandler::SenderList IPTVStreamHandler::ResolveSenders(const QString &name)
{
    QHostAddress address(name);
    if (!address.isNull())
        return {address};

    SenderList found = QHostInfo::fromName(name).addresses();
    // An unresolvable sender must not become "anyone": a null entry
    // matches no source, so the stream stays closed.
    if (found.isEmpty())
        found.push_back(QHostAddress());
    return found;
}

void IPTVStreamHandler::run(void)
{
    RunProlog();
    LOG(VB_GENERAL, LOG_INFO, LOC + "run()");
    ReportRunState(true, false, false);

    IPTVTuningData tuning = m_tuning;
    CetonRTSP *rtsp = nullptr;

    auto endEarly = [&]()
    {
        delete rtsp;
        ReportRunState(false, false, false);
        RunEpilog();
    };

    const QUrl dataUrl = m_tuning.GetDataURL();
    if (dataUrl.scheme().toLower() == "rtsp")
    {
        rtsp = new CetonRTSP(dataUrl);

        QStringList options;
        const QStringList needed {"OPTIONS", "DESCRIBE", "SETUP", "PLAY",
                                  "TEARDOWN"};
        bool ok = rtsp->QueryOptions(options);
        for (const QString &method : needed)
            ok = ok && options.contains(method);
        if (!ok)
        {
            LOG(VB_RECORD, LOG_ERR, LOC +
                "RTSP interface did not support the necessary options");
            endEarly();
            return;
        }

        if (!rtsp->Describe())
        {
            LOG(VB_RECORD, LOG_ERR, LOC + "RTSP Describe command failed");
            endEarly();
            return;
        }

        // Both streams on ports the system chooses, accepted only from the
        // RTSP server.
        const QString url = QString("rtp://%1@%2:0")
                                .arg(dataUrl.host(), "0.0.0.0");
        tuning = IPTVTuningData(url, 0, IPTVTuningData::FECNone,
                                url, 0, QString(), 0);
    }

    for (uint i = 0; i < IPTVTuningData::GetURLCount(); ++i)
    {
        const QUrl url = tuning.GetURL(i);
        if (url.port() < 0)
            continue;

        // A source-specific stream names its sender before the host.
        if (!url.userInfo().isEmpty())
            m_senders[i] = ResolveSenders(url.userInfo());

        m_sockets[i] = new QUdpSocket();

        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Unable to create socket " +
                "\n\t\t\teno: " + logStrerror(errno));
            continue;
        }

        const int bufSize = ReceiveBufferSize(tuning.GetBitrate(i));
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufSize, sizeof(bufSize)) < 0)
        {
            LOG(VB_GENERAL, LOG_INFO, LOC +
                QString("Increasing buffer size to %1 failed").arg(bufSize) +
                "\n\t\t\teno: " + logStrerror(errno));
        }

        const QHostAddress host(url.host());
        // Several sources of one multicast group and port (a udp:// and an
        // rtp:// URL, two FEC layouts) each get a handler of their own and
        // must be able to bind the same port.
        const QAbstractSocket::BindMode mode = host.isMulticast()
            ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
            : QAbstractSocket::DefaultForPlatform;
        m_sockets[i]->setSocketDescriptor(fd, QAbstractSocket::UnconnectedState,
                                          QIODevice::ReadOnly);
        if (!m_sockets[i]->bind(QHostAddress::AnyIPv4, uint16_t(url.port()), mode))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + QString("Binding to port %1 failed: %2")
                .arg(url.port()).arg(m_sockets[i]->errorString()));
        }
        m_readHelpers[i] = new IPTVStreamHandlerReadHelper(this, fd, i);

        if (host != QHostAddress::AnyIPv4)
        {
            LOG(VB_GENERAL, LOG_INFO, LOC + QString("Joining %1")
                .arg(host.toString()));
            struct ip_mreq imr {};
            imr.imr_multiaddr.s_addr = htonl(host.toIPv4Address());
            imr.imr_interface.s_addr = htonl(INADDR_ANY);
            if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &imr,
                           sizeof(imr)) < 0)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "setsockopt - IP_ADD_MEMBERSHIP " +
                    "\n\t\t\teno: " + logStrerror(errno));
            }
        }
    }

    if (m_rtpMode)
        m_packetBuffer = new RTPPacketBuffer();
    else
        m_packetBuffer = new UDPPacketBuffer();

    m_writeHelper = new IPTVStreamHandlerWriteHelper(this);
    m_writeHelper->StartTimer();

    bool error = false;
    if (rtsp)
    {
        const uint16_t port0 = m_sockets[0] ? m_sockets[0]->localPort() : 0;
        const uint16_t port1 = m_sockets[1] ? m_sockets[1]->localPort() : 0;
        if (!rtsp->Setup(port0, port1) || !rtsp->Play())
        {
            LOG(VB_RECORD, LOG_ERR, LOC +
                "Starting recording (RTP initialization failed). Aborting.");
            error = true;
        }
    }

    if (!error)
        exec();

    for (uint i = 0; i < IPTVTuningData::GetURLCount(); ++i)
    {
        delete m_readHelpers[i];
        m_readHelpers[i] = nullptr;
        delete m_sockets[i];
        m_sockets[i] = nullptr;
    }
    delete m_packetBuffer;
    m_packetBuffer = nullptr;
    delete m_writeHelper;
    m_writeHelper = nullptr;

    if (rtsp)
    {
        rtsp->Teardown();
        delete rtsp;
        rtsp = nullptr;
    }

    ReportRunState(false, false, false);
    RunEpilog();
}

IPTVStreamHandlerReadHelper::IPTVStreamHandlerReadHelper(
    IPTVStreamHandler *parent, int fd, uint32_t stream_index)
    : m_parent(parent), m_fd(fd), m_sender(parent->m_senders[stream_index]),
      m_streamIndex(stream_index),
      m_slots(new char[size_t(kBatch) * kSlotSize])
{
    // The socket object only binds; reading goes past it, so its own
    // ready-read bookkeeping would never be reset and it is not listened to.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated,
            this, &IPTVStreamHandlerReadHelper::ReadPending);
}

IPTVStreamHandlerReadHelper::~IPTVStreamHandlerReadHelper()
{
    // The socket may already be closed; the notifier must not outlive it.
    delete m_notifier;
    m_notifier = nullptr;
}

void IPTVStreamHandlerReadHelper::ReadPending(void)
{
    PacketBuffer *buffer = m_parent->m_packetBuffer;
    if (!buffer)
        return;

    const bool anySender = m_sender.isEmpty();
    std::array<mmsghdr, kBatch>     msgs {};
    std::array<iovec, kBatch>       iov {};
    std::array<sockaddr_in, kBatch> from {};
    for (int i = 0; i < kBatch; ++i)
    {
        iov[i].iov_base = m_slots.get() + size_t(i) * kSlotSize;
        iov[i].iov_len = kSlotSize;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        msgs[i].msg_hdr.msg_name = &from[i];
    }

    for (;;)
    {
        for (mmsghdr &m : msgs)
            m.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        const int got = recvmmsg(m_fd, msgs.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (got <= 0)
            break;

        for (int i = 0; i < got; ++i)
        {
            // Foreign datagrams are read and dropped without taking a
            // packet, so a flood costs no allocations.
            if (!anySender &&
                !m_sender.contains(QHostAddress(
                    reinterpret_cast<const sockaddr *>(&from[i]))))
            {
                continue;
            }

            UDPPacket packet = buffer->TakeEmptyPacket();
            QByteArray &data = packet.Data();
            data.resize(int(msgs[i].msg_len));
            memcpy(data.data(), iov[i].iov_base, msgs[i].msg_len);

            if (m_streamIndex == 0)
                buffer->StoreDataPacket(packet);
            else
                buffer->StoreFECPacket(packet, m_streamIndex - 1);
        }
        if (got < kBatch)
            break;
    }
}

IPTVStreamHandlerWriteHelper::~IPTVStreamHandlerWriteHelper()
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
    m_parent = nullptr;
}

void IPTVStreamHandlerWriteHelper::Deliver(const unsigned char *data, int length)
{
    int remainder = 0;
    {
        QMutexLocker locker(&m_parent->m_streamDataLock);
        for (auto it = m_parent->m_streamDataList.cbegin();
             it != m_parent->m_streamDataList.cend(); ++it)
        {
            remainder = it.key()->ProcessData(data, length);
        }
    }
    if (remainder != 0)
    {
        LOG(VB_RECORD, LOG_INFO,
            QString("IPTVSH(%1): ").arg(m_parent->LogKey()) +
            QString("data_length = %1 remainder = %2")
            .arg(length).arg(remainder));
    }
}

void IPTVStreamHandlerWriteHelper::timerEvent(QTimerEvent * /*event*/)
{
    if (!m_parent || !m_parent->m_packetBuffer ||
        !m_parent->m_packetBuffer->HasReadyPacket())
    {
        return;
    }

    if (m_parent->m_rtpMode)
        DeliverRTP();
    else
        DeliverUDP();
}

void IPTVStreamHandlerWriteHelper::DeliverUDP(void)
{
    PacketBuffer *buffer = m_parent->m_packetBuffer;
    while (buffer->HasReadyPacket())
    {
        UDPPacket packet = buffer->TakeReadyPacket();
        if (packet.Data().isEmpty())
        {
            buffer->ReleasePacket(packet);
            continue;
        }

        Deliver(reinterpret_cast<const unsigned char *>(packet.Data().constData()),
                packet.Data().size());
        buffer->ReleasePacket(packet);
    }
}

void IPTVStreamHandlerWriteHelper::DeliverRTP(void)
{
    PacketBuffer *buffer = m_parent->m_packetBuffer;
    while (buffer->HasReadyPacket())
    {
        RTPDataPacket packet(buffer->TakeReadyPacket());
        // Anything that is not RTP goes back to the pool and delivery goes
        // on: stopping here would let stray datagrams hold the stream up.
        if (!packet.IsValid() || packet.PayloadType() != RTPDataPacket::kPayloadTypeTS)
        {
            buffer->ReleasePacket(packet);
            continue;
        }

        RTPTSDataPacket tsPacket(packet);
        if (!tsPacket.IsValid())
        {
            buffer->ReleasePacket(tsPacket);
            continue;
        }

        const uint32_t expected = m_lastSequence + 1;
        const uint32_t seq = tsPacket.SequenceNumber();
        if (m_lastSequence != 0 && (expected & 0xffff) != seq)
        {
            LOG(VB_RECORD, LOG_INFO,
                QString("IPTVSH(%1): ").arg(m_parent->LogKey()) +
                QString("Sequence number mismatch %1!=%2").arg(seq).arg(expected));
        }
        m_lastSequence = seq;

        Deliver(tsPacket.TSPayload(), int(tsPacket.TSPayloadSize()));
        buffer->ReleasePacket(tsPacket);
    }
}
