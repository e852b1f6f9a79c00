#ifndef CETONRTSP_H
#define CETONRTSP_H

// A small blocking RTSP/1.0 client for network tuners that serve one
// tuner's transport stream as RTP over unicast UDP after OPTIONS,
// DESCRIBE, SETUP and PLAY, and stop on TEARDOWN. Every request opens its
// own TCP connection, sends the request, reads the whole response and
// closes the connection.

#include <cstdint>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "zorvtvexp.h"

class QIODevice;

class ZTV_PUBLIC CetonRTSP
{
  public:
    explicit CetonRTSP(const QUrl &url);
    CetonRTSP(const QString &ip, uint tuner, uint16_t port);

    // The methods the server offers, as its "Public" header lists them.
    bool QueryOptions(QStringList &options);
    bool Describe(void);
    bool Setup(uint16_t clientPort1, uint16_t clientPort2);
    bool Play(void);
    bool Teardown(void);

    // How long one wait for the server may last, 30000 ms unless changed;
    // returns the previous limit. Tests shorten it.
    static int SetResponseTimeout(int msecs);

  protected:
    bool ProcessRequest(const QString &method,
                        const QStringList *headers = nullptr);
    // Reads one response (status line, headers, content) from the device,
    // waiting at most timeout ms each time it runs dry.
    bool ReadResponse(QIODevice &device, int timeout);

  private:
    QString LogPrefix(void) const;

    QString                m_ip;
    uint16_t               m_port {554};
    uint32_t               m_sequenceNumber {0};
    uint32_t               m_sessionNumber {0};
    QString                m_requestUrl;
    QMap<QString, QString> m_responseHeaders;
    QByteArray             m_responseContent;
};

#endif // CETONRTSP_H
