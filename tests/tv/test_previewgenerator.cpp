// The preview generator: sizes and files of saved previews, the preview
// program with its arguments and priorities, the in-process grab with its
// automatic offset, and previews asked of a fake master backend.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "masterlink.h"
#include "previewtesthelpers.h"
#include "schemadb.h"
#include "threads/mthreadpool.h"
#include "core/zorvcorecontext.h"
#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "playercontext.h"
#include "previewgenerator.h"
#include "programinfo.h"
#include "zorvplayer.h"

using namespace previewtest;

namespace
{
QDateTime Utc(const char *iso)
{
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
    dt.setTimeSpec(Qt::UTC);
    return dt;
}

QStringList FileNames(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                               QDir::Name);
}

class PreviewGeneratorDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        m_env = std::make_unique<PreviewEnvironment>(true);
        ASSERT_TRUE(m_env->IsValid());
        for (const char *table : {"inuseprograms", "recorded", "recordedmarkup",
                                  "storagegroup"})
            Exec(QString("DELETE FROM %1").arg(table));
        m_wasBackend = gCoreContext->IsBackend();
        // In-use notices stay in this process.
        gCoreContext->SetBackend(true);

        m_rec.SetChanID(1001);
        m_rec.SetTitle("News");
        m_rec.SetRecordingStartTime(Utc("2013-01-01T19:58:00"));
        m_rec.SetRecordingEndTime(Utc("2013-01-01T21:00:00"));
        m_rec.SetScheduledStartTime(Utc("2013-01-01T20:00:00"));
        m_rec.SetScheduledEndTime(Utc("2013-01-01T21:00:00"));
        m_rec.SetPathname(m_env->Write("ctl/rec/1001_20130101195800.mpg",
                                       QByteArray(16384, 'x')));
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO recorded (chanid, starttime, endtime, basename) "
                  "VALUES (1001, :START, :END, '1001_20130101195800.mpg')");
        q.bindValue(":START", m_rec.GetRecordingStartTime());
        q.bindValue(":END", m_rec.GetRecordingEndTime());
        EXPECT_TRUE(q.exec());
    }
    void TearDown(void) override
    {
        ZorvPlayer::SetFrameSource({});
        PreviewGenerator::SetTimeoutsForTesting(0, 0);
        for (const QString &key : m_overridden)
            GetZorvDB()->ClearOverrideSettingForSession(key);
        MThreadPool::globalInstance()->waitForDone();
        gCoreContext->SetBackend(m_wasBackend);
        m_env.reset();
    }

    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
    }
    static int InUseMarks(void)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        q.exec("SELECT COUNT(*) FROM inuseprograms "
               "WHERE recusage = 'preview_generator' AND chanid = 1001");
        return q.next() ? q.value(0).toInt() : -1;
    }
    void Override(const QString &key, const QString &value)
    {
        GetZorvDB()->OverrideSettingForSession(key, value);
        m_overridden << key;
    }

    std::unique_ptr<PreviewEnvironment> m_env;
    ProgramInfo                         m_rec;
    bool                                m_wasBackend {false};
    QStringList                         m_overridden;
};
} // namespace

TEST_F(PreviewGeneratorDB, SavedPreviewSizes)
{
    struct Case
    {
        const char *label;
        int         width, height;  // of the frame
        float       aspect;
        int         dw, dh;         // desired
        QSize       expected;
    };
    const Case cases[] = {
        { "box, aspect 2.0", 720, 576, 2.0F, 0, 0, QSize(320, 160) },
        { "width only", 720, 576, 2.0F, 200, 0, QSize(200, 100) },
        { "height only", 720, 576, 2.0F, 0, 50, QSize(100, 50) },
        { "exact size", 720, 576, 2.0F, 100, 100, QSize(100, 100) },
        { "video size", 720, 576, 1.25F, 720, 576, QSize(720, 576) },
        { "aspect from the frame", 720, 576, 0.0F, 0, 0, QSize(300, 240) },
        { "negative aspect", 640, 480, -1.0F, 0, 120, QSize(160, 120) },
        { "wider than the box", 1920, 1080, 0.0F, 0, 0, QSize(320, 180) },
        { "never below one pixel", 100, 100, 1000.0F, 10, 0, QSize(10, 1) },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        QImage frame = MakeFrame(c.width, c.height);
        QString file = m_env->Path(QString("out/%1.png").arg(c.label));
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(PreviewGenerator::SavePreview(file, frame.constBits(),
            uint(c.width), uint(c.height), c.aspect, c.dw, c.dh));
        QImage saved(file, "PNG");
        EXPECT_EQ(saved.size(), c.expected);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0664u);
    }
    // Only the previews: no temporary file stays.
    EXPECT_EQ(FileNames(m_env->Path("out")).size(), int(std::size(cases)));

    QImage frame = MakeFrame(8, 8);
    EXPECT_FALSE(PreviewGenerator::SavePreview(m_env->Path("x.png"), nullptr,
                                               8, 8, 1.0F, 0, 0));
    EXPECT_FALSE(PreviewGenerator::SavePreview(m_env->Path("x.png"),
                                               frame.constBits(), 0, 8, 1.0F, 0, 0));
    EXPECT_FALSE(QFile::exists(m_env->Path("x.png")));
}

TEST_F(PreviewGeneratorDB, PreviewReplacesTheTargetThroughARename)
{
    QImage frame = MakeFrame(64, 48);
    const QString dir = m_env->Path("rename");
    QString target = m_env->Write("rename/p.png", "old preview");
    // A second name of the old file: a write in place would change it.
    ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                     QFile::encodeName(dir + "/keep").constData()), 0);

    ASSERT_TRUE(PreviewGenerator::SavePreview(target, frame.constBits(), 64, 48,
                                              0.0F, 32, 24));
    QFile keep(dir + "/keep");
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArray("old preview"));
    EXPECT_EQ(QImage(target, "PNG").size(), QSize(32, 24));
    EXPECT_EQ(FileNames(dir), QStringList({"keep", "p.png"}));

    // A target that cannot be replaced: the temporary file goes again.
    const QString blocked = m_env->Write("blocked/q.png/inside", "x");
    const QString blockedTarget = QFileInfo(blocked).path();
    EXPECT_FALSE(PreviewGenerator::SavePreview(blockedTarget, frame.constBits(),
                                               64, 48, 0.0F, 0, 0));
    EXPECT_EQ(FileNames(m_env->Path("blocked")), QStringList({"q.png"}));
    // Nowhere to write the temporary file.
    EXPECT_FALSE(PreviewGenerator::SavePreview(m_env->Path("none/r.png"),
                                               frame.constBits(), 64, 48,
                                               0.0F, 0, 0));
}

TEST_F(PreviewGeneratorDB, AccessibleFileNamesAndLocality)
{
    struct Case { QString path, out, expected; };
    const Case cases[] = {
        { "/srv/rec/1001_x.mpg", "p.png", "/srv/rec/p.png" },
        { "zorv://host:6543/1001.mpg", "p.png", "zorv://host:6543/p.png" },
        { "/srv/rec/1001_x.mpg", "", "/srv/rec/1001_x.mpg.png" },
        { "/srv/rec/1001_x.mpg", "/tmp/other/p.png", "/tmp/other/p.png" },
        { "/srv/rec/1001_x.mpg", "sub/p.png", "sub/p.png" },
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(PreviewGenerator::CreateAccessibleFilename(c.path, c.out),
                  c.expected) << c.path.toStdString() << " " << c.out.toStdString();
    }

    // A disc is checked as the folder between the first two colons.
    QDir().mkpath(m_env->Path("media/disc"));
    ProgramInfo dvd(m_rec);
    dvd.SetPathname("dvd:" + m_env->Path("media/disc") + ":title");
    EXPECT_TRUE(PreviewGenerator(&dvd, "t", PreviewGenerator::kModeLocal).IsLocal());
    dvd.SetPathname("dvd:" + m_env->Path("media/disc"));
    EXPECT_TRUE(PreviewGenerator(&dvd, "t", PreviewGenerator::kModeLocal).IsLocal());
    dvd.SetPathname("dvd:" + m_env->Path("media/nodisc"));
    EXPECT_FALSE(PreviewGenerator(&dvd, "t", PreviewGenerator::kModeLocal).IsLocal());
    EXPECT_TRUE(PreviewGenerator(&m_rec, "t", PreviewGenerator::kModeLocal).IsLocal());
    ProgramInfo missing(m_rec);
    missing.SetPathname(m_env->Path("nothing.mpg"));
    EXPECT_FALSE(PreviewGenerator(&missing, "t", PreviewGenerator::kModeLocal).IsLocal());
}

TEST_F(PreviewGeneratorDB, ScreenGrabChecksTheFileAndTheDatabase)
{
    struct Case { const char *label; QString file; bool valid; };
    QDir().mkpath(m_env->Path("discdir"));
    const Case cases[] = {
        { "8191 bytes", m_env->Write("short.mpg", QByteArray(8191, 'x')), false },
        { "8192 bytes", m_env->Write("long.mpg", QByteArray(8192, 'x')), true },
        { "missing", m_env->Path("missing.mpg"), false },
        { "folder", m_env->Path("discdir"), true },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        int len = -1, w = -1, h = -1;
        float ar = -1;
        DebugLogCapture log;
        char *pixels = PreviewGenerator::GetScreenGrab(m_rec, c.file, 10, true,
                                                       len, w, h, ar);
        QByteArray text = log.Collect();
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(len, 0);
        QByteArray line = "Preview: Previewer file '" + c.file.toUtf8() +
                          "' is not valid.";
        EXPECT_EQ(text.contains(line), !c.valid) << text.constData();
    }
    EXPECT_EQ(InUseMarks(), 0);

    // A server nobody answers on.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    DatabaseParams dead = GetZorvDB()->GetDatabaseParams();
    const DatabaseParams saved = dead;
    dead.port = server.serverPort();
    server.close();
    GetZorvDB()->GetDBManager()->CloseDatabases();
    GetZorvDB()->SetDatabaseParams(dead);
    int len = 0, w = 0, h = 0;
    float ar = 0;
    DebugLogCapture log;
    char *pixels = PreviewGenerator::GetScreenGrab(m_rec, m_rec.GetPathname(),
                                                   10, true, len, w, h, ar);
    QByteArray text = log.Collect();
    GetZorvDB()->GetDBManager()->CloseDatabases();
    GetZorvDB()->SetDatabaseParams(saved);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_TRUE(text.contains("Preview: Previewer could not connect to DB."));
}

// The automatic offset: from the schedule, the bookmark or ten minutes in,
// each plus the pre-roll; frames from a bookmark count from the start.
TEST_F(PreviewGeneratorDB, LocalGrabPositionAndSavedImage)
{
    struct Grab { uint64_t frame {0}; bool absolute {false}; int marks {-1}; };
    QList<Grab> grabs;
    ZorvPlayer::FrameSource source;
    source.frameRate = 1.0;
    source.grab = [&](const PlayerContext &ctx, uint64_t frame, bool absolute,
                      float &aspect) {
        EXPECT_EQ(ctx.GetRecUsage(), "preview_generator");
        EXPECT_NE(ctx.GetRingBuffer(), nullptr);
        grabs << Grab{frame, absolute, InUseMarks()};
        aspect = 1.25F;
        return MakeFrame(720, 576);
    };
    ZorvPlayer::SetFrameSource(source);

    struct Case
    {
        const char *label;
        long long   time;
        bool        inSeconds;
        int         bookmark;    // 0: none
        bool        schedule;
        int         preroll;
        uint64_t    frame;
        bool        absolute;
    };
    const Case cases[] = {
        { "a third in", -1, true, 0, true, 0, 1320, false },
        { "bookmark", -1, true, 5000, true, 0, 5000, true },
        { "no schedule", -1, true, 0, false, 0, 600, false },
        { "no schedule, pre-roll", -1, true, 0, false, 30, 630, false },
        { "zero without schedule", 0, true, 0, false, 0, 0, false },
        { "zero ignores the bookmark", 0, true, 5000, true, 0, 1320, false },
        { "given seconds", 42, true, 5000, true, 30, 42, false },
        { "given frame", 42, false, 0, true, 0, 42, true },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        Exec("DELETE FROM recordedmarkup");
        ProgramInfo rec(m_rec);
        if (c.bookmark)
            rec.SaveBookmark(uint64_t(c.bookmark));
        if (!c.schedule)
        {
            rec.SetScheduledStartTime(QDateTime());
            rec.SetScheduledEndTime(QDateTime());
        }
        Override("RecordPreRoll", QString::number(c.preroll));
        QFile::remove(rec.GetPathname() + ".png");

        grabs.clear();
        PreviewGenerator pg(&rec, "t", PreviewGenerator::kModeLocal);
        pg.SetPreviewTime(c.time, c.inSeconds);
        pg.SetOutputSize(QSize(-1, -1));
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        ASSERT_TRUE(pg.LocalPreviewRun());
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        ASSERT_EQ(grabs.size(), 1);
        EXPECT_EQ(grabs[0].frame, c.frame);
        EXPECT_EQ(grabs[0].absolute, c.absolute);
        EXPECT_GE(grabs[0].marks, 1);
        EXPECT_EQ(InUseMarks(), 0);

        QFileInfo saved(rec.GetPathname() + ".png");
        EXPECT_EQ(QImage(saved.filePath(), "PNG").size(), QSize(720, 576));
        EXPECT_GE(saved.lastModified().toSecsSinceEpoch(), before);
        EXPECT_LE(saved.lastModified().toSecsSinceEpoch(), after);
    }

    // The settings' box, and a bare output name beside the recording.
    PreviewGenerator pg(&m_rec, "t", PreviewGenerator::kModeLocal);
    pg.SetOutputFilename("small.png");
    ASSERT_TRUE(pg.LocalPreviewRun());
    EXPECT_EQ(QImage(m_env->RecDir() + "/small.png", "PNG").size(),
              QSize(300, 240));

    // Without a frame source nothing is grabbed or saved.
    ZorvPlayer::SetFrameSource({});
    QFile::remove(m_rec.GetPathname() + ".png");
    PreviewGenerator none(&m_rec, "t", PreviewGenerator::kModeLocal);
    EXPECT_FALSE(none.LocalPreviewRun());
    EXPECT_FALSE(QFile::exists(m_rec.GetPathname() + ".png"));
    EXPECT_EQ(InUseMarks(), 0);
}

TEST_F(PreviewGeneratorDB, RunRealReportsEveryOutcome)
{
    ZorvPlayer::FrameSource source;
    source.grab = [](const PlayerContext &, uint64_t, bool, float &aspect) {
        aspect = 0;
        return MakeFrame(160, 90);
    };

    ProgramInfo remote(m_rec);
    remote.SetPathname("zorv://host:6543/1001_20130101195800.mpg");

    struct Case
    {
        const char            *label;
        const ProgramInfo     *rec;
        PreviewGenerator::Mode mode;
        bool                   withSource;
        bool                   ok;
        QString                msgStart;
        QString                log;
    };
    const Case cases[] = {
        { "grabbed", &m_rec, PreviewGenerator::kModeLocal, true, true,
          "Generated on ", "" },
        { "nothing to grab", &m_rec, PreviewGenerator::kModeLocal, false, false,
          "Could not access recording", "" },
        { "invalid mode", &m_rec, PreviewGenerator::kNone, true, false, "",
          "RunReal() Preview of '" + m_rec.GetPathname() +
          "' failed because mode was invalid 0x0" },
        { "remote file", &remote, PreviewGenerator::kModeRemote, true, false, "",
          "Preview: RunReal() file not local: '" + remote.GetPathname() + "'" },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        ZorvPlayer::SetFrameSource(c.withSource ? source : ZorvPlayer::FrameSource());
        EventRecorder listener;
        PreviewGenerator pg(c.rec, "tok", c.mode);
        pg.AttachSignals(&listener);
        DebugLogCapture log;
        EXPECT_EQ(pg.RunReal(), c.ok);
        QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains(c.log.toUtf8())) << text.constData();

        QList<EventRecorder::Entry> events = listener.Events();
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].first, c.ok ? "PREVIEW_SUCCESS" : "PREVIEW_FAILED");
        const QStringList &data = events[0].second;
        ASSERT_EQ(data.size(), 5);
        EXPECT_EQ(data[0], c.rec->MakeUniqueKey());
        EXPECT_EQ(data[1], c.rec->GetPathname() + ".png");
        if (c.msgStart.isEmpty())
        {
            EXPECT_TRUE(data[2].isEmpty()) << data[2].toStdString();
        }
        else
        {
            EXPECT_TRUE(data[2].startsWith(c.msgStart)) << data[2].toStdString();
        }
        EXPECT_EQ(data[3].isEmpty(), !c.ok);
        if (c.ok)
        {
            EXPECT_EQ(QDateTime::fromString(data[3], Qt::ISODate),
                      QFileInfo(data[1]).lastModified());
        }
        EXPECT_EQ(data[4], "tok");
    }
}

TEST_F(PreviewGeneratorDB, PreviewProgramArgumentsPrioritiesAndOutcomes)
{
    const QString sgHost = gCoreContext->GetHostName();
    MSqlQuery q(MSqlQuery::InitCon());
    q.prepare("INSERT INTO storagegroup (groupname, hostname, dirname) "
              "VALUES ('Default', :HOST, :DIR)");
    q.bindValue(":HOST", sgHost);
    q.bindValue(":DIR", m_env->SgDir());
    ASSERT_TRUE(q.exec());

    const QString abs = m_env->Path("out/abs.png");
    QDir().mkpath(m_env->Path("out"));
    const QString failedMsg = "Failed to read preview image despite preview "
                              "process returning success.";
    struct Case
    {
        const char *label;
        QString     mode;
        long long   time;
        bool        inSeconds;
        QSize       size;
        QString     outfile;
        QStringList args;
        bool        ok;
        QString     msgStart;
        QString     log;
        QString     written;
    };
    const QStringList tail = {"--chanid", "1001", "--starttime",
                              "20130101195800"};
    const Case cases[] = {
        { "defaults", "write", -1, true, QSize(0, 0), QString(),
          QStringList({"--size", "0x0"}) + tail, true, "Generated on ",
          "Preview process ran ok.", m_rec.GetPathname() + ".png" },
        { "seconds, size and file", "write", 42, true, QSize(160, 90), abs,
          QStringList({"--size", "160x90", "--seconds", "42"}) + tail +
              QStringList({"--outfile", abs}),
          true, "Generated on ", "", abs },
        { "frame", "write", 0, false, QSize(0, 0), abs,
          QStringList({"--size", "0x0", "--frame", "0"}) + tail +
              QStringList({"--outfile", abs}),
          true, "Generated on ", "", abs },
        { "bare name from the storage groups", "write", -1, true, QSize(0, 0),
          "p.png", QStringList({"--size", "0x0"}) + tail +
              QStringList({"--outfile", "p.png"}),
          true, "Generated on ", "", m_env->SgDir() + "/p.png" },
        { "success without a file", "nofile", -1, true, QSize(0, 0), abs,
          QStringList(), false, failedMsg,
          "Preview: Preview process not ok.\n\t\t\tfileinfo(" + abs +
              ") exists: 0 readable: 0 size: 0", "" },
        { "exit 3", "exit3", -1, true, QSize(0, 0), QString(), QStringList(),
          false, "", "Preview: Encountered problems running '" +
              m_env->Program() + "' (3)", "" },
    };
    const int ownNice = ::getpriority(PRIO_PROCESS, 0);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        m_env->SetCtl("mode", c.mode.toUtf8());
        m_env->RemoveCtl("args");
        QFile::remove(abs);
        QFile::remove(m_rec.GetPathname() + ".png");
        QFile::remove(m_env->SgDir() + "/p.png");

        EventRecorder listener;
        PreviewGenerator pg(&m_rec, "tok", PreviewGenerator::kModeLocal);
        pg.SetPreviewTime(c.time, c.inSeconds);
        pg.SetOutputSize(c.size);
        pg.SetOutputFilename(c.outfile);
        pg.AttachSignals(&listener);
        DebugLogCapture log;
        verboseMask |= VB_PLAYBACK;
        EXPECT_EQ(pg.Run(), c.ok);
        QByteArray text = log.Collect();
        verboseMask &= ~VB_PLAYBACK;
        EXPECT_TRUE(text.contains(c.log.toUtf8())) << text.constData();

        QStringList args = m_env->CtlLines("args");
        if (!c.args.isEmpty())
        {
            // The logging options the runner passes on come last.
            EXPECT_EQ(args.mid(0, c.args.size()), c.args);
        }
        EXPECT_EQ(m_env->CtlLines("prio"),
                  QStringList({"10", "best-effort: prio 7"}));
        if (!c.written.isEmpty())
        {
            EXPECT_EQ(QImage(c.written, "PNG").size(), QSize(64, 36));
        }

        QList<EventRecorder::Entry> events = listener.Events();
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].first, c.ok ? "PREVIEW_SUCCESS" : "PREVIEW_FAILED");
        const QString msg = events[0].second.value(2);
        if (c.msgStart.isEmpty())
        {
            EXPECT_TRUE(msg.isEmpty()) << msg.toStdString();
        }
        else
        {
            EXPECT_TRUE(msg.startsWith(c.msgStart)) << msg.toStdString();
        }
    }
    // The priorities were the child's alone.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), ownNice);

    // A program that runs too long is stopped and counts as a failure.
    PreviewGenerator::SetTimeoutsForTesting(1, 0);
    m_env->SetCtl("block", "");
    PreviewGenerator slow(&m_rec, "tok", PreviewGenerator::kModeLocal);
    DebugLogCapture log;
    EXPECT_FALSE(slow.Run());
    EXPECT_TRUE(log.Collect().contains("Preview: Encountered problems running"));
    m_env->RemoveCtl("block");

    // Without the program and without the backend nothing can be made.
    QFile::remove(m_env->Program());
    EventRecorder listener;
    PreviewGenerator noprog(&m_rec, "tok", PreviewGenerator::kModeLocal);
    noprog.AttachSignals(&listener);
    DebugLogCapture log2;
    EXPECT_FALSE(noprog.Run());
    EXPECT_TRUE(log2.Collect().contains("Preview: Run() cannot generate preview "
                                        "locally for: '" +
                                        m_rec.GetPathname().toUtf8() + "'"));
    ASSERT_EQ(listener.Events().size(), 1);
    EXPECT_EQ(listener.Events()[0].second.value(2),
              "Failed, local preview requested for remote file.");
}

// The backend's side: the request, then the image in a pushed event.
class PreviewRemoteDB : public PreviewGeneratorDB
{
  protected:
    void SetUp(void) override
    {
        PreviewGeneratorDB::SetUp();
        // No preview program: a local-and-remote generator asks the backend.
        QFile::remove(m_env->Program());
        m_link = std::make_unique<MasterLink>();
        m_link->Fake().SetHandler([this](const QStringList &request) {
            if (request.value(0) == "QUERY_GENPIXMAP2")
                return m_reply;
            return QStringList("OK");
        });
    }
    void TearDown(void) override
    {
        m_link.reset();
        PreviewGeneratorDB::TearDown();
    }

    QList<QStringList> PixmapRequests(void) const
    {
        QList<QStringList> result;
        for (const QStringList &r : m_link->Commands())
            if (r.value(0) == "QUERY_GENPIXMAP2")
                result << r;
        return result;
    }

    // Runs the generator's thread; after the backend has the request,
    // push(request) may send events. Returns the generator's events.
    QList<EventRecorder::Entry> RunRemote(
        PreviewGenerator &pg,
        const std::function<void(const QStringList &)> &push)
    {
        EventRecorder listener;
        pg.AttachSignals(&listener);
        const int before = PixmapRequests().size();
        pg.start();
        EXPECT_TRUE(ProcessUntil([&] { return PixmapRequests().size() > before ||
                                              pg.isFinished(); }));
        if (PixmapRequests().size() > before && push)
            push(PixmapRequests().last());
        EXPECT_TRUE(ProcessUntil([&] { return pg.isFinished(); }, 60000));
        pg.wait();
        return listener.Events();
    }

    void Push(const QStringList &event)
    {
        ASSERT_TRUE(m_link->Fake().SendToEventSockets(FakeBackend::Frame(
            QStringList({"BACKEND_MESSAGE", "GENERATED_PIXMAP"}) + event)));
    }

    std::unique_ptr<MasterLink> m_link;
    QStringList                 m_reply {"OK"};
};

TEST_F(PreviewRemoteDB, ImageFromTheBackendEvent)
{
    const QByteArray png = PngBytes(MakeFrame(40, 30));
    const QString b64 = QString::fromLatin1(png.toBase64());
    const QString crc = QString::number(qChecksum(png.constData(), uint(png.size())));
    const QString len = QString::number(png.size());
    const QString stamp = "2013-01-02T03:04:05Z";
    const QString out = m_env->Path("remote/out.png");
    QDir().mkpath(m_env->Path("remote"));
    const QString cache = m_env->ConfDir() + "/remotecache/" +
                          m_rec.GetBasename() + ".png";

    struct Case
    {
        const char *label;
        QString     outfile;
        std::function<QStringList(const QString &token)> event;
        bool        ok;
        QString     file;    // written, for a success
        QString     log;
    };
    const Case cases[] = {
        { "named output", out,
          [&](const QString &t) { return QStringList({"OK", "key", "", stamp, len, crc, b64, "other", t}); },
          true, out, "" },
        { "remote cache", QString(),
          [&](const QString &t) { return QStringList({"OK", "key", "", stamp, len, crc, b64, t}); },
          true, cache, "" },
        { "wrong length", out,
          [&](const QString &t) { return QStringList({"OK", "key", "", stamp, QString::number(png.size() + 1), crc, b64, t}); },
          false, "", "Preview: Preview size check failed" },
        { "wrong checksum", out,
          [&](const QString &t) { return QStringList({"OK", "key", "", stamp, len, QString::number(crc.toUInt() ^ 1), b64, t}); },
          false, "", "Preview: Preview checksum failed" },
        { "refused by the backend", out,
          [&](const QString &t) { return QStringList({"ERROR", "key", "no recording", t}); },
          false, "", "Preview: key: no recording" },
        { "invalid date", out,
          [&](const QString &t) { return QStringList({"OK", "key", "", "0000", len, crc, b64, t}); },
          false, "", "Preview: keyGot invalid date" },
    };
    PreviewGenerator::SetTimeoutsForTesting(0, 3000);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        QFile::remove(out);
        QFile::remove(cache);
        PreviewGenerator pg(&m_rec, "tok", PreviewGenerator::kModeLocalAndRemote);
        pg.SetOutputFilename(c.outfile);
        DebugLogCapture log;
        QStringList request;
        QList<EventRecorder::Entry> events = RunRemote(pg, [&](const QStringList &r) {
            request = r;
            Push(c.event(r.value(1)));
        });
        QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains(c.log.toUtf8())) << text.constData();

        // N + 7 items: the program in its wire form, then the preview asked.
        QStringList wire;
        m_rec.ToStringList(wire);
        ASSERT_EQ(request.size(), wire.size() + 7);
        EXPECT_EQ(request.mid(0, 2), QStringList({"QUERY_GENPIXMAP2", "tok"}));
        EXPECT_EQ(request.mid(2, wire.size()), wire);
        EXPECT_EQ(request.mid(wire.size() + 2),
                  QStringList({"s", "-1", c.outfile.isEmpty() ? "<EMPTY>" : "out.png",
                               "0", "0"}));

        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].first, c.ok ? "PREVIEW_SUCCESS" : "PREVIEW_FAILED");
        EXPECT_EQ(events[0].second.value(4), "tok");
        if (c.ok)
        {
            EXPECT_EQ(events[0].second.value(1), c.file);
            EXPECT_TRUE(events[0].second.value(2).startsWith("Generated remotely in "));
            QFile f(c.file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), png);
            EXPECT_EQ(QFileInfo(c.file).lastModified().toUTC(),
                      QDateTime::fromString(stamp, Qt::ISODate));
            EXPECT_EQ(events[0].second.value(3), stamp);
        }
        else
        {
            EXPECT_FALSE(QFile::exists(out));
            EXPECT_FALSE(QFile::exists(cache));
        }
    }
}

TEST_F(PreviewRemoteDB, NoReplyForeignTokensAndRepeatedRuns)
{
    PreviewGenerator::SetTimeoutsForTesting(0, 1500);
    const QByteArray png = PngBytes(MakeFrame(8, 8));
    const QString out = m_env->Path("out.png");

    // An image for somebody else is not ours: the wait runs out.
    PreviewGenerator pg(&m_rec, QString(), PreviewGenerator::kModeRemote);
    pg.SetOutputFilename(out);
    DebugLogCapture log;
    QList<EventRecorder::Entry> events = RunRemote(pg, [&](const QStringList &) {
        Push({"OK", "key", "", "2013-01-02T03:04:05Z",
              QString::number(png.size()),
              QString::number(qChecksum(png.constData(), uint(png.size()))),
              QString::fromLatin1(png.toBase64()), "somebody-else"});
    });
    EXPECT_TRUE(log.Collect().contains("Preview: RemotePreviewRun() -- no reply.."));
    EXPECT_FALSE(QFile::exists(out));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, "PREVIEW_FAILED");
    // An empty token was replaced by one of the generator's own.
    const QString token = PixmapRequests().last().value(1);
    EXPECT_TRUE(token.startsWith(m_rec.MakeUniqueKey() + ":")) << token.toStdString();
    EXPECT_EQ(events[0].second.value(4), token);

    // A good image, then a second run that gets none: it waits again and
    // does not reuse the first result.
    PreviewGenerator again(&m_rec, "tok2", PreviewGenerator::kModeRemote);
    again.SetOutputFilename(out);
    auto goodImage = [&](const QStringList &request) {
        Push({"OK", "key", "", "2013-01-02T03:04:05Z",
              QString::number(png.size()),
              QString::number(qChecksum(png.constData(), uint(png.size()))),
              QString::fromLatin1(png.toBase64()), request.value(1)});
    };
    ASSERT_EQ(RunRemote(again, goodImage).value(0).first, "PREVIEW_SUCCESS");
    DebugLogCapture log2;
    events = RunRemote(again, nullptr);
    EXPECT_TRUE(log2.Collect().contains("RemotePreviewRun() -- no reply.."));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, "PREVIEW_FAILED");

    // The backend says no at once.
    struct Case { QStringList reply; QString log; };
    const Case refusals[] = {
        { {"NO", "busy"}, "Preview: Remote Preview failed, reason given: busy" },
        { {"ERROR", "broken"}, "Preview: Remote Preview failed due to communications error." },
    };
    for (const Case &c : refusals)
    {
        m_reply = c.reply;
        PreviewGenerator refused(&m_rec, "tok3", PreviewGenerator::kModeRemote);
        DebugLogCapture log3;
        events = RunRemote(refused, nullptr);
        EXPECT_TRUE(log3.Collect().contains(c.log.toUtf8()));
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].first, "PREVIEW_FAILED");
    }
}

// The player slot: ownership and the in-use mark of what it plays.
TEST_F(PreviewGeneratorDB, PlayerContextOwnsAndMarks)
{
    {
        PlayerContext ctx("preview_generator");
        ctx.SetPlayingInfo(&m_rec);
        EXPECT_EQ(InUseMarks(), 1);
        ctx.SetPlayer(new ZorvPlayer(kVideoIsNull));
        ctx.SetPlayer(new ZorvPlayer(kNoFlags));
        EXPECT_EQ(ctx.GetPlayer()->GetPlayerFlags(), kNoFlags);
        ctx.SetPlayingInfo(nullptr);
        EXPECT_EQ(InUseMarks(), 0);
        ctx.SetPlayingInfo(&m_rec);
        EXPECT_EQ(InUseMarks(), 1);
    }
    EXPECT_EQ(InUseMarks(), 0);

    // A program that ignores the database leaves no mark.
    GetZorvDB()->IgnoreDatabase(true);
    {
        PlayerContext ctx("preview_generator");
        ctx.SetPlayingInfo(&m_rec);
    }
    GetZorvDB()->IgnoreDatabase(false);
    EXPECT_EQ(InUseMarks(), 0);
}
