#ifndef ZORV_TEST_HTTPFIXTURE_H
#define ZORV_TEST_HTTPFIXTURE_H

// A small HTTP/1.1 server on 127.0.0.1 on a thread of its own, so blocking
// clients on the test thread can be served. Each path has a scripted
// response; the server counts hits and the most requests of one path that
// were open at once, and keeps the last request's headers and body.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>

class QTcpServer;

struct HttpRoute
{
    int        status {200};
    QByteArray reason {"OK"};
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Body in pieces of this size, one every chunkDelayMs.
    int        chunkSize {0};
    int        chunkDelayMs {0};
    // Send the headers and this many body bytes, then nothing more.
    int        stallAfter {-1};
    // Answer 401 with a Basic challenge until these credentials arrive.
    QByteArray requireAuth;
};

struct HttpRequestSeen
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;   // lower-case names
    QByteArray body;
};

class HttpFixture : public QThread
{
  public:
    HttpFixture();
    ~HttpFixture() override;

    quint16 port(void) const { return m_port; }
    QString url(const QString &path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

    void setRoute(const QByteArray &path, const HttpRoute &route);
    int hits(const QByteArray &path);
    int maxOverlap(const QByteArray &path);
    QList<HttpRequestSeen> requests(const QByteArray &path);

    // Internal, used by the connection objects.
    bool route(const QByteArray &path, HttpRoute &out);
    void opened(const HttpRequestSeen &req);
    void closed(const QByteArray &path);

  protected:
    void run(void) override;

  private:
    QMutex                              m_lock;
    QHash<QByteArray, HttpRoute>        m_routes;
    QHash<QByteArray, int>              m_hits;
    QHash<QByteArray, int>              m_open;
    QHash<QByteArray, int>              m_maxOpen;
    QHash<QByteArray, QList<HttpRequestSeen>> m_seen;
    quint16                             m_port {0};
    bool                                m_ready {false};
};

// An HTTP date, offset from now.
QByteArray HttpDate(qint64 secondsFromNow);

#endif
