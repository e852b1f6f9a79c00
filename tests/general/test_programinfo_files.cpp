// Recording file names, the playback URL, the recording directory and the
// tuning look-ups.
#include <gtest/gtest.h>

#include <QFile>

#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "schemadb.h"
#include "tempdir.h"
#include "threads/mthreadpool.h"
#include "database/msqlquery.h"
#include "dates/zorvdate.h"
#include "storage/storagegroup.h"
#include "programinfo.h"

namespace
{
const QDateTime kStart = QDateTime::fromString("2013-04-20T18:30:00Z", Qt::ISODate);
const QString kBase = "1051_20130420183000.ts";
const QString kMissing = "1051_20130420190000.ts";

class FilesDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        ASSERT_TRUE(m_tmp.IsValid());
        m_host = gCoreContext->GetHostName();
        for (const char *table : {"recorded", "storagegroup", "channel",
                                  "capturecard", "cardinput"})
            Exec(QString("DELETE FROM %1").arg(table));
        Exec("DELETE FROM settings WHERE value LIKE 'BackendServer%'");
        gCoreContext->ClearSettingsCache();
        StorageGroup::ClearGroupToUseCache();

        m_recDir = QFileInfo(m_tmp.WriteFile("rec/" + kBase, "data")).path();
        m_videoDir = QFileInfo(m_tmp.WriteFile("videos/movie.mkv", "v")).path();
        AddGroup("Default", m_host, m_recDir);
        AddGroup("Videos", "vhost", m_videoDir);

        Host(m_host, "192.0.2.1", "6543");
        Host("otherhost", "192.0.2.5", "6544");
        Host("nohost", "192.0.2.6", QString());
        Host("v6host", "2001:db8::5", "6549");
    }
    void TearDown(void) override
    {
        for (const QString &key : m_overridden)
            GetZorvDB()->ClearOverrideSettingForSession(key);
        gCoreContext->ClearSettingsCache();
    }

    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": "
                                       << q.lastError().text().toStdString();
    }
    static void AddGroup(const QString &group, const QString &host,
                         const QString &dir)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO storagegroup (groupname, hostname, dirname) "
                  "VALUES (:G, :H, :D)");
        q.bindValue(":G", group);
        q.bindValue(":H", host);
        q.bindValue(":D", dir);
        EXPECT_TRUE(q.exec());
    }
    static void Host(const QString &host, const QString &ip, const QString &port)
    {
        gCoreContext->SaveSettingOnHost("BackendServerIP", ip, host);
        if (!port.isNull())
            gCoreContext->SaveSettingOnHost("BackendServerPort", port, host);
    }
    void Override(const QString &key, const QString &value)
    {
        GetZorvDB()->OverrideSettingForSession(key, value);
        m_overridden << key;
    }

    ProgramInfo Recording(const QString &host, const QString &path) const
    {
        ProgramInfo p;
        p.SetChanID(1051);
        p.SetRecordingStartTime(kStart);
        p.SetHostname(host);
        p.SetPathname(path);
        return p;
    }

    TempDir     m_tmp;
    QString     m_host;
    QString     m_recDir;
    QString     m_videoDir;
    QStringList m_overridden;
};

class Notices
{
  public:
    Notices() : m_wasBackend(gCoreContext->IsBackend())
    {
        gCoreContext->SetBackend(true);
        gCoreContext->addListener(&m_listener);
    }
    ~Notices()
    {
        MThreadPool::globalInstance()->waitForDone();
        gCoreContext->removeListener(&m_listener);
        gCoreContext->SetBackend(m_wasBackend);
    }
    QStringList Take(void)
    {
        MThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QStringList result = m_listener.Messages();
        m_listener.Clear();
        return result;
    }

  private:
    EventRecorder m_listener;
    bool          m_wasBackend;
};
} // namespace

TEST_F(FilesDB, BasenamesMadeSavedAndQueried)
{
    ProgramInfo p = Recording(m_host, "/x/" + kBase);
    EXPECT_EQ(p.CreateRecordBasename("mpg"), "1051_20130420183000.mpg");
    p.SetRecordingStartTime(kStart.toOffsetFromUtc(-5 * 3600));
    EXPECT_EQ(p.CreateRecordBasename("mpg"), "1051_20130420183000.mpg");

    // A path answers without the table; a bare record asks it.
    EXPECT_EQ(p.QueryBasename(), kBase);
    ProgramInfo bare = Recording(m_host, "");
    {
        DebugLogCapture log;
        EXPECT_TRUE(bare.QueryBasename().isEmpty());
        EXPECT_TRUE(log.Collect().contains(
            "QueryBasename found no entry for 1051 @ 2013-04-20T18:30:00Z"));
    }
    Exec("INSERT INTO recorded (chanid, starttime, endtime, season, episode, "
         "inetref, basename) VALUES (1051, '2013-04-20 18:30:00', "
         "'2013-04-20 19:30:00', 0, 0, '', '" + kBase + "')");
    EXPECT_EQ(bare.QueryBasename(), kBase);

    Notices notices;
    ProgramInfo saved = Recording(m_host, "/x/" + kBase);
    EXPECT_TRUE(saved.SaveBasename("1051_20130420183000.mpg"));
    EXPECT_EQ(saved.GetPathname(), "1051_20130420183000.mpg");
    EXPECT_EQ(notices.Take(), QStringList("MASTER_UPDATE_PROG_INFO 1051 "
                                          "2013-04-20T18:30:00Z"));

    Exec("CREATE TRIGGER basename_fail BEFORE UPDATE ON recorded FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no'");
    {
        DebugLogCapture log;
        EXPECT_FALSE(saved.SaveBasename("other.ts"));
        EXPECT_TRUE(log.Collect().contains("DB Error (SetRecordBasename)"));
    }
    Exec("DROP TRIGGER basename_fail");
    EXPECT_EQ(saved.GetPathname(), "1051_20130420183000.mpg");
    EXPECT_TRUE(notices.Take().isEmpty());
}

TEST_F(FilesDB, PlaybackURLOfEveryRoad)
{
    const QString local = m_recDir + "/" + kBase;
    struct Case
    {
        const char *name;
        uint        chanid;
        QString     host;
        QString     path;
        const char *always;
        bool        checkMaster;
        bool        forceLocal;
        QString     expected;
    };
    const Case cases[] = {
        {"dvd", 0, m_host, "dvd:/media/disc", "1", true, true, "dvd:/media/disc"},
        {"bluray", 0, m_host, "bd:/media/bd", "0", false, false, "bd:/media/bd"},
        {"always stream here", 1051, m_host, kBase, "1", false, false,
         "zorv://192.0.2.1:6543/" + kBase},
        {"always stream there", 1051, "otherhost", kBase, "1", false, false,
         "zorv://192.0.2.5:6544/" + kBase},
        {"always stream forced local", 1051, "otherhost", kBase, "1", false,
         true, local},
        {"local", 1051, "otherhost", "/elsewhere/" + kBase, "0", false, false,
         local},
        {"missing here", 1051, m_host, kMissing, "0", false, false,
         "GetPlaybackURL/UNABLE/TO/FIND/LOCAL/FILE/ON/" + m_host + "/" + kMissing},
        {"missing there", 1051, "otherhost", kMissing, "0", false, false,
         "zorv://192.0.2.5:6544/" + kMissing},
        {"no port", 1051, "nohost", kMissing, "0", false, false,
         "zorv://192.0.2.6/" + kMissing},
        {"ipv6", 1051, "v6host", kMissing, "0", false, false,
         "zorv://[2001:db8::5]:6549/" + kMissing},
        {"video in group", 0, m_host, "zorv://Videos@vhost:6543/movie.mkv", "0",
         false, false, m_videoDir + "/movie.mkv"},
        {"video not found", 0, m_host, "zorv://Videos@vhost/none.mkv", "0",
         false, false, "zorv://Videos@vhost/none.mkv"},
        {"video two at", 0, m_host, "zorv://a@Videos@vhost/movie.mkv", "0",
         false, false, "zorv://a@Videos@vhost/movie.mkv"},
        {"video parent", 0, m_host, "zorv://Videos@vhost/../videos/movie.mkv",
         "0", false, false, "zorv://Videos@vhost/../videos/movie.mkv"},
        {"video inner parent", 0, m_host,
         "zorv://Videos@vhost/sub/../movie.mkv", "0", false, false,
         "zorv://Videos@vhost/sub/../movie.mkv"},
        {"video always stream", 0, m_host, "zorv://Videos@vhost/movie.mkv",
         "1", false, false, "zorv://Videos@vhost/movie.mkv"},
        {"local video", 0, m_host, "/x/movie.mkv", "0", false, false,
         "/x/movie.mkv"},
        {"no basename", 1051, m_host, "", "0", false, false, ""},
    };
    // The master road needs the caller's check as well as the setting.
    Override("MasterBackendOverride", "1");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Override("AlwaysStreamFiles", c.always);
        ProgramInfo p = Recording(c.host, c.path);
        p.SetChanID(c.chanid);
        p.SetPathname(c.path);
        EXPECT_EQ(p.GetPlaybackURL(c.checkMaster, c.forceLocal),
                  c.expected);
    }
}

TEST_F(FilesDB, ReadableFilesAndBareBasenames)
{
    const QString local = m_recDir + "/" + kBase;
    ProgramInfo full = Recording(m_host, local);
    EXPECT_TRUE(full.IsFileReadable());
    EXPECT_EQ(full.GetPathname(), local);

    ProgramInfo bare = Recording(m_host, kBase);
    EXPECT_TRUE(bare.IsFileReadable());
    EXPECT_EQ(bare.GetPathname(), local);

    // Missing on its own host: the marker text is neither a file nor a URL.
    ProgramInfo gone = Recording(m_host, kMissing);
    EXPECT_FALSE(gone.IsFileReadable());
    EXPECT_TRUE(gone.GetPathname().startsWith("GetPlaybackURL/UNABLE"));
}

TEST_F(FilesDB, RecordingDirectories)
{
    const QString root = m_tmp.Path();
    ASSERT_TRUE(QFile::link(m_recDir, root + "/dirlink"));
    ASSERT_TRUE(QFile::link(m_recDir + "/" + kBase, root + "/filelink"));

    struct Case { const char *name; QString host; QString path; QString dir; };
    const Case cases[] = {
        {"file", "otherhost", m_recDir + "/" + kBase, m_recDir},
        {"linked file", "otherhost", root + "/filelink", m_recDir},
        {"linked directory", "otherhost", root + "/dirlink", m_recDir},
        {"directory", "otherhost", m_recDir, m_recDir},
        {"missing here", m_host, m_recDir + "/" + kMissing, m_recDir},
        {"missing in linked directory", m_host, root + "/dirlink/" + kMissing,
         m_recDir},
        {"missing there", "otherhost", m_recDir + "/" + kMissing, QString()},
        {"no directory", m_host, root + "/nodir/" + kMissing, QString()},
        {"not local", m_host, kBase, QString()},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Recording(c.host, c.path).DiscoverRecordingDirectory(), c.dir);
    }

    // A backend finds a bare name through its storage groups.
    bool wasBackend = gCoreContext->IsBackend();
    gCoreContext->SetBackend(true);
    EXPECT_EQ(Recording(m_host, kBase).DiscoverRecordingDirectory(), m_recDir);
    EXPECT_EQ(Recording("otherhost", kMissing).DiscoverRecordingDirectory(),
              QString());
    gCoreContext->SetBackend(wasBackend);
}

TEST_F(FilesDB, TuningAndInputNames)
{
    Exec("INSERT INTO channel (chanid, channum, sourceid) VALUES (1051, '5_1', 2)");
    Exec("INSERT INTO capturecard (cardid, hostname) VALUES (3, 'h')");
    Exec("INSERT INTO cardinput (cardinputid, cardid, sourceid, inputname, "
         "displayname) VALUES (11, 3, 2, 'DVB-T', ''), "
         "(12, 3, 2, 'DVB-S', 'Dish')");

    ProgramInfo p = Recording(m_host, kBase);
    p.SetSourceID(2);
    p.SetCardID(3);
    QString channum = "x";
    QString input = "y";
    EXPECT_TRUE(p.QueryTuningInfo(channum, input));
    EXPECT_EQ(channum, "5_1");
    EXPECT_TRUE(input == "DVB-T" || input == "DVB-S") << input.toStdString();
    p.SetCardID(4);
    {
        DebugLogCapture log;
        EXPECT_FALSE(p.QueryTuningInfo(channum, input));
        EXPECT_TRUE(log.Collect().contains("DB Error (GetChannel(ProgInfo...))"));
    }
    EXPECT_TRUE(channum.isEmpty());
    EXPECT_TRUE(input.isEmpty());

    struct Case { uint input; QString name; };
    const Case cases[] = {
        {11, "3: DVB-T"}, {12, "Dish"}, {99, QString()}, {0, QString()},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.input);
        p.SetInputID(c.input);
        QString name = p.QueryInputDisplayName();
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(name.isNull(), c.name.isNull());
    }
}
