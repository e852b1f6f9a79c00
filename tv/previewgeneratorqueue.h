#ifndef PREVIEWGENERATORQUEUE_H
#define PREVIEWGENERATORQUEUE_H

// The process-wide service through which any part of a program asks for
// the preview image of a recording. Requesters name a token of their own
// and receive, as every listener does, "PREVIEW_SUCCESS", "PREVIEW_FAILED"
// or "PREVIEW_QUEUED" events that carry it. Fresh images on disk are
// answered at once; otherwise generators run on a few threads, one per
// preview key, with a limit on attempts and a back-off after failures.

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include "previewgenerator.h"
#include "threads/mthread.h"
#include "zorvtvexp.h"

class ProgramInfo;

class ZTV_PUBLIC PreviewGeneratorQueue : public QObject, public MThread
{
    Q_OBJECT

  public:
    // The state of one preview key.
    struct PreviewKeyState
    {
        PreviewGenerator *gen {nullptr};
        bool              genStarted {false};
        uint              attempts {0};
        uint              lastBlockTime {0};   // seconds
        QDateTime         blockRetryUntil;     // UTC; invalid: no block
        QSet<QString>     tokens;              // requesters waiting
    };

    static void CreatePreviewGeneratorQueue(PreviewGenerator::Mode mode,
                                            uint maxAttempts,
                                            uint minBlockSeconds);
    static void TeardownPreviewGeneratorQueue(void);
    // The queue, or null when there is none.
    static PreviewGeneratorQueue *GetQueue(void);

    // Posts a request and returns at once; nothing without a queue, or for
    // a program without a path name with a directory.
    static void GetPreviewImage(const ProgramInfo &pginfo, const QSize &outputSize,
                                const QString &outputFile, long long time,
                                bool in_seconds, const QString &token);
    static void GetPreviewImage(const ProgramInfo &pginfo, const QString &token);
    static void AddListener(QObject *listener);
    static void RemoveListener(QObject *listener);

    // The back-off clock; null restores the real one.
    using ClockFunc = QDateTime (*)(void);
    static void SetClockForTesting(ClockFunc clock);

    // The operations behind a request; they run on the queue's thread and
    // are public for the tests. Each takes the lock itself.
    QString GeneratePreviewImage(ProgramInfo &pginfo, const QSize &size,
                                 const QString &outputfile, long long time,
                                 bool in_seconds, const QString &token);
    void SendEvent(const ProgramInfo &pginfo, const QString &eventname,
                   const QString &filename, const QString &token,
                   const QString &msg, const QDateTime &dt);
    void GetInfo(const QString &key, uint &queue_depth, uint &token_cnt);
    void IncPreviewGeneratorPriority(const QString &key, const QString &token);
    void UpdatePreviewGeneratorThreads(void);
    // requesterToken, when not empty, joins the key's tokens.
    void SetPreviewGenerator(const QString &key, PreviewGenerator *g,
                             const QString &requesterToken = QString());
    bool IsGeneratingPreview(const QString &key) const;
    uint IncPreviewGeneratorAttempts(const QString &key);
    void ClearPreviewGeneratorAttempts(const QString &key);

    uint GetMaxRunning(void) const { return m_maxThreads; }
    uint GetRunning(void) const;
    // "<basename>_<w>x<h>_<time><s|f>"
    static QString MakeKey(const ProgramInfo &pginfo, const QSize &size,
                           long long time, bool in_seconds);

  protected:
    PreviewGeneratorQueue(PreviewGenerator::Mode mode, uint maxAttempts,
                          uint minBlockSeconds);
    ~PreviewGeneratorQueue() override;

    bool event(QEvent *e) override;

  private:
    static QDateTime Now(void);
    bool HandleReport(const QString &message, const QStringList &list);

    static PreviewGeneratorQueue *s_pgq;

    QSet<QObject *>                 m_listeners;
    mutable QMutex                  m_lock;
    PreviewGenerator::Mode          m_mode;
    QMap<QString, PreviewKeyState>  m_previewMap;
    // Generator tokens (and requester tokens) to their preview key.
    QMap<QString, QString>          m_tokenToKeyMap;
    QStringList                     m_queue;
    uint                            m_running {0};
    uint                            m_maxThreads {2};
    uint                            m_maxAttempts;
    uint                            m_minBlockSeconds;
};

#endif // PREVIEWGENERATORQUEUE_H
