// Questions to the master backend about recordings, against a fake master:
// the exact requests, how replies of every shape are read, and the preview
// cache.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "loopback.h"
#include "masterlink.h"
#include "schemadb.h"
#include "tempdir.h"
#include "database/msqlquery.h"
#include "dates/zorvdate.h"
#include "storage/storagegroup.h"
#include "programinfo.h"
#include "remoteutil.h"

namespace
{
const QDateTime kStart = QDateTime::fromString("2013-04-20T18:30:00Z", Qt::ISODate);
const QString kBase = "1051_20130420183000.ts";

ProgramInfo Program(RecStatusTypes status = rsRecorded,
                    const QString &group = "Default", uint chanid = 1051)
{
    ProgramInfo p;
    p.SetTitle("Title");
    p.SetChanID(chanid);
    p.SetRecordingStartTime(kStart);
    p.SetScheduledStartTime(kStart);
    p.SetRecordingStatus(status);
    p.SetRecordingGroup(group);
    p.SetPathname(kBase);
    return p;
}

QStringList Wire(const ProgramInfo &p)
{
    QStringList list;
    p.ToStringList(list);
    return list;
}

// A recording-list reply announcing count programs and carrying items.
QStringList ListReply(const QString &count, int programs, int extra = 0)
{
    QStringList reply(count);
    for (int i = 0; i < programs; ++i)
        reply << Wire(Program(rsRecorded, "Default", 1000 + i));
    for (int i = 0; i < extra; ++i)
        reply << "x";
    return reply;
}

void DeleteAll(std::vector<ProgramInfo *> *list)
{
    if (!list)
        return;
    for (ProgramInfo *p : *list)
        delete p;
    delete list;
}

class RemoteDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        m_link = new MasterLink();
        ASSERT_TRUE(m_link->Fake().IsListening());
        m_host = gCoreContext->GetHostName();
    }
    void TearDown(void) override
    {
        SetPreviewWriteFunctionForTesting(nullptr);
        delete m_link;
        m_link = nullptr;
    }

    FakeBackend &Fake(void) { return m_link->Fake(); }
    QList<QStringList> Commands(void) const { return m_link->Commands(); }
    QStringList LastCommand(void) const
    {
        QList<QStringList> commands = Commands();
        return commands.isEmpty() ? QStringList() : commands.last();
    }

    MasterLink *m_link {nullptr};
    QString     m_host;
};
} // namespace

TEST_F(RemoteDB, RequestTexts)
{
    Fake().SetHandler([](const QStringList &) { return QStringList("0"); });
    const ProgramInfo p = Program();
    const QStringList wire = Wire(p);
    TempDir tmp;
    const QString cache = tmp.FilePath("none.png");

    struct Case { const char *name; std::function<void()> call; QStringList request; };
    const Case cases[] = {
        {"descending", [] { DeleteAll(RemoteGetRecordedList(-5)); },
         {"QUERY_RECORDINGS Descending"}},
        {"unsorted", [] { DeleteAll(RemoteGetRecordedList(0)); },
         {"QUERY_RECORDINGS Unsorted"}},
        {"ascending", [] { DeleteAll(RemoteGetRecordedList(1)); },
         {"QUERY_RECORDINGS Ascending"}},
        {"recording", [] { DeleteAll(RemoteGetCurrentlyRecordingList()); },
         {"QUERY_RECORDINGS Recording"}},
        {"delete", [] { RemoteDeleteRecording(1051, kStart, true, false); },
         {"DELETE_RECORDING 1051 2013-04-20T18:30:00Z FORCE NO_FORGET"}},
        {"delete local time",
         [] { RemoteDeleteRecording(1051, kStart.toOffsetFromUtc(3600), false, true); },
         {"DELETE_RECORDING 1051 2013-04-20T18:30:00Z NO_FORCE FORGET"}},
        {"undelete", [] { RemoteUndeleteRecording(1051, kStart); },
         {"UNDELETE_RECORDING", "1051", "2013-04-20T18:30:00Z"}},
        {"conflicts", [&] { DeleteAll(RemoteGetConflictList(&p)); },
         QStringList("QUERY_GETCONFLICTING") + wire},
        {"preview", [&] { RemoteGetPreviewIfModified(p, cache); },
         QStringList({"QUERY_PIXMAP_GET_IF_MODIFIED", "-1", "204800"}) + wire},
        {"preview time", [&] { RemoteGetPreviewLastModified(&p); },
         QStringList("QUERY_PIXMAP_LASTMODIFIED") + wire},
        {"free recorders", [] { RemoteGetFreeRecorderCount(); },
         {"GET_FREE_RECORDER_COUNT"}},
        {"check file", [&] { RemoteCheckFile(&p, false); },
         QStringList({"QUERY_CHECKFILE", "0"}) + wire},
        {"check recording", [&] { RemoteCheckForRecording(&p); },
         QStringList("CHECK_RECORDING") + wire},
        {"fill", [&] { ProgramInfo q(p); RemoteFillProgramInfo(q, "playhost"); },
         QStringList({"FILL_PROGRAM_INFO", "playhost"}) + wire},
        {"scheduled", [] { std::vector<ProgramInfo *> l;
                           RemoteGetAllScheduledRecordings(l); },
         {"QUERY_GETALLSCHEDULED"}},
        {"expiring", [] { std::vector<ProgramInfo *> l;
                          RemoteGetAllExpiringRecordings(l); },
         {"QUERY_GETEXPIRING"}},
        {"load", [] { float l[3]; RemoteGetLoad(l); }, {"QUERY_LOAD"}},
        {"uptime", [] { int32_t u = 0; RemoteGetUptime(u); }, {"QUERY_UPTIME"}},
        {"memory", [] { int a, b, c, d; RemoteGetMemStats(a, b, c, d); },
         {"QUERY_MEMSTATS"}},
        {"recordings", [] { RemoteRecordings(); }, {"QUERY_ISRECORDING"}},
        {"backends", [] { QStringList l; RemoteGetActiveBackends(&l); },
         {"QUERY_ACTIVE_BACKENDS"}},
        {"file list", [] { QStringList l;
                           RemoteGetFileList("somehost", "/dir", &l, "", true); },
         {"QUERY_SG_GETFILELIST", "somehost", "Videos", "/dir", "1"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        int before = Commands().size();
        c.call();
        EXPECT_EQ(Commands().size(), before + 1);
        EXPECT_EQ(LastCommand(), c.request);
    }
}

TEST_F(RemoteDB, RecordingListsOfEveryShape)
{
    struct Case { const char *name; QStringList reply; int read; bool logged; };
    const Case cases[] = {
        {"94 items for 2", ListReply("2", 1, 46), 0, true},
        {"96 items for 2", ListReply("2", 2, 1), 2, false},
        {"none", {"0"}, 0, false},
        {"negative", ListReply("-3", 1), 0, false},
        {"not a number", ListReply("two", 2), 0, false},
        {"huge count", ListReply("2147483647", 1), 0, true},
        {"error", {"ERROR", "busy"}, 0, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Fake().QueueReply(c.reply);
        DebugLogCapture log;
        std::vector<ProgramInfo *> *list = RemoteGetRecordedList(0);
        EXPECT_EQ(log.Collect().contains(
                      "RemoteGetRecordingList() list size appears to be incorrect."),
                  c.logged);
        if (c.read)
        {
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(int(list->size()), c.read);
            EXPECT_EQ((*list)[0]->GetChanID(), 1000u);
            EXPECT_EQ((*list)[1]->GetChanID(), 1001u);
        }
        else
        {
            EXPECT_EQ(list, nullptr);
        }
        DeleteAll(list);
    }

    // A backend event on the command connection is never taken for the
    // reply: the request goes again on a new connection. What the list
    // held before stays in front.
    Fake().QueueRaw(FakeBackend::Frame({"BACKEND_MESSAGE", "SOMETHING_ELSE", "x"}));
    Fake().QueueReply(ListReply("1", 1));
    std::vector<ProgramInfo *> list {new ProgramInfo(Program())};
    QStringList request("QUERY_GETEXPIRING");
    int asked = Commands().size();
    EXPECT_EQ(RemoteGetRecordingList(list, request), 1u);
    EXPECT_EQ(Commands().mid(asked), QList<QStringList>({{"QUERY_GETEXPIRING"},
                                                         {"QUERY_GETEXPIRING"}}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetChanID(), 1051u);
    EXPECT_EQ(list[1]->GetChanID(), 1000u);
    for (ProgramInfo *p : list)
        delete p;

    // The conflict list is never null.
    Fake().QueueReply({"ERROR", "no"});
    const ProgramInfo p = Program();
    std::vector<ProgramInfo *> *conflicts = RemoteGetConflictList(&p);
    ASSERT_NE(conflicts, nullptr);
    EXPECT_TRUE(conflicts->empty());
    DeleteAll(conflicts);
}

TEST_F(RemoteDB, CurrentlyRecordingKeepsRecordingAndLiveTV)
{
    QStringList reply("4");
    reply << Wire(Program(rsRecording, "Default", 1));
    reply << Wire(Program(rsRecorded, "LiveTV", 2));
    reply << Wire(Program(rsRecorded, "livetv", 3));
    reply << Wire(Program(rsWillRecord, "LiveTV", 4));
    Fake().QueueReply(reply);
    std::vector<ProgramInfo *> *list = RemoteGetCurrentlyRecordingList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->GetChanID(), 1u);
    EXPECT_EQ((*list)[1]->GetChanID(), 2u);
    DeleteAll(list);

    Fake().QueueReply({"ERROR"});
    list = RemoteGetCurrentlyRecordingList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
    DeleteAll(list);
}

TEST_F(RemoteDB, RecorderMaskAndCounts)
{
    int announced = 2;
    QList<int> yes {1, 3};
    Fake().SetHandler([&](const QStringList &request) {
        if (request.value(0) == "QUERY_ISRECORDING")
            return QStringList({QString::number(announced), "2"});
        int n = request.value(0).section(' ', 1).toInt();
        return QStringList(yes.contains(n) ? "1" : "0");
    });
    EXPECT_EQ(RemoteGetRecordingMask(), 5u);
    EXPECT_EQ(Commands().size(), 4);
    EXPECT_EQ(Commands()[3], QStringList({"QUERY_RECORDER 3", "IS_RECORDING"}));

    // More claimed than found: never past recorder 32.
    announced = 40;
    yes = {32};
    EXPECT_EQ(RemoteGetRecordingMask(), 0x80000000u);
    EXPECT_EQ(Commands().size(), 4 + 1 + 32);
    EXPECT_EQ(Commands().last(), QStringList({"QUERY_RECORDER 32", "IS_RECORDING"}));

    Fake().SetHandler(nullptr);
    Fake().QueueReply({"UNKNOWN_COMMAND"});
    {
        DebugLogCapture log;
        EXPECT_EQ(RemoteGetFreeRecorderCount(), 0);
        EXPECT_TRUE(log.Collect().contains(
            "Unknown command GET_FREE_RECORDER_COUNT, upgrade your backend "
            "version."));
    }
    Fake().QueueReply({"3"});
    EXPECT_EQ(RemoteGetFreeRecorderCount(), 3);

    Fake().QueueReply({"2", "3"});
    EXPECT_EQ(RemoteRecordings(), QStringList({"2", "3"}));
    Fake().QueueReply({"ERROR"});
    EXPECT_EQ(RemoteRecordings(), QStringList({"0", "0"}));
}

TEST_F(RemoteDB, SmallRepliesAndTheirNeutralResults)
{
    struct UptimeCase { QStringList reply; bool ok; int32_t value; };
    const UptimeCase uptimes[] = {
        {{"12345"}, true, 12345}, {{"abc"}, false, -7}, {{"", "1"}, false, -7},
        {{"ERROR"}, false, -7},
    };
    for (const UptimeCase &c : uptimes)
    {
        SCOPED_TRACE(c.reply.join(",").toStdString());
        Fake().QueueReply(c.reply);
        int32_t uptime = -7;
        EXPECT_EQ(RemoteGetUptime(uptime), c.ok);
        EXPECT_EQ(uptime, c.value);
    }

    float load[3] = {9, 9, 9};
    Fake().QueueReply({"0.5", "1", "2"});
    EXPECT_TRUE(RemoteGetLoad(load));
    EXPECT_FLOAT_EQ(load[0], 0.5F);
    EXPECT_FLOAT_EQ(load[2], 2.0F);
    Fake().QueueReply({"1", "2"});
    EXPECT_FALSE(RemoteGetLoad(load));

    int a = 0, b = 0, c = 0, d = 0;
    Fake().QueueReply({"100", "50", "200", "150"});
    EXPECT_TRUE(RemoteGetMemStats(a, b, c, d));
    EXPECT_EQ(QList<int>({a, b, c, d}), QList<int>({100, 50, 200, 150}));
    Fake().QueueReply({"100", "50", "200"});
    EXPECT_FALSE(RemoteGetMemStats(a, b, c, d));

    struct DeleteCase { const char *reply; bool ok; };
    for (const DeleteCase &dc : {DeleteCase{"-1", true}, DeleteCase{"0", true},
                                 DeleteCase{"-2", false}})
    {
        SCOPED_TRACE(dc.reply);
        Fake().QueueReply(QStringList(dc.reply));
        DebugLogCapture log;
        EXPECT_EQ(RemoteDeleteRecording(1051, kStart, false, false), dc.ok);
        EXPECT_EQ(log.Collect().contains(
                      "Failed to delete recording 1051:2013-04-20T18:30:00Z"),
                  !dc.ok);
    }

    for (const DeleteCase &uc : {DeleteCase{"0", true}, DeleteCase{"-1", false},
                                 DeleteCase{"junk", false}})
    {
        SCOPED_TRACE(uc.reply);
        Fake().QueueReply(QStringList(uc.reply));
        EXPECT_EQ(RemoteUndeleteRecording(1051, kStart), uc.ok);
    }

    QStringList backends {"stale"};
    Fake().QueueReply({"2", "alpha", "beta"});
    EXPECT_TRUE(RemoteGetActiveBackends(&backends));
    EXPECT_EQ(backends, QStringList({"alpha", "beta"}));

    Fake().QueueReply({"2"});
    const ProgramInfo p = Program();
    EXPECT_EQ(RemoteCheckForRecording(&p), 2);
    Fake().QueueReply({"ERROR"});
    EXPECT_EQ(RemoteCheckForRecording(&p), 0);

    Fake().QueueReply({"1366482600"});
    EXPECT_EQ(RemoteGetPreviewLastModified(&p),
              QDateTime::fromSecsSinceEpoch(1366482600, Qt::UTC));
    Fake().QueueReply({"BAD"});
    EXPECT_FALSE(RemoteGetPreviewLastModified(&p).isValid());
}

TEST_F(RemoteDB, CheckFileAndFillProgramInfo)
{
    TempDir tmp;
    const QString local = tmp.WriteFile(kBase, "data");
    ProgramInfo p = Program();

    Fake().QueueReply({"1", "/no/such/" + kBase});
    EXPECT_TRUE(RemoteCheckFile(&p));
    EXPECT_EQ(p.GetPathname(), kBase);
    EXPECT_EQ(LastCommand().value(1), "1");

    Fake().QueueReply({"1", local});
    EXPECT_TRUE(RemoteCheckFile(&p));
    EXPECT_EQ(p.GetPathname(), local);

    for (const QStringList &reply : {QStringList({"0", local}), QStringList("1"),
                                     QStringList("ERROR")})
    {
        ProgramInfo q = Program();
        Fake().QueueReply(reply);
        EXPECT_FALSE(RemoteCheckFile(&q));
        EXPECT_EQ(q.GetPathname(), kBase);
    }

    ProgramInfo filled = Program(rsRecording, "Movies", 2002);
    Fake().QueueReply(Wire(filled));
    ProgramInfo target = Program();
    EXPECT_TRUE(RemoteFillProgramInfo(target, "playhost"));
    EXPECT_EQ(target.GetChanID(), 2002u);
    EXPECT_EQ(target.GetRecordingGroup(), "Movies");

    ProgramInfo nothing;
    nothing.SetChanID(0);
    nothing.SetPathname("");
    Fake().QueueReply(Wire(nothing));
    EXPECT_FALSE(RemoteFillProgramInfo(target, "playhost"));
    EXPECT_EQ(target.GetChanID(), 2002u);
}

TEST_F(RemoteDB, RecordingStatusAroundTheSlot)
{
    // A slot of one hour with 120 s early and 300 s late margins; now sits
    // at the offset from the slot's start, a second away from any edge.
    struct Case { const char *when; int nowFromStart; const char *reply; int status; bool asks; };
    const Case cases[] = {
        {"19:57", -180, "1", 0, false},
        {"19:59 recording", -60, "1", 2, true},
        {"19:59 idle", -60, "0", 0, true},
        {"20:30", 1800, "1", 1, false},
        {"21:04 recording", 3840, "1", 3, true},
        {"21:04 idle", 3840, "0", 0, true},
        {"21:05", 3901, "1", 0, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.when);
        Fake().SetHandler([&](const QStringList &) { return QStringList(c.reply); });
        ProgramInfo p = Program();
        QDateTime start = ZorvDate::current().addSecs(-c.nowFromStart);
        p.SetScheduledStartTime(start);
        p.SetScheduledEndTime(start.addSecs(3600));
        int before = Commands().size();
        EXPECT_EQ(RemoteGetRecordingStatus(&p, 300, 120), c.status);
        EXPECT_EQ(Commands().size() - before, c.asks ? 1 : 0);
    }
    EXPECT_EQ(RemoteGetRecordingStatus(nullptr, 300, 120), 0);
}

TEST_F(RemoteDB, PreviewCache)
{
    TempDir tmp;
    const ProgramInfo p = Program();
    const QByteArray image = "hello";
    const quint16 crc = qChecksum(image.constData(), uint(image.size()));
    auto imageReply = [&](const QByteArray &data, int length, quint32 sum) {
        return QStringList({"1366482600", QString::number(length),
                            QString::number(sum),
                            QString::fromLatin1(data.toBase64())});
    };
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1366482600, Qt::UTC);
    auto content = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };

    // A time alone: nothing to write.
    const QString fresh = tmp.FilePath("fresh.png");
    Fake().QueueReply({"1366482600"});
    EXPECT_EQ(RemoteGetPreviewIfModified(p, fresh), stamp);
    EXPECT_FALSE(QFile::exists(fresh));
    Fake().QueueReply({"-1"});
    EXPECT_FALSE(RemoteGetPreviewIfModified(p, fresh).isValid());

    // Extra decoded bytes go before the checksum; the directory is made.
    // The high bits of the checksum do not count.
    const QString cache = tmp.FilePath("cache/p.png");
    Fake().QueueReply(imageReply("hello world", 5, 0x10000U | crc));
    EXPECT_EQ(RemoteGetPreviewIfModified(p, cache), stamp);
    EXPECT_EQ(content(cache), image);

    // The cache file's own time goes with the next question.
    const qint64 mtime = QFileInfo(cache).lastModified().toSecsSinceEpoch();
    struct Case { const char *name; QStringList reply; const char *log; };
    const Case failures[] = {
        {"checksum", imageReply("HELLO", 5, crc), "Preview checksum failed"},
        {"short", imageReply("hel", 5, crc), "Preview size check failed 3 < 5"},
        {"error", {"ERROR", "no preview"}, "Remote error:\n\t\t\tno preview"},
        {"warning", {"WARNING", "busy"}, "Remote warning:\n\t\t\tbusy"},
    };
    for (const Case &c : failures)
    {
        SCOPED_TRACE(c.name);
        Fake().QueueReply(c.reply);
        DebugLogCapture log;
        verboseMask |= VB_NETWORK;
        EXPECT_FALSE(RemoteGetPreviewIfModified(p, cache).isValid());
        QByteArray text = log.Collect();
        verboseMask &= ~VB_NETWORK;
        EXPECT_TRUE(text.contains(QByteArray("RemoteGetPreviewIfModified: ") +
                                  c.log)) << text.constData();
        EXPECT_EQ(content(cache), image);
        EXPECT_EQ(LastCommand().value(1), QString::number(mtime));
    }

    // One level of directory only.
    const QString deep = tmp.FilePath("a/b/p.png");
    Fake().QueueReply(imageReply(image, 5, crc));
    {
        DebugLogCapture log;
        EXPECT_FALSE(RemoteGetPreviewIfModified(p, deep).isValid());
        EXPECT_TRUE(log.Collect().contains(
            "Unable to create remote cache directory '" +
            tmp.FilePath("a/b").toUtf8() + "'"));
    }

    // Writes that store nothing or fail end the loop after five tries and
    // leave no file; short writes are carried on.
    struct WriteCase { const char *name; qint64 result; bool ok; };
    const WriteCase writes[] = {
        {"zero bytes", 0, false}, {"failure", -1, false}, {"one byte", 1, true},
    };
    for (const WriteCase &w : writes)
    {
        SCOPED_TRACE(w.name);
        const QString path = tmp.FilePath(QString("w/%1.png").arg(w.name));
        SetPreviewWriteFunctionForTesting(
            [&](QFile &file, const char *data, qint64) -> qint64 {
                return w.result > 0 ? file.write(data, w.result) : w.result;
            });
        Fake().QueueReply(imageReply(image, 5, crc));
        DebugLogCapture log;
        QDateTime result = RemoteGetPreviewIfModified(p, path);
        QByteArray text = log.Collect();
        EXPECT_EQ(result.isValid(), w.ok);
        EXPECT_EQ(QFile::exists(path), w.ok);
        EXPECT_EQ(text.contains(("Failed to write cached preview file '" +
                                 path + "'").toUtf8()), !w.ok);
        if (w.ok)
        {
            EXPECT_EQ(content(path), image);
        }
    }
}

TEST_F(RemoteDB, PlaybackThroughTheMasterAndRemoteReadability)
{
    MSqlQuery q(MSqlQuery::InitCon());
    ASSERT_TRUE(q.exec("DELETE FROM storagegroup"));
    gCoreContext->SaveSettingOnHost("BackendServerIP", "192.0.2.5", "otherhost");
    gCoreContext->SaveSettingOnHost("BackendServerPort", "6544", "otherhost");
    m_link->Override("MasterBackendOverride", "1");
    m_link->Override("AlwaysStreamFiles", "0");

    ProgramInfo p = Program();
    p.SetHostname("otherhost");
    const QString own = "zorv://192.0.2.5:6544/" + kBase;
    const QString master = QString("zorv://127.0.0.1:%1/%2").arg(m_link->Port()).arg(kBase);

    Fake().QueueReply({"1", "/no/such/file"});
    EXPECT_EQ(p.GetPlaybackURL(true, false), master);
    EXPECT_EQ(LastCommand().mid(0, 2), QStringList({"QUERY_CHECKFILE", "0"}));
    Fake().QueueReply({"0"});
    EXPECT_EQ(p.GetPlaybackURL(true, false), own);
    int asked = Commands().size();
    EXPECT_EQ(p.GetPlaybackURL(false, false), own);
    EXPECT_EQ(Commands().size(), asked);

    // A bare name becomes the URL, which the backend is asked about.
    TempDir tmp;
    const QString local = tmp.WriteFile(kBase, "data");
    ProgramInfo readable = Program();
    readable.SetHostname("otherhost");
    m_link->Override("MasterBackendOverride", "0");
    Fake().QueueReply({"1", local});
    EXPECT_TRUE(readable.IsFileReadable());
    EXPECT_EQ(readable.GetPathname(), local);
    QStringList check = LastCommand();
    EXPECT_EQ(check.mid(0, 2), QStringList({"QUERY_CHECKFILE", "1"}));
    EXPECT_EQ(check.value(2 + 11), own);

    ProgramInfo unreadable = Program();
    unreadable.SetHostname("otherhost");
    Fake().QueueReply({"0"});
    EXPECT_FALSE(unreadable.IsFileReadable());
    EXPECT_EQ(unreadable.GetPathname(), own);

    gCoreContext->SaveSettingOnHost("BackendServerIP", "", "otherhost");
    gCoreContext->SaveSettingOnHost("BackendServerPort", "", "otherhost");
}

TEST_F(RemoteDB, MasterAsksForFileListsOnItsOwnConnection)
{
    // This program is the master: its host's address is the master's.
    gCoreContext->SetBackend(true);
    gCoreContext->SaveSettingOnHost("BackendServerIP", "127.0.0.1", m_host);
    gCoreContext->SaveSettingOnHost("BackendServerPort",
                                    QString::number(m_link->Port()), m_host);
    StorageGroup::ClearGroupToUseCache();
    ASSERT_TRUE(gCoreContext->IsMasterBackend());

    Fake().QueueReply({"a.mkv", "b.mkv"});
    QStringList list {"stale"};
    EXPECT_TRUE(RemoteGetFileList(m_host, "/dir", &list, "", true));
    EXPECT_EQ(list, QStringList({"a.mkv", "b.mkv"}));
    ASSERT_TRUE(Fake().WaitForRequests(3));
    const QList<QStringList> own = Fake().RequestsOn(0);
    ASSERT_EQ(own.size(), 3);
    EXPECT_EQ(own[1], QStringList(QString("ANN Playback %1 0").arg(m_host)));
    EXPECT_EQ(own[2], QStringList({"QUERY_SG_GETFILELIST", m_host, "Videos",
                                   "/dir", "1"}));

    // A backend port nobody answers on: false and an empty list.
    uint16_t deadPort = 0;
    int fd = BindLoopback(false, &deadPort);
    ASSERT_GE(fd, 0);
    m_link->Override("BackendConnectRetry", "1");
    gCoreContext->SaveSettingOnHost("BackendServerPort",
                                    QString::number(deadPort), m_host);
    list = QStringList("stale");
    EXPECT_FALSE(RemoteGetFileList(m_host, "/dir", &list, "Default", false));
    EXPECT_TRUE(list.isEmpty());
    ::close(fd);

    gCoreContext->SaveSettingOnHost("BackendServerIP", "", m_host);
    gCoreContext->SaveSettingOnHost("BackendServerPort", "", m_host);
    gCoreContext->SetBackend(false);
}
