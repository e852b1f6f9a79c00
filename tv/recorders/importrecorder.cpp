#include "recorders/importrecorder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "playercontext.h"
#include "programinfo.h"
#include "recordinginfo.h"
#include "ringbuffer.h"
#include "tvrec.h"
#include "zorvcommflagplayer.h"

#define LOC Loc()

ImportRecorder::ImportRecorder(TVRec *rec) : DTVRecorder(rec)
{
}

QString ImportRecorder::Loc(void) const
{
    return QString("ImportRec[%1](%2): ")
        .arg(m_tvrec ? QString::number(m_tvrec->GetCaptureCardNum())
                     : QString("NULL"),
             m_videodevice);
}

void ImportRecorder::ApplyProfileOptions(RecordingProfile * /*profile*/,
                                         const QString &videodev,
                                         const QString & /*audiodev*/,
                                         const QString & /*vbidev*/)
{
    QString testVideoDev = videodev;
    if (videodev.toLower().startsWith("file:"))
        testVideoDev = videodev.mid(5);

    const QFileInfo fi(testVideoDev);
    if (fi.exists() && fi.isReadable() && fi.isFile() &&
        fi.size() > kMinImportSize)
    {
        SetOption("videodevice", testVideoDev);
    }
    else
    {
        SetOption("videodevice", "unknown file");
    }

    SetOption("tvformat", gCoreContext->GetSetting("TVFormat", ""));
    SetOption("vbiformat", gCoreContext->GetSetting("VbiFormat", ""));
}

bool ImportRecorder::Open(void)
{
    if (m_importFd >= 0)
        return true;

    if (!m_curRecording)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "no current recording!");
        return false;
    }

    ResetForNewFile();

    const QString fn = m_curRecording->GetPathname();

    // A file at the recording path is used as it is, unless it is the
    // empty one a ring buffer opened for writing leaves.
    const QFileInfo target(fn);
    if (QFile::exists(m_videodevice) && (!target.exists() || target.size() == 0))
    {
        if (target.exists())
            QFile::remove(fn);
        LOG(VB_RECORD, LOG_INFO, LOC + QString("Trying to link %1 to %2")
            .arg(m_videodevice, fn));
        QFile source(m_videodevice);
        if (source.link(fn))
            LOG(VB_RECORD, LOG_DEBUG, LOC + "success!");
        else
            LOG(VB_RECORD, LOG_ERR, LOC + source.errorString());
    }

    if (fn.toLower().startsWith("zorv://"))
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "Malformed recording ProgramInfo.");
        return false;
    }

    const QFileInfo f(fn);
    if (!f.exists())
    {
        LOG(VB_RECORD, LOG_INFO, LOC + QString("'%1' does not exist yet")
            .arg(fn));
        if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_ANY))
            QThread::msleep(250);
        return false;
    }

    if (!f.isReadable())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("'%1' is not readable").arg(fn));
        return false;
    }

    m_importFd = ::open(fn.toLocal8Bit().constData(), O_RDONLY);
    if (m_importFd < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Couldn't open '%1'").arg(fn) +
            "\n\t\t\teno: " + logStrerror(errno));
    }

    return m_importFd >= 0;
}

void ImportRecorder::Close(void)
{
    if (m_importFd >= 0)
    {
        ::close(m_importFd);
        m_importFd = -1;
    }
}

void ImportRecorder::StoreFileSize(void)
{
    if (m_curRecording && m_ringBuffer)
        m_curRecording->SaveFilesize(m_ringBuffer->GetRealFileSize());
}

void ImportRecorder::FinishRecording(void)
{
    if (m_ringBuffer)
        m_ringBuffer->WriterFlush();
    if (m_curRecording)
    {
        // Saving the map stores the bytes written, none here: the size of
        // the imported file goes in after it.
        SavePositionMap(true);
        StoreFileSize();
    }
}

void ImportRecorder::run(void)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "run -- begin");

    {
        QMutexLocker locker(&m_pauseLock);
        m_requestRecording = true;
        m_recording = true;
        m_recordingWait.wakeAll();
    }

    LOG(VB_RECORD, LOG_INFO, LOC + "run -- " +
        QString("attempting to open '%1'")
        .arg(m_curRecording ? m_curRecording->GetPathname() : QString()));

    // Never pauses: there is no stream to hold.
    while (!Open() && IsRecordingRequested() && !IsErrored())
    {
        QMutexLocker locker(&m_pauseLock);
        if (m_requestRecording)
            m_unpauseWait.wait(&m_pauseLock, 250);
    }

    StoreFileSize();

    if (m_importFd >= 0 && IsRecordingRequested() && !IsErrored() &&
        m_ringBuffer)
    {
        auto *player = new ZorvCommFlagPlayer(
            static_cast<PlayerFlags>(kAudioMuted | kVideoIsNull));
        RingBuffer *reader = RingBuffer::Create(m_ringBuffer->GetFilename(),
                                                false, true, 6000);
        auto *ctx = new PlayerContext(kImportRecorderInUseID);
        ctx->SetPlayingInfo(m_curRecording);
        ctx->SetRingBuffer(reader);
        ctx->SetPlayer(player);
        player->SetPlayerInfo(nullptr, nullptr, ctx);

        player->RebuildSeekTable(false, nullptr, nullptr);

        delete ctx;
    }

    StoreFileSize();
    Close();
    FinishRecording();

    {
        QMutexLocker locker(&m_pauseLock);
        m_recording = false;
        m_recordingWait.wakeAll();
    }

    LOG(VB_RECORD, LOG_INFO, LOC + "run -- end");
}
