#include "previewgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTime>
#include <QUrl>

#include <atomic>
#include <climits>

#include <utime.h>

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "dates/zorvdate.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "playercontext.h"
#include "remoteutil.h"
#include "ringbuffer.h"
#include "storage/storagegroup.h"
#include "system/zorvdirs.h"
#include "system/zorvmiscutil.h"
#include "system/zorvsystemlegacy.h"
#include "zorvplayer.h"

#define LOC QString("Preview: ")

namespace
{
// The preview program may take this long before its runner stops it.
constexpr int kChildTimeoutSecs = 30;
// How long a backend that said "OK" has to send the image.
constexpr int kReplyWaitMs = 35000;

std::atomic<int> s_childTimeoutSecs {kChildTimeoutSecs};
std::atomic<int> s_replyWaitMs {kReplyWaitMs};

// A file shorter than this holds no frame worth grabbing.
constexpr qint64 kMinimumGrabFileSize = 8192;

QString elapsed_text(const QElapsedTimer &timer)
{
    return QString::number(double(timer.elapsed()) * 0.001);
}

void set_file_times(const QString &path, const QDateTime &dt)
{
    struct utimbuf times {};
    times.actime = times.modtime = time_t(dt.toSecsSinceEpoch());
    ::utime(QFile::encodeName(path).constData(), &times);
}
} // namespace

PreviewGenerator::PreviewGenerator(const ProgramInfo *pginfo,
                                   const QString &token, Mode mode)
    : MThread("PreviewGenerator"),
      m_programInfo(*pginfo),
      m_mode(mode),
      m_pathname(pginfo->GetPathname()),
      m_token(token)
{
}

PreviewGenerator::~PreviewGenerator()
{
    TeardownAll();
    wait();
}

void PreviewGenerator::SetTimeoutsForTesting(int childSeconds, int replyMs)
{
    s_childTimeoutSecs = childSeconds > 0 ? childSeconds : kChildTimeoutSecs;
    s_replyWaitMs = replyMs > 0 ? replyMs : kReplyWaitMs;
}

void PreviewGenerator::SetPreviewTime(long long time, bool in_seconds)
{
    m_captureTime = time;
    m_timeInSeconds = in_seconds;
}

void PreviewGenerator::AttachSignals(QObject *obj)
{
    QMutexLocker locker(&m_previewLock);
    m_listener = obj;
}

void PreviewGenerator::TeardownAll(void)
{
    QMutexLocker locker(&m_previewLock);
    m_tornDown = true;
    m_previewWaitCondition.wakeAll();
    m_listener = nullptr;
}

void PreviewGenerator::deleteLater(void)
{
    TeardownAll();
    QObject::deleteLater();
}

QString PreviewGenerator::DefaultOutputName(void) const
{
    return m_outFileName.isEmpty() ? m_pathname + ".png" : m_outFileName;
}

void PreviewGenerator::Report(bool ok, const QString &msg)
{
    QMutexLocker locker(&m_previewLock);
    if (!m_listener)
        return;

    QString output = DefaultOutputName();
    QString dt;
    if (ok)
    {
        QFileInfo fi(output);
        if (fi.exists())
            dt = fi.lastModified().toUTC().toString(Qt::ISODate);
    }

    QStringList list;
    list << m_programInfo.MakeUniqueKey() << output << msg << dt << m_token;
    QCoreApplication::postEvent(
        m_listener,
        new ZorvEvent(ok ? "PREVIEW_SUCCESS" : "PREVIEW_FAILED", list));
}

void PreviewGenerator::run(void)
{
    RunProlog();
    Run();
    RunEpilog();
}

bool PreviewGenerator::RunChild(QString &msg)
{
    const QString command = GetProgramPath("zorvpreviewgen");

    QStringList args;
    args << "--size"
         << QString("%1x%2").arg(m_outSize.width()).arg(m_outSize.height());
    if (m_captureTime >= 0)
    {
        args << (m_timeInSeconds ? "--seconds" : "--frame")
             << QString::number(m_captureTime);
    }
    args << "--chanid" << QString::number(m_programInfo.GetChanID());
    args << "--starttime"
         << m_programInfo.GetRecordingStartTime(ZorvDate::kFormatFileName);
    if (!m_outFileName.isEmpty())
        args << "--outfile" << m_outFileName;

    // Low priorities: a preview must never hold up recording or playback.
    auto *ms = new ZorvSystemLegacy(command, args,
                                    kSysFlagKeepInputDevs |
                                    kSysFlagKeepDrawing |
                                    kSysFlagProcessEvents |
                                    kSysFlagAutoCleanup |
                                    kSysFlagPropagateLogs);
    ms->SetNice(10);
    ms->SetIOPrio(7);
    ms->Run(s_childTimeoutSecs);
    uint ret = ms->Wait();
    delete ms;

    if (ret != 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Encountered problems running '%1' (%2)")
                .arg(command).arg(ret));
        return false;
    }

    LOG(VB_PLAYBACK, LOG_INFO, LOC + "Preview process returned 0.");
    QString outname = DefaultOutputName();
    if (QFileInfo(outname).fileName() == outname)
    {
        StorageGroup sg(QString(), QString(), true);
        QString found = sg.FindFile(outname);
        if (!found.isEmpty())
            outname = found;
    }

    QFileInfo fi(outname);
    bool ok = fi.exists() && fi.isReadable() && fi.size();
    if (ok)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "Preview process ran ok.");
        return true;
    }

    LOG(VB_GENERAL, LOG_ERR, LOC + "Preview process not ok." +
        QString("\n\t\t\tfileinfo(%1)").arg(outname) +
        QString(" exists: %1").arg(int(fi.exists())) +
        QString(" readable: %1").arg(int(fi.isReadable())) +
        QString(" size: %1").arg(fi.size()));
    LOG(VB_GENERAL, LOG_ERR, LOC +
        QString("Despite command '%1' returning success").arg(command));
    msg = QString("Failed to read preview image despite "
                  "preview process returning success.");
    return false;
}

bool PreviewGenerator::Run(void)
{
    QString msg;
    QTime tm = QTime::currentTime();
    QElapsedTimer te;
    te.start();

    bool ok = false;
    const QString command = GetProgramPath("zorvpreviewgen");
    // Whether the recording is readable from here does not change the
    // choice (the preview program may reach it where this process cannot);
    // the check only warns about an output folder we cannot write.
    (void)IsLocal();
    if ((m_mode & kModeLocal) && QFileInfo(command).isExecutable() &&
        !QFileInfo(command).isDir())
    {
        ok = RunChild(msg);
        if (ok)
        {
            msg = QString("Generated on %1 in %2 seconds, starting at %3")
                      .arg(gCoreContext->GetHostName(), elapsed_text(te),
                           tm.toString(Qt::ISODate));
        }
    }
    else if (m_mode & kModeRemote)
    {
        ok = RemotePreviewRun();
        if (ok)
        {
            msg = QString("Generated remotely in %1 seconds, starting at %2")
                      .arg(elapsed_text(te), tm.toString(Qt::ISODate));
        }
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Run() cannot generate preview locally for: '%1'")
                .arg(m_pathname));
        msg = "Failed, local preview requested for remote file.";
    }

    Report(ok, msg);
    return ok;
}

bool PreviewGenerator::RunReal(void)
{
    QString msg;
    QTime tm = QTime::currentTime();
    QElapsedTimer te;
    te.start();
    bool ok = false;
    bool is_local = IsLocal();

    if (!is_local && (m_mode & kModeRemote))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("RunReal() file not local: '%1'").arg(m_pathname));
    }
    else if (!(m_mode & kModeLocalAndRemote))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("RunReal() Preview of '%1' failed "
                    "because mode was invalid 0x%2")
                .arg(m_pathname).arg(int(m_mode), 0, 16));
    }
    else if ((m_mode & kModeLocal) && LocalPreviewRun())
    {
        ok = true;
        msg = QString("Generated on %1 in %2 seconds, starting at %3")
                  .arg(gCoreContext->GetHostName(), elapsed_text(te),
                       tm.toString(Qt::ISODate));
    }
    else if (m_mode & kModeRemote)
    {
        if (is_local && (m_mode & kModeLocal))
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC + "Failed to save preview."
                "\n\t\t\tYou may need to check user and group ownership on"
                "\n\t\t\tyour frontend and backend for quicker previews.\n"
                "\n\t\t\tAttempting to regenerate preview on backend.\n");
        }
        ok = RemotePreviewRun();
        if (ok)
        {
            msg = QString("Generated remotely in %1 seconds, starting at %2")
                      .arg(elapsed_text(te), tm.toString(Qt::ISODate));
        }
        else
        {
            msg = "Remote preview failed";
        }
    }
    else
    {
        msg = "Could not access recording";
    }

    Report(ok, msg);
    return ok;
}

bool PreviewGenerator::RemotePreviewRun(void)
{
    QStringList strlist("QUERY_GENPIXMAP2");
    if (m_token.isEmpty())
    {
        m_token = QString("%1:%2")
                      .arg(m_programInfo.MakeUniqueKey())
                      .arg(QRandomGenerator::global()->bounded(INT_MAX));
    }
    strlist.push_back(m_token);
    m_programInfo.ToStringList(strlist);
    strlist.push_back(m_timeInSeconds ? "s" : "f");
    strlist.push_back(QString::number(m_captureTime));
    if (m_outFileName.isEmpty())
        strlist.push_back("<EMPTY>");
    else
        strlist.push_back(QFileInfo(m_outFileName).fileName());
    strlist.push_back(QString::number(m_outSize.width()));
    strlist.push_back(QString::number(m_outSize.height()));

    {
        // Each run waits for an image of its own: a reply to an earlier
        // run must not answer this one.
        QMutexLocker locker(&m_previewLock);
        m_gotReply = false;
        m_pixmapOk = false;
    }
    gCoreContext->addListener(this);

    bool ok = gCoreContext->SendReceiveStringList(strlist);
    if (!ok || strlist.empty() || (strlist[0] != "OK"))
    {
        if (!ok)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Remote Preview failed due to communications error.");
        }
        else if (strlist.size() > 1)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Remote Preview failed, reason given: " + strlist[1]);
        }
        gCoreContext->removeListener(this);
        return false;
    }

    bool result = false;
    {
        QMutexLocker locker(&m_previewLock);
        QElapsedTimer waited;
        waited.start();
        const qint64 limit = s_replyWaitMs;
        while (!m_gotReply && !m_tornDown && waited.elapsed() < limit)
            m_previewWaitCondition.wait(&m_previewLock,
                                        ulong(limit - waited.elapsed()));
        if (!m_gotReply)
            LOG(VB_GENERAL, LOG_NOTICE, LOC + "RemotePreviewRun() -- no reply..");
        result = m_pixmapOk;
    }

    gCoreContext->removeListener(this);
    return result;
}

bool PreviewGenerator::event(QEvent *e)
{
    if (e->type() != ZorvEvent::ZorvEventMessage)
        return QObject::event(e);

    auto *me = static_cast<ZorvEvent *>(e);
    if (me->Message() != "GENERATED_PIXMAP" || me->ExtraDataCount() < 3)
        return QObject::event(e);

    const QStringList &list = me->ExtraDataList();
    bool ok = list[0] == "OK";

    bool ours = false;
    for (int i = ok ? 4 : 3; i < list.size() && !ours; ++i)
        ours = list[i] == m_token;
    if (!ours)
        return false;

    const QString &pginfokey = list[1];

    QMutexLocker locker(&m_previewLock);
    m_gotReply = true;
    m_pixmapOk = ok;
    if (!ok)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + pginfokey + ": " + list[2]);
        m_previewWaitCondition.wakeAll();
        return true;
    }

    if (list.size() < 7)
    {
        m_pixmapOk = false;
        m_previewWaitCondition.wakeAll();
        return true;
    }

    QDateTime datetime = ZorvDate::fromString(list[3]);
    if (!datetime.isValid())
    {
        m_pixmapOk = false;
        LOG(VB_GENERAL, LOG_ERR, LOC + pginfokey + "Got invalid date");
        m_previewWaitCondition.wakeAll();
        return false;
    }

    QByteArray data;
    bool decoded = DecodePreviewData(list[4], list[5], list[6], LOC, data);
    m_pixmapOk = decoded && !data.isEmpty() && SaveOutFile(data, datetime);

    m_previewWaitCondition.wakeAll();
    return true;
}

bool PreviewGenerator::SaveOutFile(const QByteArray &data, const QDateTime &dt)
{
    if (m_outFileName.isEmpty())
    {
        QString remotecachedirname = QString("%1/remotecache").arg(GetConfDir());
        QDir remotecachedir(remotecachedirname);
        if (!remotecachedir.exists() && !remotecachedir.mkpath(remotecachedirname))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Remote Preview failed because we "
                "could not create a remote cache directory");
            return false;
        }
        m_outFileName = QString("%1/%2").arg(remotecachedirname,
                                             m_programInfo.GetBasename() + ".png");
    }

    QFile file(m_outFileName);
    bool open_ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate |
                             QIODevice::Unbuffered);
    if (!open_ok)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Failed to open: '%1'").arg(m_outFileName));
    }

    if (!open_ok || !WritePreviewData(file, data))
    {
        if (file.isOpen())
            file.close();
        file.remove();
        return false;
    }

    file.close();
    set_file_times(m_outFileName, dt);
    LOG(VB_FILE, LOG_INFO, LOC + QString("Saved: '%1'").arg(m_outFileName));
    return true;
}

bool PreviewGenerator::LocalPreviewRun(void)
{
    m_programInfo.MarkAsInUse(true, kPreviewGeneratorInUseID);
    QDateTime dt = ZorvDate::current();

    long long captime = m_captureTime;
    float aspect = 0;

    if (captime > 0)
    {
        LOG(VB_GENERAL, LOG_INFO, "Preview from time spec");
    }
    else if (captime < 0)
    {
        captime = (long long)m_programInfo.QueryBookmark();
        if (captime > 0)
        {
            m_timeInSeconds = false;
            LOG(VB_GENERAL, LOG_INFO,
                QString("Preview from bookmark (frame %1)").arg(captime));
        }
        else
        {
            captime = -1;
        }
    }

    if (captime <= 0)
    {
        m_timeInSeconds = true;
        int startEarly = 0;
        int programDuration = 0;
        int preroll = gCoreContext->GetNumSetting("RecordPreRoll", 0);
        const QDateTime schedStart = m_programInfo.GetScheduledStartTime();
        const QDateTime schedEnd = m_programInfo.GetScheduledEndTime();
        const QDateTime recStart = m_programInfo.GetRecordingStartTime();
        if (schedStart.isValid() && schedEnd.isValid() && schedStart != schedEnd)
            programDuration = int(schedStart.secsTo(schedEnd));
        if (recStart.isValid() && schedStart.isValid() && recStart != schedStart)
            startEarly = int(recStart.secsTo(schedStart));
        if (programDuration > 0)
            captime = startEarly + (programDuration / 3);
        if (captime < 0)
            captime = 600;
        captime += preroll;
        LOG(VB_GENERAL, LOG_INFO,
            QString("Preview at calculated offset (%1 seconds)").arg(captime));
    }

    int width = 0;
    int height = 0;
    int sz = 0;
    char *data = GetScreenGrab(m_programInfo, m_pathname, captime,
                               m_timeInSeconds, sz, width, height, aspect);

    QString outname = CreateAccessibleFilename(m_pathname, m_outFileName);

    int dw = (m_outSize.width() < 0) ? width : m_outSize.width();
    int dh = (m_outSize.height() < 0) ? height : m_outSize.height();

    bool ok = SavePreview(outname, reinterpret_cast<unsigned char *>(data),
                          uint(width), uint(height), aspect, dw, dh);
    if (ok)
        set_file_times(outname, dt);

    delete[] data;

    m_programInfo.MarkAsInUse(false, kPreviewGeneratorInUseID);
    return ok;
}

QString PreviewGenerator::CreateAccessibleFilename(const QString &pathname,
                                                   const QString &outFileName)
{
    QString outname = pathname + ".png";
    if (outFileName.isEmpty())
        return outname;

    outname = outFileName;
    QFileInfo fi(outname);
    if (fi.fileName() == outname)
    {
        QString dir;
        if (pathname.contains(":"))
        {
            QUrl uinfo(pathname);
            uinfo.setPath("");
            dir = uinfo.toString();
        }
        else
        {
            dir = QFileInfo(pathname).path();
        }
        outname = dir + "/" + fi.fileName();
        LOG(VB_FILE, LOG_INFO, LOC +
            QString("outfile '%1' -> '%2'").arg(outFileName, outname));
    }
    return outname;
}

bool PreviewGenerator::SavePreview(const QString &filename,
                                   const unsigned char *data, uint width,
                                   uint height, float aspect,
                                   int desired_width, int desired_height)
{
    if (!data || !width || !height)
        return false;

    const QImage img(data, int(width), int(height), QImage::Format_RGB32);

    float ppw = float(desired_width);
    float pph = float(desired_height);
    bool fitInBox = false;
    if (ppw < 1.0F && pph < 1.0F)
    {
        ppw = float(gCoreContext->GetNumSetting("PreviewPixmapWidth", 320));
        pph = float(gCoreContext->GetNumSetting("PreviewPixmapHeight", 240));
        fitInBox = true;
    }

    if (aspect <= 0.0F)
        aspect = float(width) / float(height);

    if (pph < 1.0F)
        pph = ppw / aspect;
    if (ppw < 1.0F)
        ppw = pph * aspect;

    if (fitInBox)
    {
        if (aspect > ppw / pph)
            pph = ppw / aspect;
        else
            ppw = pph * aspect;
    }

    ppw = qMax(1.0F, ppw);
    pph = qMax(1.0F, pph);

    QImage small_img = img.scaled(int(ppw), int(pph), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);

    QTemporaryFile f(QFileInfo(filename).absoluteFilePath() + ".XXXXXX");
    f.setAutoRemove(false);
    if (!f.open())
        return false;

    // A temporary file that did not become the preview never stays behind.
    if (!small_img.save(&f, "PNG"))
    {
        f.close();
        f.remove();
        return false;
    }
    f.close();

    if (!makeFileAccessible(f.fileName()))
    {
        LOG(VB_GENERAL, LOG_ERR, "Unable to change permissions on "
            "preview image. Backends and frontends running under different "
            "users will be unable to access it");
    }

    QFile::remove(filename);
    if (QFile::rename(f.fileName(), filename))
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Saved preview '%0' %1x%2")
                .arg(filename).arg(int(ppw)).arg(int(pph)));
        return true;
    }

    f.remove();
    return false;
}

bool PreviewGenerator::IsLocal(void) const
{
    QString pathname = m_pathname;
    if (pathname.startsWith("dvd:"))
        pathname = pathname.section(":", 1, 1);

    if (!QFileInfo(pathname).isReadable())
        return false;

    QString outDir = QFileInfo(m_outFileName.isEmpty() ? pathname
                                                       : m_outFileName).path();
    if (!QFileInfo(outDir).isWritable())
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Output path '%1' is not writeable").arg(outDir));
        return false;
    }
    return true;
}

char *PreviewGenerator::GetScreenGrab(const ProgramInfo &pginfo,
                                      const QString &filename,
                                      long long seektime, bool time_in_secs,
                                      int &bufferlen, int &video_width,
                                      int &video_height, float &video_aspect)
{
    char *retbuf = nullptr;
    bufferlen = 0;

    if (!MSqlQuery::testDBConnection())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Previewer could not connect to DB.");
        return nullptr;
    }

    // A disc folder is a readable directory; a plain file needs enough
    // bytes to hold a frame.
    if (filename.startsWith("/"))
    {
        QFileInfo info(filename);
        bool invalid = !info.exists() || !info.isReadable() ||
                       (info.isFile() && info.size() < kMinimumGrabFileSize);
        if (invalid)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Previewer file " +
                QString("'%1'").arg(filename) + " is not valid.");
            return nullptr;
        }
    }

    RingBuffer *rbuf = RingBuffer::Create(filename, false, false, 0);
    if (!rbuf->IsOpen())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Previewer could not open file: " +
            QString("'%1'").arg(filename));
        delete rbuf;
        return nullptr;
    }

    auto *ctx = new PlayerContext(kPreviewGeneratorInUseID);
    ctx->SetRingBuffer(rbuf);
    ctx->SetPlayingInfo(&pginfo);
    ctx->SetPlayer(new ZorvPlayer(PlayerFlags(kAudioMuted | kVideoIsNull)));
    ctx->GetPlayer()->SetPlayerInfo(nullptr, nullptr, ctx);

    if (time_in_secs)
    {
        retbuf = ctx->GetPlayer()->GetScreenGrab(int(seektime), bufferlen,
                                                 video_width, video_height,
                                                 video_aspect);
    }
    else
    {
        retbuf = ctx->GetPlayer()->GetScreenGrabAtFrame(
            uint64_t(seektime), true, bufferlen, video_width, video_height,
            video_aspect);
    }

    delete ctx;

    if (retbuf)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC +
            QString("Grabbed preview '%0' %1x%2@%3%4")
                .arg(filename).arg(video_width).arg(video_height)
                .arg(seektime).arg(time_in_secs ? "s" : "f"));
    }

    return retbuf;
}
