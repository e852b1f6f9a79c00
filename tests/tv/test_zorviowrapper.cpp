// The C file and directory API over local files and a backend on
// loopback, and the disc readers' file adapters on top of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <utime.h>

#include <QDir>
#include <QThread>

#include "Bluray/file_zorviowrapper.h"
#include "DVD/dvdinput_zorviowrapper.h"
#include "backendfixture.h"
#include "logcapture.h"
#include "outputcapture.h"
#include "zorviowrapper.h"

namespace
{
void SetAge(const QString &path, int seconds)
{
    struct utimbuf times {};
    times.actime = time(nullptr) - seconds;
    times.modtime = times.actime;
    utime(QFile::encodeName(path).constData(), &times);
}

// Open descriptors with what they point at.
QStringList OpenFds(void)
{
    QStringList out;
    for (const QString &fd : QDir("/proc/self/fd").entryList(
             QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs))
    {
        out << fd + " -> " + QFile::symLinkTarget("/proc/self/fd/" + fd);
    }
    return out;
}

QByteArray Path(const QString &p)
{
    return QFile::encodeName(p);
}
} // namespace

TEST(ZorvIOWrapper, LocalDescriptorsAndTheirLimits)
{
    TempDir dir;
    const QString file = dir.WriteFile("a.bin", QByteArray("0123456789"));

    const int fd = zorvfile_open(Path(file), O_RDONLY);
    ASSERT_EQ(fd, 100000);
    EXPECT_EQ(zorvfile_check(fd), 1);
    // Directory numbers are counted on their own.
    const int dd = zorvdir_opendir(Path(dir.Path()));
    EXPECT_EQ(dd, 100000);
    EXPECT_EQ(zorvdir_check(dd), 1);

    char buf[10];
    EXPECT_EQ(zorvfile_read(fd, buf, 4), 4);
    EXPECT_EQ(zorvfile_tell(fd), 4);
    EXPECT_EQ(zorvfile_seek(fd, -2, SEEK_END), 8);
    EXPECT_EQ(zorvfile_read(fd, buf, 10), 2);
    EXPECT_EQ(QByteArray(buf, 2), QByteArray("89"));
    struct stat st {};
    EXPECT_EQ(zorvfile_stat_fd(fd, &st), 0);
    EXPECT_EQ(st.st_size, 10);

    EXPECT_EQ(zorvfile_close(fd), 0);
    EXPECT_EQ(zorvfile_check(fd), 0);
    // A closed number is handed out again.
    const int again = zorvfile_open(Path(file), O_RDONLY);
    EXPECT_EQ(again, 100000);
    EXPECT_EQ(zorvfile_close(again), 0);

    for (int bad : {99999, 100000})
    {
        EXPECT_EQ(zorvfile_read(bad, buf, 1), -1);
        EXPECT_EQ(zorvfile_write(bad, buf, 1), -1);
        EXPECT_EQ(zorvfile_seek(bad, 0, SEEK_SET), -1);
        EXPECT_EQ(zorvfile_tell(bad), -1);
        EXPECT_EQ(zorvfile_close(bad), -1);
        EXPECT_EQ(zorvfile_stat_fd(bad, &st), -1);
    }
    EXPECT_EQ(zorvdir_readdir(99999), nullptr);
    EXPECT_EQ(zorvdir_closedir(99999), -1);

    // Directories are not files, and nothing is created.
    errno = 0;
    EXPECT_EQ(zorvfile_open(Path(dir.Path()), O_RDONLY), -1);
    EXPECT_EQ(errno, EISDIR);
    const QString missing = dir.FilePath("new.bin");
    EXPECT_EQ(zorvfile_open(Path(missing), O_WRONLY | O_CREAT), -1);
    EXPECT_FALSE(QFile::exists(missing));

    // The local listing, dot entries included.
    QStringList names;
    while (char *name = zorvdir_readdir(dd))
    {
        names << QString::fromLocal8Bit(name);
        free(name);
    }
    names.sort();
    EXPECT_EQ(names, QStringList({".", "..", "a.bin"}));
    EXPECT_EQ(zorvdir_closedir(dd), 0);
    EXPECT_EQ(zorvdir_check(dd), 0);

    errno = 0;
    EXPECT_EQ(zorvdir_opendir(Path(dir.FilePath("nodir"))), -1);
    EXPECT_EQ(errno, ENOENT);

    EXPECT_EQ(zorvfile_exists(Path(dir.Path()), "a.bin"), 1);
    EXPECT_EQ(zorvfile_exists(Path(dir.Path()), "b.bin"), 0);
}

namespace
{
struct Calls
{
    int count {0};
};
void CountCall(void *object)
{
    ++static_cast<Calls *>(object)->count;
}
} // namespace

TEST(ZorvIOWrapper, OpenCallbacksByPrefix)
{
    TempDir dir;
    const QString file = dir.WriteFile("disc/a.m2ts", QByteArray(100, 'b'));
    const QByteArray prefix = Path(dir.FilePath("disc"));
    Calls one;
    Calls two;

    DebugLogCapture capture;
    verboseMask |= VB_PLAYBACK;
    zorvfile_open_register_callback(prefix, &one, CountCall);
    zorvfile_open_register_callback(prefix, &two, CountCall);
    int fd = zorvfile_open(Path(file), O_RDONLY);
    zorvfile_close(fd);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(two.count, 1);

    // Registering again ends a registration.
    zorvfile_open_register_callback(prefix, &one, nullptr);
    zorvfile_open_register_callback(prefix, &two, nullptr);
    fd = zorvfile_open(Path(file), O_RDONLY);
    zorvfile_close(fd);
    const QByteArray log = capture.Collect();
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(two.count, 1);
    EXPECT_TRUE(log.contains("Removing fileopen callback for " + prefix));
    EXPECT_TRUE(log.contains("0 callbacks remaining"));
    EXPECT_TRUE(log.contains("2 callbacks open"));
}

TEST(ZorvIOWrapper, DiscReaderAdapters)
{
    TempDir dir;
    // Block 5 starts 5000 bytes before the end.
    const QString image = dir.WriteFile("disc.iso", QByteArray(2048 * 5 + 5000, 'd'));
    dvd_input_t dev = dvdinput_zorv_open(Path(image));
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dvdinput_zorv_seek(dev, 5), 5);
    QByteArray blocks(4 * 2048, '\0');
    EXPECT_EQ(dvdinput_zorv_read(dev, blocks.data(), 4, 0), 2);
    EXPECT_EQ(zorvfile_tell(dev->fd), 2048 * 5 + 4096);
    EXPECT_EQ(dvdinput_zorv_close(dev), 0);
    {
        OutputCapture err(2);
        EXPECT_EQ(dvdinput_zorv_open(Path(dir.FilePath("none.iso"))), nullptr);
        EXPECT_TRUE(err.Stop().contains("libdvdread: Could not open input"));
    }

    const QString out = dir.WriteFile("out.bin", QByteArray());
    BD_FILE_H *w = file_open_zorviowrapper(Path(out), "WB");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->write(w, reinterpret_cast<const uint8_t *>("blu"), 3), 3);
    w->close(w);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("blu"));

    // Other names go to plain files.
    BD_FILE_H *p = bd_file_open_dispatch(Path(out), "rb");
    ASSERT_NE(p, nullptr);
    uint8_t three[3];
    EXPECT_EQ(p->read(p, three, 3), 3);
    EXPECT_EQ(zorvfile_check(static_cast<int>(reinterpret_cast<intptr_t>(p->internal))), 0);
    p->close(p);
    EXPECT_EQ(bd_file_open_default_func(), &bd_file_open_dispatch);

    // Through the C file API's back end, as zorv:// names are.
    const QString small = dir.WriteFile("small.bin", QByteArray(200, 's'));
    BD_FILE_H *r = file_open_zorviowrapper(Path(small), "rb");
    ASSERT_NE(r, nullptr);
    QByteArray big(300, '\0');
    // A size past 4 GiB is not cut to its low bits (which would be 100).
    const int64_t huge = (int64_t(1) << 32) + 100;
    EXPECT_EQ(r->read(r, reinterpret_cast<uint8_t *>(big.data()), huge), 200);
    struct stat st {};
    EXPECT_EQ(r->stat(r, &st), 0);
    EXPECT_EQ(st.st_size, 200);
    EXPECT_EQ(r->seek(r, 10, SEEK_SET), 10);
    EXPECT_EQ(r->tell(r), 10);
    {
        OutputCapture err(2);
        EXPECT_EQ(r->eof(r), 0);
        EXPECT_TRUE(err.Stop().contains(
            "file_eof_zorviowrapper() ERROR UNIMPLEMENTED"));
    }
    // A null handle is ignored.
    void (*closer)(BD_FILE_H *) = r->close;
    closer(r);
    closer(nullptr);
}

class ZorvIOWrapperRemote : public BackendFixture
{
};

TEST_F(ZorvIOWrapperRemote, SmallOldFilesReadWholeOthersThroughARingBuffer)
{
    struct Case
    {
        int  size;
        int  age;
        bool ringBuffer;
    };
    const Case cases[] = {{511, 301, false}, {511, 299, true}, {512, 301, true}};
    int n = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 B, %2 s").arg(c.size).arg(c.age).toStdString());
        const QString name = QString("f%1.ts").arg(n++);
        const QString local = m_dir.WriteFile(name, QByteArray(c.size, 'r'));
        SetAge(local, c.age);

        const int before = m_server->Requests("ANN FileTransfer").size();
        // Read-write opens for reading.
        const int fd = zorvfile_open(Path(Url(name)), O_RDWR);
        ASSERT_GE(fd, 100000);
        const QList<QStringList> anns = m_server->Requests("ANN FileTransfer");
        ASSERT_EQ(anns.size(), before + 1);
        // The ring buffer asks for subtitle files beside a video.
        EXPECT_EQ(anns.last().size() > 3, c.ringBuffer);
        EXPECT_TRUE(anns.last()[0].contains(" 0 ")) << "read mode";

        QByteArray buf(1000, '\0');
        EXPECT_EQ(zorvfile_read(fd, buf.data(), 1000), c.size);
        struct stat st {};
        EXPECT_EQ(zorvfile_stat_fd(fd, &st), 0);
        EXPECT_EQ(st.st_size, c.size);
        EXPECT_EQ(zorvfile_close(fd), 0);
    }
}

TEST_F(ZorvIOWrapperRemote, RefusedTransferLeaksNothing)
{
    const QString local = m_dir.WriteFile("x.ts", QByteArray(100000, 'x'));
    // The master connection and the socket machinery of a first transfer
    // stay for the process; count from there.
    const int warm = zorvfile_open(Path(Url("x.ts")), O_RDONLY);
    ASSERT_GE(warm, 100000);
    ASSERT_EQ(zorvfile_close(warm), 0);
    Q_UNUSED(local);
    const QStringList fds = OpenFds();
    m_server->SetDataAnnounceReply({"ERROR", "refused"});
    errno = 0;
    EXPECT_EQ(zorvfile_open(Path(Url("x.ts")), O_RDONLY), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(zorvfile_check(100000), 0);
    // Sockets are left out: the backend stand-in lives in this process
    // and keeps its end of a refused data connection.
    QStringList extra;
    for (int i = 0; i < 1000; ++i)
    {
        extra.clear();
        for (const QString &fd : OpenFds())
            if (!fds.contains(fd) && !fd.contains("socket:"))
                extra << fd;
        if (extra.isEmpty())
            break;
        QThread::msleep(5);
    }
    EXPECT_TRUE(extra.isEmpty()) << extra.join(", ").toStdString();
    // Unknown to the backend: no descriptor either.
    EXPECT_EQ(zorvfile_open(Path(Url("missing.ts")), O_RDONLY), -1);
}

TEST_F(ZorvIOWrapperRemote, RemoteDirectoryListings)
{
    m_server->SetReply("QUERY_SG_GETFILELIST", {"a.ts", "b.ts", "c.ts"});
    const int dd = zorvdir_opendir(Path(Url("shows/x#frag", QString())));
    ASSERT_GE(dd, 100000);
    QStringList names;
    for (int i = 0; i < 5; ++i)
    {
        char *name = zorvdir_readdir(dd);
        names << (name ? QString(name) : QString("null"));
        free(name);
    }
    EXPECT_EQ(names, QStringList({"a.ts", "b.ts", "c.ts", "null", "null"}));
    EXPECT_EQ(zorvdir_closedir(dd), 0);

    const QList<QStringList> reqs = m_server->Requests("QUERY_SG_GETFILELIST");
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0], QStringList({"QUERY_SG_GETFILELIST", "127.0.0.1",
                                    "Default", "/shows/x#frag", "1"}));

    m_server->SetReply("QUERY_SG_GETFILELIST", {"EMPTY LIST"});
    const int empty = zorvdir_opendir(Path(Url("shows", "Recordings")));
    ASSERT_GE(empty, 100000);
    EXPECT_EQ(zorvdir_readdir(empty), nullptr);
    EXPECT_EQ(m_server->Requests("QUERY_SG_GETFILELIST").last().value(2),
              QString("Recordings"));
    EXPECT_EQ(zorvdir_closedir(empty), 0);
}
