// The preview generator queue: answers from disk, keys, generators on a
// limited number of threads, tokens, attempts and back-off.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>
#include <utime.h>

#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "masterlink.h"
#include "previewtesthelpers.h"
#include "schemadb.h"
#include "threads/mthreadpool.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "previewgenerator.h"
#include "previewgeneratorqueue.h"
#include "programinfo.h"

using namespace previewtest;

namespace
{
QDateTime Utc(const char *iso)
{
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
    dt.setTimeSpec(Qt::UTC);
    return dt;
}

// The queue's clock, moved by the tests.
QMutex    s_clockLock;
QDateTime s_now;
QDateTime TestNow(void)
{
    QMutexLocker locker(&s_clockLock);
    return s_now;
}
void SetNow(const QDateTime &dt)
{
    QMutexLocker locker(&s_clockLock);
    s_now = dt;
}

void SetMTime(const QString &path, const QDateTime &dt)
{
    struct utimbuf times {};
    times.actime = times.modtime = time_t(dt.toSecsSinceEpoch());
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

class PreviewQueueDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        m_env = std::make_unique<PreviewEnvironment>(true);
        ASSERT_TRUE(m_env->IsValid());
        for (const char *table : {"inuseprograms", "recorded", "recordedmarkup"})
            Exec(QString("DELETE FROM %1").arg(table));
        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        SetNow(Utc("2013-01-01T12:30:00"));
        PreviewGeneratorQueue::SetClockForTesting(TestNow);
    }
    void TearDown(void) override
    {
        if (PreviewGeneratorQueue::GetQueue())
        {
            PreviewGeneratorQueue::RemoveListener(&m_listener);
            PreviewGeneratorQueue::TeardownPreviewGeneratorQueue();
        }
        PreviewGeneratorQueue::SetClockForTesting(nullptr);
        PreviewGenerator::SetTimeoutsForTesting(0, 0);
        MThreadPool::globalInstance()->waitForDone();
        gCoreContext->SetBackend(m_wasBackend);
        m_env.reset();
    }

    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
    }

    void MakeQueue(PreviewGenerator::Mode mode, uint attempts, uint block)
    {
        PreviewGeneratorQueue::CreatePreviewGeneratorQueue(mode, attempts, block);
        PreviewGeneratorQueue::AddListener(&m_listener);
    }
    PreviewGeneratorQueue *Queue(void) { return PreviewGeneratorQueue::GetQueue(); }

    // A recording of an hour from 12:00 on the channel, its file in rec/.
    ProgramInfo Recording(uint chanid) const
    {
        ProgramInfo rec;
        rec.SetChanID(chanid);
        rec.SetTitle("Show");
        rec.SetRecordingStartTime(Utc("2013-01-01T12:00:00"));
        rec.SetRecordingEndTime(Utc("2013-01-01T13:00:00"));
        rec.SetPathname(m_env->Write(
            QString("ctl/rec/%1_20130101120000.mpg").arg(chanid),
            QByteArray(8192, 'x')));
        return rec;
    }

    // The events so far with the message, each with its data.
    QList<QStringList> EventsOf(const QString &message)
    {
        QList<QStringList> result;
        for (const EventRecorder::Entry &e : m_listener.Events())
            if (e.first == message)
                result << e.second;
        return result;
    }
    bool WaitForEvent(const QString &message, int count = 1)
    {
        return ProcessUntil([&] { return EventsOf(message).size() >= count; });
    }

    std::unique_ptr<PreviewEnvironment> m_env;
    EventRecorder                       m_listener;
    bool                                m_wasBackend {false};
};
} // namespace

TEST_F(PreviewQueueDB, KeysAndAnswersFromDisk)
{
    ProgramInfo rec = Recording(1001);
    EXPECT_EQ(PreviewGeneratorQueue::MakeKey(rec, QSize(0, 0), -1, true),
              "1001_20130101120000.mpg_0x0_-1s");
    EXPECT_EQ(PreviewGeneratorQueue::MakeKey(rec, QSize(160, 90), 42, false),
              "1001_20130101120000.mpg_160x90_42f");

    // No queue: requests are dropped.
    PreviewGeneratorQueue::GetPreviewImage(rec, "lost");

    MakeQueue(PreviewGenerator::kModeLocal, 3, 60);
    const QString png = rec.GetPathname() + ".png";
    const QString key = "1001_20130101120000.mpg_0x0_-1s";

    // Newer than the recording's start (it is still going on): on disk.
    QFile::copy(m_env->Ctl() + "/image.png", png);
    SetMTime(png, Utc("2013-01-01T12:00:01"));
    PreviewGeneratorQueue::GetPreviewImage(rec, "t1");
    ASSERT_TRUE(WaitForEvent("PREVIEW_SUCCESS"));
    EXPECT_EQ(EventsOf("PREVIEW_SUCCESS")[0],
              QStringList({rec.MakeUniqueKey(), png, "On Disk",
                           "2013-01-01T12:00:01Z", "t1"}));
    EXPECT_TRUE(EventsOf("PREVIEW_QUEUED").isEmpty());
    EXPECT_FALSE(Queue()->IsGeneratingPreview(key));
    EXPECT_FALSE(QFile::exists(m_env->Ctl() + "/args"));

    // A recording pending deletion is answered at once, with the key. The
    // status is no part of the wire form, so only a direct call has it.
    m_listener.Clear();
    ProgramInfo deleting(rec);
    deleting.SetAvailableStatus(asPendingDelete, "test");
    EXPECT_TRUE(Queue()->GeneratePreviewImage(deleting, QSize(0, 0), QString(),
                                              -1, true, "t2").isEmpty());
    ASSERT_TRUE(WaitForEvent("PREVIEW_FAILED"));
    EXPECT_EQ(EventsOf("PREVIEW_FAILED")[0],
              QStringList({rec.MakeUniqueKey(), key, "Pending Delete", "", "t2"}));

    // A path name without a folder: nothing at all, so the first answer
    // is the next request's.
    m_listener.Clear();
    ProgramInfo bare(rec);
    bare.SetPathname("1001_20130101120000.mpg");
    PreviewGeneratorQueue::GetPreviewImage(bare, "t3");
    PreviewGeneratorQueue::GetPreviewImage(rec, "t4");
    ASSERT_TRUE(WaitForEvent("PREVIEW_SUCCESS"));
    QList<EventRecorder::Entry> events = m_listener.Events();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].second.value(4), "t4");

    // Exactly as old as the start: too old, a generator makes a new one.
    m_listener.Clear();
    SetMTime(png, Utc("2013-01-01T12:00:00"));
    PreviewGeneratorQueue::GetPreviewImage(rec, "t5");
    ASSERT_TRUE(WaitForEvent("PREVIEW_QUEUED"));
    EXPECT_EQ(EventsOf("PREVIEW_QUEUED")[0],
              QStringList({rec.MakeUniqueKey(), "", "Queue depth 0, our tokens 1",
                           "", "t5"}));
    ASSERT_TRUE(WaitForEvent("PREVIEW_SUCCESS"));
    QStringList done = EventsOf("PREVIEW_SUCCESS")[0];
    ASSERT_EQ(done.size(), 5);
    EXPECT_EQ(done.mid(0, 2), QStringList({rec.MakeUniqueKey(), png}));
    EXPECT_TRUE(done[2].startsWith("Generated on "));
    EXPECT_EQ(done[3], QFileInfo(png).lastModified().toUTC().toString(Qt::ISODate));
    EXPECT_EQ(done[4], "t5");
    EXPECT_EQ(m_env->CtlLines("args").mid(0, 2), QStringList({"--size", "0x0"}));

    // After the end, the file's own time is what the image must beat; a
    // special request always makes a new image.
    SetNow(Utc("2013-01-02T00:00:00"));
    m_listener.Clear();
    PreviewGeneratorQueue::GetPreviewImage(rec, QSize(160, 90), QString(), 42,
                                           true, "t6");
    ASSERT_TRUE(WaitForEvent("PREVIEW_SUCCESS"));
    EXPECT_EQ(m_env->CtlLines("args").mid(0, 4),
              QStringList({"--size", "160x90", "--seconds", "42"}));
}

TEST_F(PreviewQueueDB, BackOffDoublesAfterEachFailureAndSuccessResetsIt)
{
    MakeQueue(PreviewGenerator::kModeLocal, 10, 60);
    ProgramInfo rec = Recording(1002);
    const QString key = "1002_20130101120000.mpg_0x0_-1s";
    m_env->SetCtl("mode", "exit3");

    QDateTime now = Utc("2013-01-01T12:30:00");
    int failures = 0;
    for (int block : {60, 120, 240})
    {
        SCOPED_TRACE(block);
        SetNow(now);
        PreviewGeneratorQueue::GetPreviewImage(rec, "tok");
        ASSERT_TRUE(WaitForEvent("PREVIEW_FAILED", ++failures));
        EXPECT_EQ(EventsOf("PREVIEW_FAILED").last().value(4), "tok");
        SetNow(now.addSecs(block - 1));
        EXPECT_TRUE(Queue()->IsGeneratingPreview(key));
        now = now.addSecs(block);
        SetNow(now);
        EXPECT_FALSE(Queue()->IsGeneratingPreview(key));
    }

    // A request while blocked: no generator, its token waits for the next
    // finished one.
    m_listener.Clear();
    SetNow(now);
    PreviewGeneratorQueue::GetPreviewImage(rec, "first");
    ASSERT_TRUE(WaitForEvent("PREVIEW_FAILED"));
    PreviewGeneratorQueue::GetPreviewImage(rec, "blocked");
    ASSERT_TRUE(WaitForEvent("PREVIEW_QUEUED", 2));
    EXPECT_EQ(EventsOf("PREVIEW_QUEUED").last().value(2),
              "Queue depth 0, our tokens 1");

    // A success ends the series and answers the waiting token.
    m_env->SetCtl("mode", "write");
    now = now.addSecs(480);
    SetNow(now);
    PreviewGeneratorQueue::GetPreviewImage(rec, "ok");
    ASSERT_TRUE(WaitForEvent("PREVIEW_SUCCESS"));
    QStringList success = EventsOf("PREVIEW_SUCCESS")[0];
    EXPECT_EQ(QSet<QString>({success.value(4), success.value(5)}),
              QSet<QString>({"ok", "blocked"}));
    EXPECT_FALSE(Queue()->IsGeneratingPreview(key));

    m_env->SetCtl("mode", "exit3");
    m_listener.Clear();
    QFile::remove(rec.GetPathname() + ".png");
    PreviewGeneratorQueue::GetPreviewImage(rec, "again");
    ASSERT_TRUE(WaitForEvent("PREVIEW_FAILED"));
    SetNow(now.addSecs(59));
    EXPECT_TRUE(Queue()->IsGeneratingPreview(key));
    SetNow(now.addSecs(60));
    EXPECT_FALSE(Queue()->IsGeneratingPreview(key));
}

TEST_F(PreviewQueueDB, AttemptsAreLimited)
{
    MakeQueue(PreviewGenerator::kModeLocal, 3, 0);
    ProgramInfo rec = Recording(1003);
    const QString key = "1003_20130101120000.mpg_0x0_-1s";
    m_env->SetCtl("mode", "exit3");
    for (int i = 1; i <= 3; ++i)
    {
        PreviewGeneratorQueue::GetPreviewImage(rec, QString("tok%1").arg(i));
        ASSERT_TRUE(WaitForEvent("PREVIEW_FAILED", i));
        // Without a minimum block time a failure never blocks.
        EXPECT_FALSE(Queue()->IsGeneratingPreview(key));
    }

    DebugLogCapture log;
    PreviewGeneratorQueue::GetPreviewImage(rec, "tok4");
    ASSERT_TRUE(WaitForEvent("PREVIEW_QUEUED", 4));
    EXPECT_TRUE(log.Collect().contains(
        ("PreviewQueue: Attempted to generate preview for '" + key +
         "' 3 times; >= max(3)").toUtf8()));
    EXPECT_EQ(EventsOf("PREVIEW_QUEUED").last().value(4), "tok4");
    EXPECT_EQ(EventsOf("PREVIEW_FAILED").size(), 3);

    // Cleared attempts (a moved bookmark) allow a new generator.
    Queue()->ClearPreviewGeneratorAttempts(key);
    EXPECT_FALSE(Queue()->IsGeneratingPreview(key));
    PreviewGeneratorQueue::GetPreviewImage(rec, "tok5");
    ASSERT_TRUE(WaitForEvent("PREVIEW_FAILED", 4));
    EXPECT_EQ(EventsOf("PREVIEW_FAILED").last().value(4), "tok5");
}

TEST_F(PreviewQueueDB, LocalModeRunsTwiceTheIdealThreadCount)
{
    MakeQueue(PreviewGenerator::kModeLocal, 3, 60);
    const int ideal = QThread::idealThreadCount();
    EXPECT_EQ(Queue()->GetMaxRunning(), uint(ideal >= 1 ? 2 * ideal : 2));
    PreviewGeneratorQueue::TeardownPreviewGeneratorQueue();
    MakeQueue(PreviewGenerator::kModeRemote, 3, 60);
    EXPECT_EQ(Queue()->GetMaxRunning(), 2u);
}

// Remote generators on the two threads of a remote queue: each report
// frees its slot, whoever asked; the key queued last starts next; a
// request for a running key is answered by its generator.
class PreviewQueueRemoteDB : public PreviewQueueDB
{
  protected:
    void SetUp(void) override
    {
        PreviewQueueDB::SetUp();
        QFile::remove(m_env->Program());
        m_link = std::make_unique<MasterLink>();
        m_link->Fake().SetHandler([](const QStringList &) {
            return QStringList("OK");
        });
    }
    void TearDown(void) override
    {
        if (PreviewGeneratorQueue::GetQueue())
        {
            PreviewGeneratorQueue::RemoveListener(&m_listener);
            PreviewGeneratorQueue::TeardownPreviewGeneratorQueue();
        }
        m_link.reset();
        PreviewQueueDB::TearDown();
    }

    QList<QStringList> PixmapRequests(void) const
    {
        QList<QStringList> result;
        for (const QStringList &r : m_link->Commands())
            if (r.value(0) == "QUERY_GENPIXMAP2")
                result << r;
        return result;
    }
    bool WaitForRequests(int count)
    {
        return ProcessUntil([&] { return PixmapRequests().size() >= count; });
    }
    // The chanid of a request's program.
    static uint ChanOf(const QStringList &request)
    {
        QStringList::const_iterator it = request.cbegin() + 2;
        ProgramInfo p(it, request.cend());
        return p.GetChanID();
    }
    void Answer(const QStringList &request)
    {
        const QByteArray png = PngBytes(MakeFrame(8, 8));
        ASSERT_TRUE(m_link->Fake().SendToEventSockets(FakeBackend::Frame(
            {"BACKEND_MESSAGE", "GENERATED_PIXMAP", "OK", "key", "",
             "2013-01-01T12:40:00Z", QString::number(png.size()),
             QString::number(qChecksum(png.constData(), uint(png.size()))),
             QString::fromLatin1(png.toBase64()), request.value(1)})));
    }

    std::unique_ptr<MasterLink> m_link;
};

TEST_F(PreviewQueueRemoteDB, SlotsTokensAndOrder)
{
    MakeQueue(PreviewGenerator::kModeRemote, 3, 60);
    ProgramInfo a = Recording(2001), b = Recording(2002), c = Recording(2003),
                d = Recording(2004);
    for (ProgramInfo *p : {&a, &b, &c, &d})
        QFile::remove(p->GetPathname() + ".png");

    // Two recordings asked for with empty tokens, as the recorder does.
    PreviewGeneratorQueue::GetPreviewImage(a, QString());
    PreviewGeneratorQueue::GetPreviewImage(b, QString());
    ASSERT_TRUE(WaitForRequests(2));
    PreviewGeneratorQueue::GetPreviewImage(c, "tc");
    PreviewGeneratorQueue::GetPreviewImage(d, "td");
    ASSERT_TRUE(WaitForEvent("PREVIEW_QUEUED", 4));
    EXPECT_EQ(EventsOf("PREVIEW_QUEUED").last().value(2),
              "Queue depth 2, our tokens 1");
    EXPECT_EQ(Queue()->GetRunning(), 2u);

    // Every generator asks under a token of its own.
    QList<QStringList> requests = PixmapRequests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_NE(requests[0].value(1), requests[1].value(1));
    EXPECT_FALSE(requests[0].value(1).isEmpty());

    // A late request for a running key joins it.
    DebugLogCapture log;
    verboseMask |= VB_PLAYBACK;
    PreviewGeneratorQueue::GetPreviewImage(a, "late");
    ASSERT_TRUE(WaitForEvent("PREVIEW_QUEUED", 5));
    QByteArray text = log.Collect();
    verboseMask &= ~VB_PLAYBACK;
    EXPECT_TRUE(text.contains("PreviewQueue: Not requesting preview for Show,"
                              "as it is already being generated"))
        << text.constData();
    EXPECT_EQ(EventsOf("PREVIEW_QUEUED").last().value(2),
              "Queue depth 2, our tokens 1");

    // a's image: its report frees a slot and the key queued last starts.
    const QStringList forA = ChanOf(requests[0]) == 2001 ? requests[0] : requests[1];
    const QStringList forB = ChanOf(requests[0]) == 2001 ? requests[1] : requests[0];
    Answer(forA);
    ASSERT_TRUE(WaitForEvent("PREVIEW_SUCCESS"));
    QStringList success = EventsOf("PREVIEW_SUCCESS")[0];
    EXPECT_EQ(success.value(0), a.MakeUniqueKey());
    EXPECT_EQ(success.value(4), "late");
    EXPECT_EQ(success.size(), 5);
    ASSERT_TRUE(WaitForRequests(3));
    EXPECT_EQ(ChanOf(PixmapRequests()[2]), 2004u);

    // b's report answers nobody but frees its slot for c.
    Answer(forB);
    ASSERT_TRUE(WaitForRequests(4));
    EXPECT_EQ(ChanOf(PixmapRequests()[3]), 2003u);
    Answer(PixmapRequests()[2]);
    Answer(PixmapRequests()[3]);
    ASSERT_TRUE(WaitForEvent("PREVIEW_SUCCESS", 3));
    QStringList tokens;
    for (const QStringList &e : EventsOf("PREVIEW_SUCCESS"))
        tokens << e.mid(4);
    tokens.sort();
    EXPECT_EQ(tokens, QStringList({"late", "tc", "td"}));
    EXPECT_TRUE(ProcessUntil([&] { return Queue()->GetRunning() == 0; }));
}

// A generator disposed of while it waits for the backend never reports.
TEST_F(PreviewQueueRemoteDB, DisposedGeneratorNeverReports)
{
    PreviewGenerator::SetTimeoutsForTesting(0, 30000);
    ProgramInfo rec = Recording(3001);
    EventRecorder listener;
    QPointer<PreviewGenerator> pg =
        new PreviewGenerator(&rec, "tok", PreviewGenerator::kModeRemote);
    pg->AttachSignals(&listener);
    pg->start();
    ASSERT_TRUE(WaitForRequests(1));
    pg->deleteLater();
    ASSERT_TRUE(ProcessUntil([&] { return pg.isNull(); }));
    Answer(PixmapRequests()[0]);
    QThread::msleep(50);
    EXPECT_TRUE(listener.Events().isEmpty());
}
