#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <memory>

#include <sys/stat.h>

#include "dbfixture.h"
#include "fakefileserver.h"
#include "storage/filesysteminfo.h"
#include "hooks/zorvclock.h"
#include "network/remotefile.h"
#include "sockettesthelpers.h"
#include "tempdir.h"
#include "core/zorvcorecontext.h"
#include "core/zorvcoreutil.h"
#include "database/zorvdb.h"
#include "network/zorvprotoversion.h"
#include "network/zorvsocket.h"

namespace
{
// Runs far ahead of real time, so that a block that never completes hits
// its bound after a few reads.
std::atomic<qint64> s_fakeNow {0};
qint64 FastClock(void)
{
    return s_fakeNow += 2500;
}

QByteArray Pattern(int size, int seed = 0)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return data;
}

// The requests of the connection whose announcement starts with ann.
QList<QStringList> ConnectionAnnouncing(const FakeFileServer &server,
                                        const QString &ann)
{
    for (const QList<QStringList> &conn : server.Connections())
    {
        if (conn.size() >= 2 && conn[1].value(0).startsWith(ann))
            return conn;
    }
    return {};
}
} // namespace

// What the object's socket threads have seen so far, for waiting on.
class RemoteFileTestPeer
{
  public:
    static bool DataPending(RemoteFile &rf)
    {
        return rf.m_dataSocket && rf.m_dataSocket->IsDataAvailable();
    }
    static bool ControlPending(RemoteFile &rf)
    {
        return rf.m_controlSocket && rf.m_controlSocket->IsDataAvailable();
    }
    static bool DataConnected(RemoteFile &rf)
    {
        return rf.m_dataSocket && rf.m_dataSocket->IsConnected();
    }
};

// A fake backend that also acts as the master: the core context's
// MasterServerIP and MasterServerPort point at it.
class RemoteFileTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite(void)
    {
        StartTestConsoleLog(VB_NETWORK | VB_FILE);
    }

    void SetUp(void) override
    {
        ASSERT_TRUE(m_dir.IsValid());
        m_server = std::make_unique<FakeFileServer>(m_dir.Path());
        ASSERT_TRUE(m_server->IsListening());
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        m_wasIgnored = GetZorvDB()->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
        gCoreContext->OverrideSettingForSession("MasterServerIP", "127.0.0.1");
        gCoreContext->OverrideSettingForSession(
            "MasterServerPort", QString::number(m_server->Port()));
    }

    void TearDown(void) override
    {
        ZorvClock::SetForTesting(nullptr);
        m_server.reset();
        gCoreContext->ClearOverrideSettingForSession("MasterServerIP");
        gCoreContext->ClearOverrideSettingForSession("MasterServerPort");
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }

    QString Url(const QString &name, const QString &group = "Videos") const
    {
        const QString prefix = group.isEmpty() ? QString() : group + "@";
        return "zorv://" + prefix +
               QString("127.0.0.1:%1/").arg(m_server->Port()) + name;
    }

    QString Host(void) const { return GetZorvDB()->GetHostName(); }

    TempDir                         m_dir;
    std::unique_ptr<FakeFileServer> m_server;
    bool                            m_wasIgnored {false};
};

TEST_F(RemoteFileTest, IsLocalTable)
{
    TempDir cwd;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.Path()));
    cwd.WriteFile("here.mkv", "x");

    struct Case { const char *path; bool local; };
    const Case cases[] = {
        {"/dev/sda", false},
        {"/dev", false},
        {"zorv://h/x", false},
        {"zorv:", false},
        {"/no/such/dir/file.mkv", true},
        {"here.mkv", true},
        {"missing.mkv", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemoteFile::isLocal(c.path), c.local) << c.path;

    QDir::setCurrent(saved);
}

TEST_F(RemoteFileTest, OpenAnnouncesControlAndDataSockets)
{
    const QByteArray content = Pattern(3000);
    m_dir.WriteFile("a b.mkv?x=1#2", content);

    RemoteFile rf(Url("a%20b.mkv?x=1#2"), false, true, 2000);
    ASSERT_TRUE(rf.isOpen());
    EXPECT_FALSE(rf.isLocal());
    EXPECT_EQ(rf.GetFileSize(), content.size());

    const QString handshake =
        QString("ZORV_PROTO_VERSION %1 %2").arg(ZORV_PROTO_VERSION, ZORV_PROTO_TOKEN);

    QList<QStringList> control = ConnectionAnnouncing(*m_server, "ANN Playback");
    ASSERT_GE(control.size(), 2);
    EXPECT_EQ(control[0], QStringList{handshake});
    EXPECT_EQ(control[1], QStringList{QString("ANN Playback %1 0").arg(Host())});

    QList<QStringList> data = ConnectionAnnouncing(*m_server, "ANN FileTransfer");
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[0], QStringList{handshake});
    EXPECT_EQ(data[1], (QStringList{QString("ANN FileTransfer %1 0 1 2000").arg(Host()),
                                    "/a b.mkv?x=1#2", "Videos"}));

    // Write mode announces no read-ahead and no time-out.
    RemoteFile wf(Url("out.bin"), true, true, 2000);
    ASSERT_TRUE(wf.isOpen());
    EXPECT_EQ(m_server->Requests("ANN FileTransfer").last(),
              (QStringList{QString("ANN FileTransfer %1 1 0 -1").arg(Host()),
                           "/out.bin", "Videos"}));
}

TEST_F(RemoteFileTest, OpenReplyGivesTransferSizeAndAuxFiles)
{
    m_server->SetDataAnnounceReply({"OK", "7", "1000", "f.srt"});
    const QStringList aux{"f.srt", "g.srt"};
    {
        RemoteFile rf(Url("show.mkv"), false, false, 500, &aux);
        ASSERT_TRUE(rf.isOpen());
        EXPECT_EQ(rf.GetFileSize(), 1000);
        EXPECT_EQ(rf.GetAuxiliaryFiles(), QStringList{"f.srt"});
        EXPECT_EQ(m_server->Requests("ANN FileTransfer").value(0).mid(3), aux);
    }
    // Closing names the transfer the server gave.
    EXPECT_TRUE(m_server->Requests("QUERY_FILETRANSFER")
                .contains(QStringList({"QUERY_FILETRANSFER 7", "DONE"})));
}

TEST_F(RemoteFileTest, CloseForgetsTheTransfer)
{
    m_server->SetDataAnnounceReply({"OK", "7", "1000", "f.srt"});
    RemoteFile rf(Url("show.mkv"), false, false, 500);
    ASSERT_TRUE(rf.isOpen());
    rf.Close();
    EXPECT_TRUE(rf.GetAuxiliaryFiles().isEmpty());

    // Re-opened: the same files once, not twice.
    m_server->SetDataAnnounceReply({"OK", "7", "1000", "f.srt"});
    ASSERT_TRUE(rf.Open());
    EXPECT_EQ(rf.GetAuxiliaryFiles(), QStringList{"f.srt"});
    rf.Close();

    // A re-open whose data socket fails closes transfer 0, not the old 7.
    m_server->SetDataAnnounceReply({"ERROR", "gone"});
    const int sevens = m_server->Requests("QUERY_FILETRANSFER 7").size();
    EXPECT_FALSE(rf.Open());
    EXPECT_EQ(m_server->Requests("QUERY_FILETRANSFER 7").size(), sevens);
    EXPECT_TRUE(m_server->Requests("QUERY_FILETRANSFER 0")
                .contains(QStringList({"QUERY_FILETRANSFER 0", "DONE"})));
}

TEST_F(RemoteFileTest, FailedDataSocketClosesTheControlSocket)
{
    struct Case { QStringList reply; const char *log; };
    const Case cases[] = {
        {{"OK"}, "Failed to open socket, error was invalid response"},
        {{"OK", "3"}, "Failed to open socket, error was invalid response"},
        {{"ERROR", "no such file"}, "Failed to open socket, error was no such file"},
        {{"ERROR"}, "Failed to open socket, remote error"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.reply.join(",").toStdString());
        const int donesBefore = m_server->Requests("QUERY_FILETRANSFER 0").size();
        m_server->SetDataAnnounceReply(c.reply);
        std::unique_ptr<RemoteFile> rf;
        QByteArray log = LoggedDuring([&] {
            rf = std::make_unique<RemoteFile>(Url("x.mkv"), false, true, 2000);
        });
        EXPECT_FALSE(rf->isOpen());
        EXPECT_TRUE(log.contains(QString("RemoteFile::openSocket(file data socket): %1")
                                 .arg(c.log).toUtf8())) << log.constData();
        if (c.reply.value(0) == "OK")
        {
            EXPECT_TRUE(log.contains(QString("RemoteFile::openSocket(file data socket): "
                                             "Did not get proper response from 127.0.0.1:%1")
                                     .arg(m_server->Port()).toUtf8()));
        }
        QList<QStringList> dones = m_server->Requests("QUERY_FILETRANSFER 0");
        ASSERT_EQ(dones.size(), donesBefore + 1);
        EXPECT_EQ(dones.last(), (QStringList{"QUERY_FILETRANSFER 0", "DONE"}));
    }
}

TEST_F(RemoteFileTest, UrlWithoutPortAndSettingUses6543)
{
    QByteArray log = LoggedDuring([&] {
        RemoteFile rf("zorv://Videos@127.0.0.1/x.mkv", false, true, 2000);
        EXPECT_FALSE(rf.isOpen());
    });
    // Nothing of ours listens there: the attempt names the port.
    EXPECT_TRUE(log.contains("server 127.0.0.1:6543")) << log.constData();
}

TEST_F(RemoteFileTest, ReadBlocks)
{
    const QByteArray content = Pattern(1200);
    m_dir.WriteFile("small.mkv", content);
    RemoteFile rf(Url("small.mkv"), false, true, 2000);
    ASSERT_TRUE(rf.isOpen());

    QByteArray buf(65536, '\0');
    EXPECT_EQ(rf.Read(buf.data(), 65536), 1200);
    EXPECT_EQ(buf.left(1200), content);
    EXPECT_EQ(m_server->Requests("QUERY_FILETRANSFER").last(),
              (QStringList{"QUERY_FILETRANSFER 1", "REQUEST_BLOCK", "65536"}));

    // End of file: the server reports 0.
    EXPECT_EQ(rf.Read(buf.data(), 65536), 0);
}

TEST_F(RemoteFileTest, ReadOfAShortDeliveryFailsAtTheBound)
{
    m_dir.WriteFile("small.mkv", Pattern(1200));
    RemoteFile rf(Url("small.mkv"), false, true, 2000);
    ASSERT_TRUE(rf.isOpen());

    ZorvClock::SetForTesting(FastClock);
    m_server->SetSendLimit(1100);
    QByteArray buf(65536, '\0');
    EXPECT_EQ(rf.Read(buf.data(), 65536), -1);
}

TEST_F(RemoteFileTest, ReadRefusesACountBeyondTheBuffer)
{
    const QByteArray content = Pattern(100000);
    m_dir.WriteFile("big.mkv", content);
    RemoteFile rf(Url("big.mkv"), false, true, 2000);
    ASSERT_TRUE(rf.isOpen());

    // The server claims 70000 and really sends that many bytes.
    m_server->SetReportedCount(70000);
    m_server->SetStrayAfterNextBlock(content.mid(65536, 70000 - 65536), {});

    const int kGuard = 8192;
    QByteArray buf(65536 + kGuard, '\x5A');
    EXPECT_EQ(rf.Read(buf.data(), 65536), -1);
    EXPECT_EQ(buf.mid(65536), QByteArray(kGuard, '\x5A'));
}

TEST_F(RemoteFileTest, ReadResetsStrayBytesFirst)
{
    const QByteArray content = Pattern(20000);
    m_dir.WriteFile("f.mkv", content);
    RemoteFile rf(Url("f.mkv"), false, true, 2000);
    ASSERT_TRUE(rf.isOpen());

    QByteArray buf(1000, '\0');
    ASSERT_EQ(rf.Read(buf.data(), 1000), 1000);
    ASSERT_TRUE(m_server->SendStray(QByteArray(300, 'J'), {"JUNK"}));
    ASSERT_TRUE(WaitFor([&] {
        return RemoteFileTestPeer::DataPending(rf) &&
               RemoteFileTestPeer::ControlPending(rf);
    }));

    QByteArray log = LoggedDuring([&] {
        EXPECT_EQ(rf.Read(buf.data(), 1000), 1000);
    });
    EXPECT_EQ(buf, content.mid(1000, 1000));
    EXPECT_TRUE(log.contains("RemoteFile::Read(): Read socket not empty to start!"));
    EXPECT_TRUE(log.contains("RemoteFile::Read(): Control socket not empty to start!"));
}

TEST_F(RemoteFileTest, RemoteWrite)
{
    const QByteArray content = Pattern(5000);
    {
        RemoteFile wf(Url("out.bin"), true, false, 0);
        ASSERT_TRUE(wf.isOpen());
        EXPECT_EQ(wf.Write(content.constData(), content.size()), 5000);
        EXPECT_EQ(m_server->Requests("QUERY_FILETRANSFER").last(),
                  (QStringList{"QUERY_FILETRANSFER 1", "WRITE_BLOCK", "5000"}));

        // Reported fewer or more than were sent: failed.
        m_server->SetReportedCount(4000);
        EXPECT_EQ(wf.Write(content.constData(), content.size()), -1);
        m_server->SetReportedCount(6000);
        EXPECT_EQ(wf.Write(content.constData(), content.size()), -1);
    }
    QFile out(m_dir.FilePath("out.bin"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.read(5000), content);

    m_dir.WriteFile("in.bin", content);
    RemoteFile rf(Url("in.bin"), false, true, 2000);
    QByteArray log = LoggedDuring([&] {
        EXPECT_EQ(rf.Write(content.constData(), 10), -1);
    });
    EXPECT_TRUE(log.contains("RemoteFile::Write(): Called when not in write mode"));
}

TEST_F(RemoteFileTest, RemoteSeekSendsTheKnownPosition)
{
    const QByteArray content = Pattern(4000);
    m_dir.WriteFile("f.mkv", content);
    RemoteFile rf(Url("f.mkv"), false, true, 2000);
    ASSERT_TRUE(rf.isOpen());

    EXPECT_EQ(rf.Seek(100, SEEK_SET, -1), 100);
    EXPECT_EQ(m_server->Requests("QUERY_FILETRANSFER").last(),
              (QStringList{"QUERY_FILETRANSFER 1", "SEEK", "100", "0", "0"}));

    // No position of the caller's: the last one the server reported.
    EXPECT_EQ(rf.Seek(50, SEEK_CUR, -1), 150);
    EXPECT_EQ(m_server->Requests("QUERY_FILETRANSFER").last(),
              (QStringList{"QUERY_FILETRANSFER 1", "SEEK", "50", "1", "100"}));

    // Bytes of the old position are dropped by the seek itself, so the
    // read after it finds nothing to reset.
    ASSERT_TRUE(m_server->SendStray(QByteArray(200, 'J'), {}));
    ASSERT_TRUE(WaitFor([&] { return RemoteFileTestPeer::DataPending(rf); }));
    QByteArray buf(100, '\0');
    QByteArray log = LoggedDuring([&] {
        EXPECT_EQ(rf.Seek(10, SEEK_CUR, 1000), 1010);
        EXPECT_EQ(rf.Read(buf.data(), 100), 100);
    });
    EXPECT_EQ(m_server->Requests("QUERY_FILETRANSFER").value(2).value(4), "1000");
    EXPECT_EQ(buf, content.mid(1010, 100));
    EXPECT_FALSE(log.contains("Read socket not empty to start!"));
}

TEST_F(RemoteFileTest, ReOpenOverDroppedDataConnectionReleasesTheLock)
{
    m_dir.WriteFile("f.mkv", Pattern(4000));
    m_dir.WriteFile("g.mkv", Pattern(4000, 1));
    RemoteFile rf(Url("f.mkv"), false, true, 2000);
    ASSERT_TRUE(rf.isOpen());
    EXPECT_TRUE(rf.ReOpen("/g.mkv"));

    m_server->DropDataConnections();
    ASSERT_TRUE(WaitFor([&] { return !RemoteFileTestPeer::DataConnected(rf); }));
    EXPECT_FALSE(rf.ReOpen("/g.mkv"));
    // Each of these takes the lock again.
    EXPECT_FALSE(rf.ReOpen("/g.mkv"));
    EXPECT_EQ(rf.Seek(0, SEEK_SET, -1), -1);
    QByteArray buf(10, '\0');
    EXPECT_EQ(rf.Read(buf.data(), 10), -1);
}

TEST_F(RemoteFileTest, SetTimeoutSendsOnlyChanges)
{
    m_dir.WriteFile("f.mkv", Pattern(10));
    RemoteFile rf(Url("f.mkv"), false, true, 2000);
    ASSERT_TRUE(rf.isOpen());

    auto timeouts = [&] {
        int n = 0;
        for (const QStringList &req : m_server->Requests("QUERY_FILETRANSFER"))
            n += (req.value(1) == "SET_TIMEOUT");
        return n;
    };
    rf.SetTimeout(false);
    EXPECT_EQ(timeouts(), 0);
    rf.SetTimeout(true);
    EXPECT_EQ(timeouts(), 1);
    EXPECT_EQ(m_server->Requests("QUERY_FILETRANSFER").last(),
              (QStringList{"QUERY_FILETRANSFER 1", "SET_TIMEOUT", "1"}));
    rf.SetTimeout(true);
    EXPECT_EQ(timeouts(), 1);
}

TEST_F(RemoteFileTest, SaveAsReadsEveryByte)
{
    const QByteArray content = Pattern(3 * 1024 * 1024 + 123);
    m_dir.WriteFile("big.mkv", content);
    RemoteFile rf(Url("big.mkv"), false, false, 0);
    ASSERT_TRUE(rf.isOpen());

    QByteArray saved;
    EXPECT_TRUE(rf.SaveAs(saved));
    EXPECT_TRUE(saved == content);
    for (const QStringList &req : m_server->Requests("QUERY_FILETRANSFER"))
    {
        if (req.value(1) == "REQUEST_BLOCK")
        {
            EXPECT_LE(req.value(2).toInt(), 1024 * 1024);
        }
    }
}

TEST_F(RemoteFileTest, SaveAsOfADroppedTransferFails)
{
    m_dir.WriteFile("big.mkv", Pattern(3 * 1024 * 1024));
    RemoteFile rf(Url("big.mkv"), false, false, 0);
    ASSERT_TRUE(rf.isOpen());

    ZorvClock::SetForTesting(FastClock);
    m_server->SetDropDataAfter(3 * 1024 * 1024 / 2);
    QByteArray saved;
    EXPECT_FALSE(rf.SaveAs(saved));

    // More than a byte array can hold: refused before any request.
    m_server->SetDataAnnounceReply({"OK", "9", "3000000000"});
    RemoteFile huge(Url("huge.mkv"), false, false, 0);
    ASSERT_TRUE(huge.isOpen());
    EXPECT_FALSE(huge.SaveAs(saved));
    EXPECT_TRUE(m_server->Requests("QUERY_FILETRANSFER 9").isEmpty());
}

TEST_F(RemoteFileTest, ExistsFillsTheStatusRecord)
{
    const QByteArray content = Pattern(777);
    const QString path = m_dir.WriteFile("dir/f.mkv", content);
    struct stat local {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &local), 0);

    struct stat st {};
    EXPECT_TRUE(RemoteFile::Exists(Url("dir/f.mkv"), &st));
    EXPECT_EQ(st.st_size, 777);
    EXPECT_EQ(st.st_mode, local.st_mode);
    EXPECT_EQ(st.st_mtime, local.st_mtime);
    EXPECT_EQ(st.st_blocks, local.st_blocks);
    EXPECT_EQ(m_server->Requests("QUERY_FILE_EXISTS").last(),
              (QStringList{"QUERY_FILE_EXISTS", "dir/f.mkv", "Videos"}));
    EXPECT_TRUE(RemoteFile::Exists(Url("dir/f.mkv")));
    EXPECT_FALSE(RemoteFile::Exists(Url("dir/none.mkv")));

    // A short reply is not enough for a status record.
    m_server->SetReply("QUERY_FILE_EXISTS", {"1", "/x/f.mkv", "5"});
    EXPECT_FALSE(RemoteFile::Exists(Url("dir/f.mkv"), &st));
    EXPECT_FALSE(RemoteFile::Exists(Url("dir/f.mkv")));
    EXPECT_TRUE(RemoteFile::Exists(Url("dir/f.mkv"), nullptr));

    // No storage group: not sent.
    RemoteFile::Exists(Url("g.mkv", ""), nullptr);
    EXPECT_EQ(m_server->Requests("QUERY_FILE_EXISTS").last(),
              (QStringList{"QUERY_FILE_EXISTS", "g.mkv"}));
}

TEST_F(RemoteFileTest, QueryNameKeepsATrailingHash)
{
    m_server->SetReply("QUERY_FILE_EXISTS", {"0"});
    struct Case { const char *name; const char *sent; };
    const Case cases[] = {
        {"dir/f.mkv#", "dir/f.mkv#"},
        {"dir/f.mkv#3", "dir/f.mkv#3"},
        {"dir/f.mkv", "dir/f.mkv"},
    };
    for (const Case &c : cases)
    {
        EXPECT_FALSE(RemoteFile::Exists(Url(c.name), nullptr));
        EXPECT_EQ(m_server->Requests("QUERY_FILE_EXISTS").last().value(1),
                  QString(c.sent));
    }
}

TEST_F(RemoteFileTest, DeleteHashAndLastModified)
{
    m_dir.WriteFile("gone.mkv", "x");
    EXPECT_FALSE(RemoteFile::DeleteFile(Url("gone.mkv", "")));
    EXPECT_TRUE(m_server->Requests("DELETE_FILE").isEmpty());
    EXPECT_TRUE(RemoteFile::DeleteFile(Url("gone.mkv")));
    EXPECT_EQ(m_server->Requests("DELETE_FILE").last(),
              (QStringList{"DELETE_FILE", "gone.mkv", "Videos"}));
    EXPECT_FALSE(QFile::exists(m_dir.FilePath("gone.mkv")));

    m_server->SetReply("QUERY_FILE_HASH", {"1a2b3c"});
    EXPECT_EQ(RemoteFile::GetFileHash(Url("f.mkv")), "1a2b3c");
    EXPECT_EQ(m_server->Requests("QUERY_FILE_HASH").last(),
              (QStringList{"QUERY_FILE_HASH", "f.mkv", "Videos", "127.0.0.1"}));
    EXPECT_TRUE(RemoteFile::GetFileHash(Url("f.mkv", "")).isEmpty());

    m_server->SetReply("QUERY_SG_FILEQUERY", {"/sg/f.mkv", "1700000000", "5"});
    const QDateTime when = RemoteFile::LastModified(Url("f.mkv"));
    EXPECT_EQ(when, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(when.timeSpec(), Qt::UTC);
    EXPECT_EQ(m_server->Requests("QUERY_SG_FILEQUERY").last(),
              (QStringList{"QUERY_SG_FILEQUERY", "127.0.0.1", "Videos", "f.mkv"}));
    m_server->SetReply("QUERY_SG_FILEQUERY", {"EMPTY LIST"});
    EXPECT_FALSE(RemoteFile::LastModified(Url("f.mkv")).isValid());
}

TEST_F(RemoteFileTest, LocalFiles)
{
    const QString path = m_dir.WriteFile("local.bin", QByteArray());
    {
        RemoteFile wf(path, true, true, 2000);
        ASSERT_TRUE(wf.isOpen());
        const QByteArray content = Pattern(4000);
        EXPECT_EQ(wf.Write(content.constData(), content.size()), 4000);
        EXPECT_EQ(wf.GetFileSize(), 4000);
    }

    RemoteFile rf(path, false, true, 2000);
    ASSERT_TRUE(rf.isOpen());
    EXPECT_EQ(rf.Seek(5000, SEEK_SET, -1), 4000);
    EXPECT_EQ(rf.Seek(-100, SEEK_END, -1), 3900);
    EXPECT_EQ(rf.Seek(50, SEEK_CUR, -1), 3950);
    EXPECT_EQ(rf.Seek(0, 7, -1), -1);
    QByteArray buf(100, '\0');
    EXPECT_EQ(rf.Read(buf.data(), 100), 50);
    EXPECT_EQ(buf.left(50), Pattern(4000).mid(3950));

    const QString missing = m_dir.FilePath("missing.bin");
    QByteArray log = LoggedDuring([&] {
        RemoteFile mf(missing, false, true, 2000);
        EXPECT_FALSE(mf.isOpen());
        EXPECT_EQ(mf.GetFileSize(), -1);
    });
    EXPECT_TRUE(log.contains(QString("RemoteFile::Open(%1) Error: Do not exist")
                             .arg(missing).toUtf8()));
}

TEST_F(RemoteFileTest, RemoteDownloadFile)
{
    m_server->SetReply("DOWNLOAD_FILE", {"OK"});
    QString result;
    QByteArray log = LoggedDuring([&] {
        result = RemoteDownloadFile("http://example.invalid/a.jpg", "Coverart", "a.jpg");
    });
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(log.contains("downloadRemoteFile(): DOWNLOAD_FILE returned ERROR!"));

    m_server->SetReply("DOWNLOAD_FILE_NOW", {"OK", "zorv://Coverart@h/a.jpg"});
    EXPECT_EQ(RemoteDownloadFileNow("http://example.invalid/a.jpg", "Coverart", "a.jpg"),
              "zorv://Coverart@h/a.jpg");
    EXPECT_EQ(m_server->Requests("DOWNLOAD_FILE_NOW").last(),
              (QStringList{"DOWNLOAD_FILE_NOW", "http://example.invalid/a.jpg",
                           "Coverart", "a.jpg"}));
}

// The port of a URL without one comes from the host's BackendServerPort.
class RemoteFileDBTest : public SettingsDBFixture
{
};

TEST_F(RemoteFileDBTest, UrlWithoutPortUsesBackendServerPort)
{
    TempDir dir;
    FakeFileServer server(dir.Path());
    ASSERT_TRUE(server.IsListening());
    dir.WriteFile("f.mkv", "hello");
    ASSERT_TRUE(GetZorvDB()->SaveSettingOnHost(
        "BackendServerPort", QString::number(server.Port()), "127.0.0.1"));

    RemoteFile rf("zorv://Videos@127.0.0.1/f.mkv", false, true, 2000);
    ASSERT_TRUE(rf.isOpen());
    EXPECT_EQ(rf.GetFileSize(), 5);
}

TEST_F(RemoteFileTest, FreeSpaceListFromTheMaster)
{
    QStringList reply;
    FileSystemInfo("h1.example", "/a", true, -1, 3, 4096, 1000, 400).ToStringList(reply);
    FileSystemInfo("h2", "/b", false, 2, 4, 8192, -1, -1).ToStringList(reply);
    reply << "extra";    // 17 strings: the ninth of a third record is ignored

    m_server->SetReply("QUERY_FREE_SPACE_LIST", reply);
    FileSystemInfoList list = FileSystemInfo::RemoteGetInfo();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].getHostname(), "h1.example");
    EXPECT_EQ(list[0].getUsedSpace(), 400);
    EXPECT_EQ(list[1].getPath(), "/b");
    EXPECT_EQ(list[1].getTotalSpace(), -1);
    EXPECT_EQ(list[1].getBlockSize(), 8192);

    m_server->SetReply("QUERY_FREE_SPACE_LIST", reply.mid(0, 7));
    EXPECT_TRUE(FileSystemInfo::RemoteGetInfo().isEmpty());
}
