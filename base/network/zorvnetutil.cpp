#include "network/zorvnetutil.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

#include "logging/zorvlogging.h"
#include "network/zorvsocket.h"
#include "system/zorvmiscutil.h"

bool telnet(const QString &host, int port)
{
    auto *s = new ZorvSocket();
    bool connected = s->ConnectToHost(host, quint16(port));
    s->DecrRef();
    return connected;
}

void setHttpProxy(void)
{
    const QString LOC = "setHttpProxy() - ";

    QString var = qEnvironmentVariable("http_proxy");
    if (var.isEmpty())
        var = qEnvironmentVariable("HTTP_PROXY");

    if (!var.isEmpty())
    {
        if (!var.startsWith("http://"))
            var.prepend("http://");

        QUrl url = QUrl(var, QUrl::TolerantMode);
        QString host = url.host();
        int port = url.port();

        if (port == -1)
        {
            port = 0;
            for (int probe : {1080, 3128, 8080})
            {
                if (telnet(host, probe))
                    port = probe;
            }
            LOG(VB_NETWORK, LOG_INFO, LOC +
                QString("assuming port %1 on host %2").arg(port).arg(host));
            url.setPort(port);
        }
        else if (!ping(host, 1))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("cannot locate host %1").arg(host) +
                "\n\t\t\tPlease check HTTP_PROXY environment variable!");
        }
        else if (!telnet(host, port))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("%1:%2 - cannot connect!").arg(host).arg(port) +
                "\n\t\t\tPlease check HTTP_PROXY environment variable!");
        }

        QNetworkProxy p(QNetworkProxy::HttpCachingProxy, url.host(),
                        quint16(url.port(0)), url.userName(), url.password());
        QNetworkProxy::setApplicationProxy(p);
        return;
    }

    LOG(VB_NETWORK, LOG_DEBUG, LOC + "no HTTP_PROXY environment var.");

    // Any address on the open internet will do for the question.
    QNetworkProxyQuery query(QUrl("http://www.example.com/"),
                             QNetworkProxyQuery::UrlRequest);
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(query);

    for (const QNetworkProxy &p : proxies)
    {
        if (p.type() == QNetworkProxy::NoProxy)
            continue;

        if (!telnet(p.hostName(), p.port()))
        {
            LOG(VB_NETWORK, LOG_ERR, LOC +
                "failed to contact proxy host " + p.hostName());
            continue;
        }

        LOG(VB_NETWORK, LOG_INFO, LOC + QString("using proxy host %1:%2")
            .arg(p.hostName()).arg(p.port()));
        QNetworkProxy::setApplicationProxy(p);

        QString url;
        if (!p.user().isEmpty())
        {
            url = "http://%1:%2@%3:%4";
            url = url.arg(p.user(), p.password(), p.hostName())
                     .arg(p.port());
        }
        else
        {
            url = "http://%1:%2";
            url = url.arg(p.hostName()).arg(p.port());
        }
        qputenv("HTTP_PROXY", url.toLatin1());
        qputenv("http_proxy", url.toLatin1());
        return;
    }

    LOG(VB_NETWORK, LOG_ERR, LOC + "failed to find a network proxy");
}
