#ifndef NETSTREAM_H
#define NETSTREAM_H

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QUrl>
#include <QWaitCondition>

#include "zorvtvexp.h"

class QNetworkReply;

// One HTTP or HTTPS download read like a file, for interactive-TV
// streams. Requests run on one network thread shared by all streams;
// readers wait on the stream's condition for data. A seek requests the
// URL again from the new position.
class ZTV_PUBLIC NetStream : public QObject
{
    Q_OBJECT

  public:
    enum EMode
    {
        kNeverCache,
        kPreferCache,
        kAlwaysCache,
    };

    explicit NetStream(const QUrl &url, EMode mode = kPreferCache);
    ~NetStream() override;

    static bool SupportsUrl(const QUrl &url);

    bool IsOpen(void) const;
    bool WaitForReady(unsigned long millisecs);
    int safe_read(void *data, unsigned sz, unsigned millisecs = 0);
    qlonglong Seek(qlonglong pos);
    qlonglong GetReadPosition(void) const;
    qlonglong GetSize(void) const;

  private:
    enum EState
    {
        kClosed,
        kPending,
        kStarted,
        kReady,
        kFinished,
    };

    Q_INVOKABLE void Request(qlonglong pos, int generation);
    Q_INVOKABLE void Pull(void);
    void ReadyRead(void);
    void MetaData(void);
    void Finished(void);
    void DropReply(void);
    bool CurrentReply(void) const;

    const QUrl         m_url;
    const EMode        m_mode;

    mutable QMutex     m_mutex;
    QWaitCondition     m_ready;
    EState             m_state {kClosed};
    int                m_generation {0};
    QNetworkReply     *m_reply {nullptr}; // network thread only
    int                m_replyGeneration {0};
    bool               m_haveReply {false};
    QByteArray         m_buffer;
    qlonglong          m_pos {0};
    qlonglong          m_size {-1};
};

#endif // NETSTREAM_H
