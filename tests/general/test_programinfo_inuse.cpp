// In-use marks of recordings: marking, refreshing, releasing, and what the
// readers make of fresh and stale marks.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "schemadb.h"
#include "tempdir.h"
#include "threads/mthreadpool.h"
#include "database/msqlquery.h"
#include "dates/zorvdate.h"
#include "programinfo.h"

namespace
{
const QDateTime kStart = QDateTime::fromString("2013-04-20T18:30:00Z", Qt::ISODate);
const QString kKey = "1051_2013-04-20T18:30:00Z";
const QString kNotice = "MASTER_UPDATE_PROG_INFO 1051 2013-04-20T18:30:00Z";

// Lets a test put the last mark where it wants it.
class MarkedRecord : public ProgramInfo
{
  public:
    void SetMarkTime(const QDateTime &dt) { m_inUseMarkTime = dt; }
};

class InUseDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        ASSERT_TRUE(m_tmp.IsValid());
        for (const char *table : {"inuseprograms", "jobqueue", "recorded",
                                  "storagegroup"})
            Exec(QString("DELETE FROM %1").arg(table));
        m_host = gCoreContext->GetHostName();
        m_path = m_tmp.WriteFile("1051_20130420183000.ts", "data");

        m_rec.SetChanID(1051);
        m_rec.SetRecordingStartTime(kStart);
        m_rec.SetHostname("rechost");
        m_rec.SetPathname(m_path);

        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        gCoreContext->addListener(&m_listener);
    }
    void TearDown(void) override
    {
        MThreadPool::globalInstance()->waitForDone();
        gCoreContext->removeListener(&m_listener);
        gCoreContext->SetBackend(m_wasBackend);
    }

    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": "
                                       << q.lastError().text().toStdString();
    }
    // Rows as "host/use/rechost/recdir", in insertion order.
    static QStringList Rows(void)
    {
        QStringList rows;
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec("SELECT hostname, recusage, rechost, recdir "
                           "FROM inuseprograms"));
        while (q.next())
        {
            rows << QString("%1/%2/%3/%4").arg(q.value(0).toString(),
                                               q.value(1).toString(),
                                               q.value(2).toString(),
                                               q.value(3).toString());
        }
        return rows;
    }
    static QDateTime LastUpdate(const QString &usage)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("SELECT lastupdatetime FROM inuseprograms WHERE recusage = :U");
        q.bindValue(":U", usage);
        if (!q.exec() || !q.next())
            return QDateTime();
        return ZorvDate::as_utc(q.value(0).toDateTime());
    }
    // A mark of another holder, written secsAgo seconds ago.
    static void AddMark(const QString &usage, int secsAgo,
                        const QString &host = "otherhost")
    {
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO inuseprograms (chanid, starttime, recusage, "
                  "hostname, lastupdatetime, rechost, recdir) VALUES "
                  "(1051, :START, :USE, :HOST, :TIME, 'rechost', '')");
        q.bindValue(":START", kStart);
        q.bindValue(":USE", usage);
        q.bindValue(":HOST", host);
        q.bindValue(":TIME", ZorvDate::current(true).addSecs(-secsAgo));
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    QStringList Notices(void)
    {
        MThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QStringList result = m_listener.Messages();
        m_listener.Clear();
        return result;
    }
    static uint32_t InUseFlags(const ProgramInfo &p)
    {
        return p.GetProgramFlags() &
               (kFlagInUseRecording | kFlagInUsePlaying | kFlagInUseOther);
    }

    TempDir       m_tmp;
    QString       m_host;
    QString       m_path;
    MarkedRecord  m_rec;
    EventRecorder m_listener;
    bool          m_wasBackend {false};
};
} // namespace

TEST_F(InUseDB, MarkWithoutPurposeThenRefresh)
{
    QString purpose = QString("Unknown [%1]").arg(QCoreApplication::applicationPid());
    {
        DebugLogCapture log;
        m_rec.MarkAsInUse(true);
        EXPECT_TRUE(log.Collect().contains(
            "MarkAsInUse(true, ''->'" + purpose.toUtf8() +
            "') -- use was not explicitly set"));
    }
    EXPECT_EQ(m_rec.GetInUsePurpose(), purpose);
    EXPECT_EQ(Rows(), QStringList(m_host + "/" + purpose + "/rechost/" +
                                  m_tmp.Path()));
    EXPECT_EQ(InUseFlags(m_rec), uint32_t(kFlagInUseOther));
    EXPECT_EQ(Notices(), QStringList(kNotice));
    EXPECT_EQ(m_rec.GetInUseMarkTime(), LastUpdate(purpose));

    // The same purpose again only moves the row's time.
    Exec("UPDATE inuseprograms SET lastupdatetime = '2000-01-01 00:00:00'");
    m_rec.MarkAsInUse(true);
    EXPECT_EQ(Rows().size(), 1);
    EXPECT_GE(LastUpdate(purpose).secsTo(ZorvDate::current()), 0);
    EXPECT_LT(LastUpdate(purpose).secsTo(ZorvDate::current()), 3600);
    EXPECT_TRUE(Notices().isEmpty());
}

TEST_F(InUseDB, ChangeOfPurposeLeavesTheOldRowAndSumsFlags)
{
    m_rec.MarkAsInUse(true, kPlayerInUseID);
    EXPECT_EQ(InUseFlags(m_rec), uint32_t(kFlagInUsePlaying));
    EXPECT_EQ(Notices(), QStringList(kNotice));
    m_rec.MarkAsInUse(true, kTranscoderInUseID);
    EXPECT_EQ(Rows(), QStringList({m_host + "/player/rechost/" + m_tmp.Path(),
                                   m_host + "/transcoder/rechost/" + m_tmp.Path()}));
    EXPECT_EQ(InUseFlags(m_rec), uint32_t(kFlagInUsePlaying | kFlagInUseOther));
    EXPECT_TRUE(m_rec.IsInUsePlaying());
    EXPECT_EQ(Notices(), QStringList(kNotice));

    // A recorder elsewhere shows in the flags of the next change.
    AddMark(kRecorderInUseID, 10);
    m_rec.MarkAsInUse(true, kPlayerInUseID);
    EXPECT_EQ(InUseFlags(m_rec), uint32_t(kFlagInUsePlaying | kFlagInUseOther |
                                          kFlagInUseRecording));
}

TEST_F(InUseDB, ReleasesAndTheirWarnings)
{
    struct Case { const char *held; const char *released; const char *warning; };
    const Case cases[] = {
        {"player", "flagger",
         "MarkAsInUse(false, 'player'->'flagger') -- use has changed since "
         "first setting as in use."},
        {"player", "",
         "MarkAsInUse(false, 'player'->'') -- use has changed since first "
         "setting as in use."},
        {"player", "player", nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.released);
        m_rec.MarkAsInUse(true, c.held);
        AddMark(c.held, 10);    // another host's mark of the same use stays
        Notices();
        DebugLogCapture log;
        m_rec.MarkAsInUse(false, c.released);
        QByteArray text = log.Collect();
        if (c.warning)
            EXPECT_TRUE(text.contains(c.warning)) << text.constData();
        else
            EXPECT_FALSE(text.contains("MarkAsInUse(false")) << text.constData();
        EXPECT_EQ(Rows(), QStringList(QString("otherhost/%1/rechost/").arg(c.held)));
        EXPECT_TRUE(m_rec.GetInUsePurpose().isEmpty());
        EXPECT_GE(m_rec.GetInUseMarkTime().secsTo(ZorvDate::current()), 14399);
        EXPECT_EQ(Notices(), QStringList(kNotice));
        Exec("DELETE FROM inuseprograms");
    }

    // Nothing held and nothing named: only the warning.
    DebugLogCapture log;
    m_rec.MarkAsInUse(false);
    EXPECT_TRUE(log.Collect().contains(
        "MarkAsInUse requires a key to delete in use mark"));
    EXPECT_TRUE(Notices().isEmpty());
    // And a forced refresh has no purpose to refresh.
    m_rec.UpdateInUseMark(true);
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(InUseDB, VideosAreNeverMarked)
{
    ProgramInfo video;
    video.SetPathname("/media/film.mkv");
    ASSERT_TRUE(video.IsVideo());
    AddMark(kPlayerInUseID, 10);
    video.MarkAsInUse(true, kPlayerInUseID);
    EXPECT_EQ(Rows().size(), 1);
    QStringList who {"keep"};
    EXPECT_FALSE(video.QueryIsInUse(who));
    EXPECT_EQ(who, QStringList("keep"));
    EXPECT_FALSE(video.QueryIsDeleteCandidate(true));
    EXPECT_TRUE(Notices().isEmpty());
}

TEST_F(InUseDB, BareBasenameIsReplacedByThePlaybackURL)
{
    MSqlQuery q(MSqlQuery::InitCon());
    q.prepare("INSERT INTO storagegroup (groupname, hostname, dirname) "
              "VALUES ('Default', :H, :D)");
    q.bindValue(":H", m_host);
    q.bindValue(":D", m_tmp.Path());
    ASSERT_TRUE(q.exec());

    m_rec.SetPathname("1051_20130420183000.ts");
    m_rec.MarkAsInUse(true, kPlayerInUseID);
    EXPECT_EQ(m_rec.GetPathname(), m_path);
    EXPECT_TRUE(m_rec.IsRecording());

    // A full path or URL stays as it is.
    MarkedRecord remote;
    remote.SetChanID(1051);
    remote.SetRecordingStartTime(kStart);
    remote.SetPathname("zorv://192.0.2.1:6543/1051_20130420183000.ts");
    remote.MarkAsInUse(true, kFlaggerInUseID);
    EXPECT_EQ(remote.GetPathname(), "zorv://192.0.2.1:6543/1051_20130420183000.ts");
}

TEST_F(InUseDB, RefreshOnlyAfterFifteenMinutes)
{
    m_rec.MarkAsInUse(true, kPlayerInUseID);
    Exec("UPDATE inuseprograms SET lastupdatetime = '2000-01-01 00:00:00'");
    const QDateTime old = LastUpdate("player");

    // Half a second short of 900 s leaves room for a slow machine without
    // reaching 901.
    m_rec.SetMarkTime(ZorvDate::current().addMSecs(-899500));
    m_rec.UpdateInUseMark();
    EXPECT_EQ(LastUpdate("player"), old);

    m_rec.SetMarkTime(ZorvDate::current().addSecs(-901));
    m_rec.UpdateInUseMark();
    EXPECT_NE(LastUpdate("player"), old);

    // A row gone meanwhile comes back on a forced refresh.
    Exec("DELETE FROM inuseprograms");
    m_rec.UpdateInUseMark(true);
    EXPECT_EQ(Rows().size(), 1);
}

TEST_F(InUseDB, FreshAndStaleMarks)
{
    const int kLimit = 3660;
    AddMark(kPlayerInUseID, kLimit + 2);             // stale
    AddMark(kCCExtractorInUseID, kLimit - 2);        // fresh
    AddMark(kImportRecorderInUseID, 10, "thirdhost");

    QStringList who;
    EXPECT_TRUE(m_rec.QueryIsInUse(who));
    EXPECT_EQ(who, QStringList({"ccextractor", "otherhost", "otherhost (Unknown)",
                                "import_recorder", "thirdhost",
                                "thirdhost (Recording)"}));
    QString text;
    EXPECT_TRUE(m_rec.QueryIsInUse(text));
    EXPECT_EQ(text, "otherhost (Unknown)\nthirdhost (Recording)\n");

    QMap<QString, uint32_t> map = ProgramInfo::QueryInUseMap();
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.value(kKey), uint32_t(kFlagInUseOther));

    // The flag refresh reads the same fresh rows.
    m_rec.MarkAsInUse(true, kRecorderInUseID);
    EXPECT_EQ(InUseFlags(m_rec), uint32_t(kFlagInUseRecording | kFlagInUseOther));

    Exec("DELETE FROM inuseprograms");
    AddMark(kPlayerInUseID, kLimit + 2);
    EXPECT_FALSE(m_rec.QueryIsInUse(who));
    EXPECT_TRUE(who.isEmpty());
    EXPECT_TRUE(ProgramInfo::QueryInUseMap().isEmpty());
}

TEST_F(InUseDB, DeleteCandidates)
{
    struct Case
    {
        const char *group;
        QStringList marks;
        bool        onePlayer;
        bool        candidate;
    };
    const Case cases[] = {
        {"Default", {"player"}, false, true},
        {"Deleted", {}, false, true},
        {"Deleted", {"player"}, false, false},
        {"Deleted", {"player"}, true, true},
        {"Deleted", {"player", "pipplayer"}, true, false},
        {"Deleted", {"player", "pipplayer"}, false, false},
        {"LiveTV", {"recorder", "flagger"}, false, false},
        {"LiveTV", {"recorder", "flagger"}, true, false},
        {"LiveTV", {"recorder", "flagger", "jobqueue"}, false, true},
        {"LiveTV", {"transcoder", "jobqueue"}, false, true},
        {"Deleted", {"filetransfer"}, false, false},
        {"Deleted", {"filetransfer"}, true, true},
        {"deleted", {"player"}, false, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.group << " "
                     << c.marks.join(",").toStdString() << " " << c.onePlayer);
        Exec("DELETE FROM inuseprograms");
        int host = 0;
        for (const QString &mark : c.marks)
            AddMark(mark, 10, QString("host%1").arg(++host));
        m_rec.SetRecordingGroup(c.group);
        EXPECT_EQ(m_rec.QueryIsDeleteCandidate(c.onePlayer), c.candidate);
    }
}

TEST_F(InUseDB, RunningJobs)
{
    struct Case { int status; bool running; };
    const Case cases[] = {
        {0, false}, {1, false}, {0x101, false}, {0x110, false},
        {2, true}, {4, true},
    };
    int minute = 0;
    for (const Case &c : cases)
    {
        Exec(QString("INSERT INTO jobqueue (chanid, starttime, type, status, "
                     "args) VALUES (1051, '2013-04-20 18:%1:00', 1, %2, '')")
                 .arg(minute++, 2, 10, QChar('0')).arg(c.status));
    }
    Exec("INSERT INTO jobqueue (chanid, starttime, type, status, args) "
         "VALUES (1051, '2013-04-20 19:00:00', 2, 4, '')");

    QMap<QString, bool> running = ProgramInfo::QueryJobsRunning(1);
    QStringList keys;
    for (auto it = running.cbegin(); it != running.cend(); ++it)
    {
        EXPECT_TRUE(it.value());
        keys << it.key();
    }
    EXPECT_EQ(keys, QStringList({"1051_2013-04-20T18:04:00Z",
                                 "1051_2013-04-20T18:05:00Z"}));
}
