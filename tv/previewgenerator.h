#ifndef PREVIEWGENERATOR_H
#define PREVIEWGENERATOR_H

// Makes the preview image (a PNG still) of one recording: with the preview
// program, with a frame grab in this process, or by asking the master
// backend, and reports "PREVIEW_SUCCESS" or "PREVIEW_FAILED" to its
// listener.

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QWaitCondition>

#include "programinfo.h"
#include "threads/mthread.h"
#include "zorvtvexp.h"

class QByteArray;

class ZTV_PUBLIC PreviewGenerator : public QObject, public MThread
{
    Q_OBJECT

  public:
    enum Mode
    {
        kNone               = 0x0,
        kModeLocal          = 0x1,   // preview program or in-process grab
        kModeRemote         = 0x2,   // ask the master backend
        kModeLocalAndRemote = 0x3,
    };

    // pginfo must not be null; it is copied.
    PreviewGenerator(const ProgramInfo *pginfo, const QString &token,
                     Mode mode = kModeLocal);
    // Clears the listener, wakes a waiting backend request and waits for
    // the thread. Owners dispose of a generator with deleteLater().
    ~PreviewGenerator() override;

    // The setters take no lock: they are made before the thread starts.
    void SetPreviewTime(long long time, bool in_seconds);
    void SetPreviewTimeAsSeconds(long long seconds_in)
    {
        SetPreviewTime(seconds_in, true);
    }
    void SetPreviewTimeAsFrameNumber(long long frame_number)
    {
        SetPreviewTime(frame_number, false);
    }
    void SetOutputFilename(const QString &fileName) { m_outFileName = fileName; }
    void SetOutputSize(const QSize &size) { m_outSize = size; }

    QString GetToken(void) const { return m_token; }
    QString GetOutputFilename(void) const { return m_outFileName; }

    // Makes obj the receiver of the outcome event.
    void AttachSignals(QObject *obj);
    void TeardownAll(void);

    // Preview program, else the backend; reports; true on success.
    bool Run(void);
    // In-process grab, else the backend; reports; true on success.
    bool RunReal(void);

    // One decoded frame of the file as 32-bit RGB pixels (Qt's RGB32), in a
    // buffer the caller frees with delete[]; null on failure.
    static char *GetScreenGrab(const ProgramInfo &pginfo,
                               const QString &filename, long long seektime,
                               bool time_in_secs, int &bufferlen,
                               int &video_width, int &video_height,
                               float &video_aspect);

    // Scales 32-bit RGB pixels and writes them as PNG, through a temporary
    // file beside the target that is renamed into place. A desired size
    // of 0 by 0 fits the settings' preview size; any other is taken as
    // asked, a missing side following the aspect ratio.
    static bool SavePreview(const QString &filename, const unsigned char *data,
                            uint width, uint height, float aspect,
                            int desired_width, int desired_height);

    // The file a local preview is written to: the output file name, beside
    // the recording when it is a bare name, or the path name + ".png".
    static QString CreateAccessibleFilename(const QString &pathname,
                                            const QString &outFileName);

    // Test seams: the preview program's run limit (seconds) and the wait
    // for the backend's image (ms). Zero or less restores the defaults.
    static void SetTimeoutsForTesting(int childSeconds, int replyMs);

  public slots:
    void deleteLater(void);

  protected:
    void run(void) override;
    bool event(QEvent *e) override;

  public:
    // Exposed for the queue and the tests; the thread calls them itself.
    bool RemotePreviewRun(void);
    bool LocalPreviewRun(void);
    bool IsLocal(void) const;
    bool SaveOutFile(const QByteArray &data, const QDateTime &dt);

  private:
    bool RunChild(QString &msg);
    void Report(bool ok, const QString &msg);
    QString DefaultOutputName(void) const;

    QWaitCondition m_previewWaitCondition;
    QMutex         m_previewLock;
    ProgramInfo    m_programInfo;
    Mode           m_mode {kModeLocal};
    QObject       *m_listener {nullptr};
    QString        m_pathname;
    bool           m_timeInSeconds {true};
    long long      m_captureTime {-1};
    QString        m_outFileName;
    QSize          m_outSize {0, 0};
    QString        m_token;
    bool           m_gotReply {false};
    bool           m_pixmapOk {false};
    bool           m_tornDown {false};
};

#endif // PREVIEWGENERATOR_H
