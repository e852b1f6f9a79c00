#include "HLS/netstream.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include "logging/zorvlogging.h"
#include "network/urlmask.h"
#include "threads/mthread.h"

#define LOC QString("NetStream(%1): ").arg(MaskUrlSecrets(m_url.toString()))

namespace
{
// Bytes held ahead of the reader before the download is throttled.
const int kMaxBuffer = 4 * 1024 * 1024;

// The one network thread and its access manager, made on first use and
// kept for the life of the process.
class NetworkThread
{
  public:
    static NetworkThread &Instance(void)
    {
        static NetworkThread *s_instance = new NetworkThread();
        return *s_instance;
    }
    QThread *Thread(void) { return m_thread.qthread(); }
    QNetworkAccessManager *Manager(void) { return m_manager; }

  private:
    NetworkThread() : m_thread("NetStream")
    {
        m_thread.start();
        m_manager = new QNetworkAccessManager();
        m_manager->moveToThread(m_thread.qthread());
    }

    MThread                m_thread;
    QNetworkAccessManager *m_manager {nullptr};
};
} // namespace

NetStream::NetStream(const QUrl &url, EMode mode) : m_url(url), m_mode(mode)
{
    moveToThread(NetworkThread::Instance().Thread());
    if (SupportsUrl(url))
    {
        m_state = kPending;
        QMetaObject::invokeMethod(this, "Request", Qt::QueuedConnection,
                                  Q_ARG(qlonglong, 0), Q_ARG(int, 0));
    }
}

NetStream::~NetStream()
{
    // The reply lives on the network thread; end it there.
    if (QThread::currentThread() == thread())
    {
        DropReply();
    }
    else
    {
        QMetaObject::invokeMethod(this, [this]() { DropReply(); },
                                  Qt::BlockingQueuedConnection);
    }
}

void NetStream::DropReply(void)
{
    if (m_reply)
    {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

bool NetStream::SupportsUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") &&
           !url.authority().isEmpty() && !url.path().isEmpty();
}

void NetStream::Request(qlonglong pos, int generation)
{
    {
        QMutexLocker locker(&m_mutex);
        if (generation != m_generation)
            return;
    }
    DropReply();

    QNetworkRequest request(m_url);
    switch (m_mode)
    {
        case kNeverCache:
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 QNetworkRequest::AlwaysNetwork);
            break;
        case kAlwaysCache:
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 QNetworkRequest::PreferCache);
            break;
        case kPreferCache:
            break;
    }
    if (pos > 0)
        request.setRawHeader("Range", QString("bytes=%1-").arg(pos).toLatin1());

    QNetworkReply *reply = NetworkThread::Instance().Manager()->get(request);
    if (!reply)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "request failed");
        QMutexLocker locker(&m_mutex);
        m_haveReply = false;
        m_state = kFinished;
        m_ready.wakeAll();
        return;
    }
    reply->setReadBufferSize(kMaxBuffer);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &NetStream::ReadyRead);
    connect(reply, &QNetworkReply::metaDataChanged, this, &NetStream::MetaData);
    connect(reply, &QNetworkReply::finished, this, &NetStream::Finished);

    QMutexLocker locker(&m_mutex);
    m_replyGeneration = generation;
    m_haveReply = true;
    m_state = kStarted;
}

bool NetStream::CurrentReply(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_reply && m_replyGeneration == m_generation;
}

void NetStream::MetaData(void)
{
    if (!CurrentReply())
        return;
    qlonglong size = -1;
    const QByteArray range = m_reply->rawHeader("Content-Range");
    const QRegularExpressionMatch m =
        QRegularExpression("/(\\d+)").match(QString::fromLatin1(range));
    if (m.hasMatch())
    {
        size = m.captured(1).toLongLong();
    }
    else
    {
        const QVariant len = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (len.isValid())
        {
            QMutexLocker locker(&m_mutex);
            size = len.toLongLong() + m_pos;
        }
    }
    if (size >= 0)
    {
        QMutexLocker locker(&m_mutex);
        m_size = size;
    }
}

void NetStream::Pull(void)
{
    if (!m_reply)
        return;
    QMutexLocker locker(&m_mutex);
    // A seek has asked for another reply; this one's bytes are stale.
    if (m_replyGeneration != m_generation)
        return;
    const qint64 room = kMaxBuffer - m_buffer.size();
    if (room <= 0)
        return;
    const QByteArray data = m_reply->read(room);
    if (!data.isEmpty())
    {
        m_buffer.append(data);
        if (m_state < kReady)
            m_state = kReady;
        m_ready.wakeAll();
    }
}

void NetStream::ReadyRead(void)
{
    Pull();
}

void NetStream::Finished(void)
{
    if (!CurrentReply())
        return;
    Pull();
    if (m_reply->error() != QNetworkReply::NoError)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("download failed: %1")
            .arg(m_reply->errorString()));
    }
    // Bytes throttled by the buffer limit are still to come.
    if (m_reply->bytesAvailable() > 0)
        return;
    QMutexLocker locker(&m_mutex);
    if (m_replyGeneration == m_generation)
    {
        m_state = kFinished;
        m_ready.wakeAll();
    }
}

bool NetStream::IsOpen(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_state > kClosed;
}

bool NetStream::WaitForReady(unsigned long millisecs)
{
    QMutexLocker locker(&m_mutex);
    QElapsedTimer t;
    t.start();
    while (m_state < kReady)
    {
        const qint64 left = static_cast<qint64>(millisecs) - t.elapsed();
        if (left <= 0)
            return false;
        m_ready.wait(&m_mutex, static_cast<unsigned long>(left));
    }
    return true;
}

int NetStream::safe_read(void *data, unsigned sz, unsigned millisecs)
{
    QMutexLocker locker(&m_mutex);
    if (m_size >= 0 && m_pos >= m_size)
        return 0;

    QElapsedTimer t;
    t.start();
    while (m_state < kFinished && m_buffer.size() < static_cast<int>(sz))
    {
        const qint64 left = static_cast<qint64>(millisecs) - t.elapsed();
        if (left <= 0)
            break;
        m_ready.wait(&m_mutex, static_cast<unsigned long>(left));
    }

    if (!m_haveReply && m_state != kPending)
        return -1;

    const int n = std::min(static_cast<int>(sz), m_buffer.size());
    if (n <= 0)
        return (m_state == kFinished) ? 0 : -1;

    memcpy(data, m_buffer.constData(), n);
    m_buffer.remove(0, n);
    m_pos += n;
    QMetaObject::invokeMethod(this, "Pull", Qt::QueuedConnection);
    return n;
}

qlonglong NetStream::Seek(qlonglong pos)
{
    QMutexLocker locker(&m_mutex);
    if (pos == m_pos)
        return pos;

    if (pos < 0 || (m_size >= 0 && pos >= m_size))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("(%1) Seek(%2) out of range "
                                               "[0..%3]")
            .arg(reinterpret_cast<quintptr>(this), 0, 16).arg(pos).arg(m_size));
        return -1;
    }

    m_pos = pos;
    m_buffer.clear();
    m_state = kPending;
    const int generation = ++m_generation;
    if (!QMetaObject::invokeMethod(this, "Request", Qt::QueuedConnection,
                                   Q_ARG(qlonglong, pos),
                                   Q_ARG(int, generation)))
    {
        return -1;
    }
    return pos;
}

qlonglong NetStream::GetReadPosition(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_pos;
}

qlonglong NetStream::GetSize(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_size;
}
