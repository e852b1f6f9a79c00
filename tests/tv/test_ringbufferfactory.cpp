// Which ring buffer a name makes.
#include <gtest/gtest.h>

#include <memory>

#include <QDir>

#include "backendfixture.h"
#include "logcapture.h"
#include "ringbuffer.h"
#include "tempdir.h"

namespace
{
// Runs in a temporary working directory, for names without a path.
class CwdGuard
{
  public:
    explicit CwdGuard(const QString &dir) : m_saved(QDir::currentPath())
    {
        QDir::setCurrent(dir);
    }
    ~CwdGuard() { QDir::setCurrent(m_saved); }

  private:
    QString m_saved;
};

struct Made
{
    RingBufferType type;
    QString        name;
    bool           write;
};

Made Make(const QString &name, bool write = false, bool streamOnly = false)
{
    std::unique_ptr<RingBuffer> rb(
        RingBuffer::Create(name, write, false, 0, streamOnly));
    return {rb->GetType(), rb->GetFilename(), write};
}
} // namespace

TEST(RingBufferFactory, ChoosesTheKindFromTheName)
{
    TempDir dir;
    CwdGuard cwd(dir.Path());
    dir.WriteFile("DVD:x", QByteArray(100, 'd'));
    dir.WriteFile("A.IsO", QByteArray(100, 'i'));
    dir.WriteFile("disc.img", QByteArray(100, 'i'));
    dir.WriteFile("movie.ts", QByteArray(100, 'm'));
    QDir(dir.Path()).mkpath("both/VIDEO_TS");
    QDir(dir.Path()).mkpath("both/BDMV");
    QDir(dir.Path()).mkpath("bluray/BDMV");
    const QString unreachable = "HTTP://127.0.0.1:1/";

    struct Case
    {
        QString        name;
        bool           write;
        bool           streamOnly;
        RingBufferType type;
        QString        opened;
    };
    const Case cases[] = {
        {"dvd:x", true, false, kRingBufferType_File, "dvd:x"},
        {"movie.iso", true, false, kRingBufferType_File, "movie.iso"},
        {unreachable + "live.m3u8", false, false, kRingBufferType_Hls,
         unreachable + "live.m3u8"},
        {unreachable + "movie.ts", false, false, kRingBufferType_HttpStream,
         unreachable + "movie.ts"},
        {unreachable + "movie.iso", false, true, kRingBufferType_HttpStream,
         unreachable + "movie.iso"},
        {"dvd:" + dir.FilePath("nothing"), false, false, kRingBufferType_DVD,
         "/dev/dvd"},
        {"dvd:" + dir.FilePath("A.IsO"), false, false, kRingBufferType_DVD,
         dir.FilePath("A.IsO")},
        {"DVD:x", false, false, kRingBufferType_DVD, "DVD:x"},
        {"DVD:y", false, false, kRingBufferType_DVD, "/dev/dvd"},
        {dir.FilePath("A.IsO"), false, false, kRingBufferType_DVD,
         dir.FilePath("A.IsO")},
        {dir.FilePath("disc.img"), false, false, kRingBufferType_DVD,
         dir.FilePath("disc.img")},
        {dir.FilePath("A.IsO"), false, true, kRingBufferType_File,
         dir.FilePath("A.IsO")},
        {dir.FilePath("both"), false, false, kRingBufferType_DVD,
         dir.FilePath("both")},
        {dir.FilePath("bluray"), false, false, kRingBufferType_BluRay,
         dir.FilePath("bluray")},
        {"bd:" + dir.FilePath("bluray"), false, false, kRingBufferType_BluRay,
         dir.FilePath("bluray")},
        {"BD:/nowhere", false, false, kRingBufferType_BluRay, "/dev/dvd"},
        {dir.FilePath("movie.ts"), false, false, kRingBufferType_File,
         dir.FilePath("movie.ts")},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name.toStdString());
        const Made made = Make(c.name, c.write, c.streamOnly);
        EXPECT_EQ(made.type, c.type);
        EXPECT_EQ(made.name, c.opened);
    }
}

TEST(RingBufferFactory, LogsTheDiscItTries)
{
    DebugLogCapture capture;
    verboseMask |= VB_PLAYBACK;
    Make("dvd:/nowhere");
    Make("bd:/nowhere");
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Trying DVD at /dev/dvd"));
    EXPECT_TRUE(log.contains("Trying BD at /dev/dvd"));
}

class RingBufferFactoryRemote : public BackendFixture
{
};

TEST_F(RingBufferFactoryRemote, RemoteDiscDirectoriesKeepTheirNames)
{
    QDir(m_dir.Path()).mkpath("movies/film/VIDEO_TS");
    QDir(m_dir.Path()).mkpath("movies/film/BDMV");
    QDir(m_dir.Path()).mkpath("movies/blu/BDMV");
    m_dir.WriteFile("movies/rec.ts", QByteArray(1000, 'r'));

    const Made dvd = Make(Url("movies/film"));
    EXPECT_EQ(dvd.type, kRingBufferType_DVD);
    EXPECT_EQ(dvd.name, Url("movies/film"));
    const Made bd = Make(Url("movies/blu"));
    EXPECT_EQ(bd.type, kRingBufferType_BluRay);
    EXPECT_EQ(bd.name, Url("movies/blu"));

    const Made file = Make(Url("movies/rec.ts"));
    EXPECT_EQ(file.type, kRingBufferType_File);
    // Stream-only names are never taken for discs.
    EXPECT_EQ(Make(Url("movies/film"), false, true).type, kRingBufferType_File);
}
