#ifndef ZORV_TEST_HLSTESTUTIL_H
#define ZORV_TEST_HLSTESTUTIL_H

// What the HLS tests need around the reader: the process's download
// manager pointed at a configuration directory of its own with proxies
// kept out, and a set of playlists and segments that a test can change
// while the loopback server serves them.

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QMutex>
#include <QString>

#include "core/zorvcorecontext.h"
#include "httptestserver.h"
#include "network/zorvdownloadmanager.h"
#include "system/zorvdirs.h"

namespace hlstest {

inline void PrepareDownloads(void)
{
    static bool s_once = [] {
        if (GetConfDir().isEmpty())
        {
            static const QString dir = QDir::tempPath() +
                QString("/zorv-hlstest-%1").arg(QCoreApplication::applicationPid());
            QDir().mkpath(dir);
            qputenv("ZORVCONFDIR", dir.toLocal8Bit());
            InitializeZorvDirs();
        }
        for (const char *var : {"http_proxy", "HTTP_PROXY", "https_proxy",
                                "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(var);
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        return true;
    }();
    Q_UNUSED(s_once);
}

// Resources by path; a test edits them while the server runs.
class Site
{
  public:
    void Put(const QString &path, const QByteArray &body)
    {
        QMutexLocker locker(&m_lock);
        m_files[path] = body;
    }
    HttpTestServer::Options Options(bool tls = false)
    {
        HttpTestServer::Options opts;
        opts.tls = tls;
        opts.resource = [this](const QString &path, QByteArray &body) {
            QMutexLocker locker(&m_lock);
            auto it = m_files.constFind(path);
            if (it == m_files.constEnd())
                return false;
            body = *it;
            return true;
        };
        return opts;
    }

  private:
    QMutex                    m_lock;
    QMap<QString, QByteArray> m_files;
};

// A media playlist of segments seg<first>.ts ... of the given durations.
inline QByteArray MediaPlaylist(int first, const QList<int> &durations,
                                bool finished, int target = 1)
{
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                      QByteArray::number(target) + "\n#EXT-X-MEDIA-SEQUENCE:" +
                      QByteArray::number(first) + "\n";
    for (int i = 0; i < durations.size(); ++i)
    {
        text += "#EXTINF:" + QByteArray::number(durations[i]) + ".0,\n";
        text += "seg" + QByteArray::number(first + i) + ".ts\n";
    }
    if (finished)
        text += "#EXT-X-ENDLIST\n";
    return text;
}

// The bytes of segment n: distinct for every n.
inline QByteArray SegmentBytes(int n, int size = 1880)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((n * 31 + i) & 0xff);
    return data;
}

} // namespace hlstest

#endif // ZORV_TEST_HLSTESTUTIL_H
