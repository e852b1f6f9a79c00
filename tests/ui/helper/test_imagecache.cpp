#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <thread>
#include <utime.h>
#include <vector>

#include "httpfixture.h"
#include "logcapture.h"
#include "masterlink.h"
#include "tempdir.h"
#include "themedhelpertest.h"

namespace {

constexpr int kQuarterMiB = 256 * 256 * 4;

class ImageCacheTest : public ThemedHelperTest
{
  protected:
    void SetUp(void) override
    {
        ThemedHelperTest::SetUp();
        if (IsSkipped())
            return;
        // As the main window does when it loads a theme.
        m_ui->UpdateImageCache();
        m_dir = m_ui->GetThemeCacheDir();
    }

    int Counted(void) const { return m_ui->CountedCacheSizeForTesting(); }

    // Caches a new picture that, once the call returns, only the cache holds.
    void CacheIdle(const QString &key, QSize size = {256, 256})
    {
        ZorvImage *im = Image(size);
        m_ui->CacheImage(key, im, true);
        im->DecrRef();
    }

    bool InMemory(const QString &key)
    {
        ZorvImage *im = m_ui->GetImageFromCache(key);
        if (im)
            im->DecrRef();
        return im != nullptr;
    }

    void SetLimitMiB(int mib)
    {
        Override("UIImageCacheSize", QString::number(mib));
        Restart();
    }

    static QList<QByteArray> Removals(const QByteArray &log)
    {
        QList<QByteArray> keys;
        for (const QByteArray &line : log.split('\n'))
        {
            int at = line.indexOf("removing :");
            if (at >= 0)
                keys << line.mid(at + 10).chopped(1);
        }
        return keys;
    }

    QString m_dir;
};

} // namespace

TEST_F(ImageCacheTest, CacheDirectoryIsPerThemeAndUISize)
{
    EXPECT_EQ(GetConfDir() + "/themecache/Vantra.1280.720", m_dir);
    EXPECT_TRUE(QDir(m_dir).exists());

    // The name comes from shared settings: only a plain directory name.
    for (const char *theme : {"../../x", "a/b", "..", ""})
    {
        Override("Theme", theme);
        EXPECT_EQ(GetConfDir() + "/themecache/Vantra.1280.720",
                  m_ui->GetThemeCacheDir()) << theme;
    }
    Override("Theme", "Other");
    EXPECT_EQ(GetConfDir() + "/themecache/Other.1280.720",
              m_ui->GetThemeCacheDir());
}

TEST_F(ImageCacheTest, SecondImageUnderAKeyStaysOutsideButRewritesTheFile)
{
    ZorvImage *first = Image({256, 256}, Qt::blue);
    EXPECT_EQ(first, m_ui->CacheImage("k.png", first));
    EXPECT_TRUE(first->IsInCache());
    EXPECT_EQ(QSize(256, 256), QImage(m_dir + "/k.png").size());

    ZorvImage *second = Image({64, 32}, Qt::green);
    EXPECT_EQ(first, m_ui->CacheImage("k.png", second));
    EXPECT_FALSE(second->IsInCache());
    EXPECT_EQ(0, second->GetCacheSize());
    EXPECT_EQ(QSize(64, 32), QImage(m_dir + "/k.png").size());
    second->DecrRef();

    // Neither call took a reference for the caller: once ours is gone
    // only the cache holds the image, and it counts.
    EXPECT_EQ(0, Counted());
    first->DecrRef();
    EXPECT_EQ(kQuarterMiB, Counted());
    EXPECT_EQ(nullptr, m_ui->CacheImage("k.png", nullptr));
}

TEST_F(ImageCacheTest, OnlyImagesThatNobodyElseHoldsCount)
{
    ZorvImage *im = Image({256, 256});
    m_ui->CacheImage("a", im, true);
    EXPECT_EQ(0, Counted());
    EXPECT_FALSE(QFile::exists(m_dir + "/a"));

    im->DecrRef();
    EXPECT_EQ(kQuarterMiB, Counted());

    ZorvImage *found = m_ui->GetImageFromCache("a");
    ASSERT_EQ(im, found);
    EXPECT_EQ(0, Counted());
    found->IncrRef();
    found->DecrRef();
    EXPECT_EQ(0, Counted());
    found->DecrRef();
    EXPECT_EQ(kQuarterMiB, Counted());

    // New pixels of another size move the count by the difference.
    found = m_ui->GetImageFromCache("a");
    found->Assign(Picture({128, 128}, Qt::white));
    EXPECT_TRUE(found->IsInCache());
    found->DecrRef();
    EXPECT_EQ(128 * 128 * 4, Counted());

    m_ui->IncludeInCacheSize(nullptr);
    m_ui->ExcludeFromCacheSize(nullptr);
    EXPECT_EQ(128 * 128 * 4, Counted());
}

TEST_F(ImageCacheTest, CountedSizeStaysExactWhileThreadsShareTheImages)
{
    const QStringList keys {"t0", "t1", "t2", "t3"};
    for (const QString &key : keys)
        CacheIdle(key, {64, 64});
    const int expected = 4 * 64 * 64 * 4;
    ASSERT_EQ(expected, Counted());

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([this, &keys, t] {
            for (int i = 0; i < 4000; ++i)
            {
                const QString &key = keys[(t + i) % keys.size()];
                ZorvImage *im = (i % 2)
                    ? m_ui->GetImageFromCache(key)
                    : m_ui->LoadCacheImage("unused.png", key, &m_painter);
                if (!im)
                    continue;
                im->IncrRef();
                im->DecrRef();
                im->DecrRef();
            }
        });
    }
    for (auto &thread : threads)
        thread.join();

    EXPECT_EQ(expected, Counted());
}

TEST_F(ImageCacheTest, ImagesHeldElsewhereAreNeverEvicted)
{
    SetLimitMiB(1);
    HeldClock clock;
    QList<ZorvImage *> held;
    for (const char *key : {"h0", "h1", "h2"})
    {
        held << Image({256, 256});
        m_ui->CacheImage(key, held.last(), true);
    }
    clock.Advance(5);

    ZorvImage *big = Image({512, 512});
    DebugLogCapture log;
    m_ui->CacheImage("big", big, true);
    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("ZorvUIHelper: 0 images are eligible for expiry"))
        << out.constData();
    EXPECT_FALSE(out.contains("Cache too big"));

    held << big;
    for (ZorvImage *im : held)
        im->DecrRef();
    for (const char *key : {"h0", "h1", "h2", "big"})
        EXPECT_TRUE(InMemory(key)) << key;
    // Past its limit now that the cache holds them alone.
    EXPECT_EQ(3 * kQuarterMiB + 4 * kQuarterMiB, Counted());
}

TEST_F(ImageCacheTest, EvictionTakesTheLeastRecentlyUsedIdleImage)
{
    SetLimitMiB(1);
    HeldClock clock;
    for (const char *key : {"a", "b", "c"})
        CacheIdle(key);

    // A full cache of images from this very second: none may go.
    {
        DebugLogCapture log;
        CacheIdle("d");
        EXPECT_TRUE(log.Collect().contains("0 images are eligible for expiry"));
    }
    EXPECT_EQ(4 * kQuarterMiB, Counted());

    clock.Advance(1);
    EXPECT_TRUE(InMemory("a"));
    clock.Advance(1);
    EXPECT_TRUE(InMemory("b"));   // found in the current second

    DebugLogCapture log;
    CacheIdle("e");
    QByteArray out = log.Collect();
    EXPECT_EQ((QList<QByteArray> {"c", "d"}), Removals(out)) << out.constData();
    EXPECT_TRUE(out.contains("Cache too big (1310720), removing :c:"));
    for (const char *key : {"a", "b", "e"})
        EXPECT_TRUE(InMemory(key)) << key;
    EXPECT_FALSE(m_ui->IsImageInCache("c"));
    EXPECT_FALSE(m_ui->IsImageInCache("d"));
    EXPECT_EQ(3 * kQuarterMiB, Counted());
}

TEST_F(ImageCacheTest, LimitZeroEvictsEveryIdleImageOfEarlierSeconds)
{
    SetLimitMiB(0);
    HeldClock clock;
    for (const char *key : {"x", "y", "z"})
        CacheIdle(key, {16, 16});
    ZorvImage *held = Image({16, 16});
    m_ui->CacheImage("held", held, true);
    clock.Advance(1);
    EXPECT_TRUE(InMemory("y"));
    clock.Advance(1);

    DebugLogCapture log;
    CacheIdle("new", {16, 16});
    QByteArray out = log.Collect();
    EXPECT_EQ((QList<QByteArray> {"x", "z", "y"}), Removals(out))
        << out.constData();
    // One removal per pass, and a last pass that finds nothing.
    EXPECT_EQ(4, out.count("images are eligible for expiry"));
    EXPECT_TRUE(InMemory("held"));
    EXPECT_TRUE(InMemory("new"));
    held->DecrRef();
}

TEST_F(ImageCacheTest, ShortcutWithinAMinuteChecksNothingAndKeepsItsTime)
{
    HeldClock clock;
    const QString source = WritePng(m_theme + "src.png", {8, 8});
    ZorvImage *im = Image({8, 8});
    m_ui->CacheImage("src-key", im, true);
    im->DecrRef();
    // The source goes: a check would now call the copy lost.
    QFile::remove(source);

    clock.Advance(30);
    ZorvImage *hit = m_ui->LoadCacheImage(source, "src-key", &m_painter);
    EXPECT_EQ(im, hit);
    if (hit)
        hit->DecrRef();

    // The hit did not renew the minute, which began at insertion.
    clock.Advance(31);
    EXPECT_EQ(nullptr, m_ui->LoadCacheImage(source, "src-key", &m_painter));
    // The lookup itself still has the image.
    EXPECT_TRUE(InMemory("src-key"));
}

TEST_F(ImageCacheTest, ModesDecideWhetherTheDiskCacheIsRead)
{
    HttpFixture http;
    HttpRoute route;
    route.body = Png({8, 8});
    route.headers << qMakePair(QByteArray("Last-Modified"), HttpDate(-7200));
    http.setRoute("/pic.png", route);
    const QString url = http.url("/pic.png");
    WritePng(m_dir + "/web-key", {20, 10});

    // Memory only: no request, no file.
    EXPECT_EQ(nullptr, m_ui->LoadCacheImage(url, "web-key", &m_painter,
                                            kImageCacheSkipDisk));
    EXPECT_EQ(0, http.hits("/pic.png"));

    for (ImageCacheMode mode : {kImageCacheCheckOnly, kImageCacheForceCheck})
    {
        EXPECT_EQ(nullptr, m_ui->LoadCacheImage(url, "web-key", &m_painter, mode))
            << mode;
        EXPECT_FALSE(InMemory("web-key")) << mode;
    }
    EXPECT_EQ(2, http.hits("/pic.png"));
    EXPECT_EQ(QByteArray("HEAD"), http.requests("/pic.png").last().method);

    // Without a painter there is nothing to load into.
    EXPECT_EQ(nullptr, m_ui->LoadCacheImage(url, "web-key", nullptr));

    ZorvImage *im = m_ui->LoadCacheImage(url, "web-key", &m_painter);
    ASSERT_NE(nullptr, im);
    EXPECT_EQ(QSize(20, 10), im->size());
    EXPECT_TRUE(im->IsInCache());
    im->DecrRef();
    EXPECT_EQ(20 * 10 * 4, Counted());

    // In memory: judged by its own file, the server is not asked.
    const int hits = http.hits("/pic.png");
    im = m_ui->LoadCacheImage(url, "web-key", &m_painter, kImageCacheForceCheck);
    EXPECT_NE(nullptr, im);
    if (im)
        im->DecrRef();
    EXPECT_EQ(hits, http.hits("/pic.png"));

    EXPECT_EQ(nullptr, m_ui->LoadCacheImage("", "web-key", &m_painter));
    EXPECT_EQ(nullptr, m_ui->LoadCacheImage(url, "", &m_painter));
}

TEST_F(ImageCacheTest, ACopyOlderThanItsSourceIsDropped)
{
    // A theme image edited after it was cached.
    const QString source = WritePng(m_theme + "edited.png", {8, 8});
    ZorvImage *im = Image({8, 8});
    m_ui->CacheImage("edited-key", im);
    im->DecrRef();
    ASSERT_TRUE(QFile::exists(m_dir + "/edited-key"));
    SetModified(source, QDateTime::currentDateTimeUtc().addSecs(120));
    EXPECT_EQ(nullptr, m_ui->LoadCacheImage("edited.png", "edited-key",
                                            &m_painter, kImageCacheForceCheck));
    EXPECT_FALSE(m_ui->IsImageInCache("edited-key"));
    EXPECT_FALSE(QFile::exists(m_dir + "/edited-key"));

    // In memory without its file: stale once the minute is over.
    {
        HeldClock clock;
        WritePng(m_theme + "kept.png", {8, 8});
        CacheIdle("kept-key", {8, 8});
        ZorvImage *hit = m_ui->LoadCacheImage("kept.png", "kept-key", &m_painter);
        EXPECT_NE(nullptr, hit);
        if (hit)
            hit->DecrRef();
        clock.Advance(61);
        EXPECT_EQ(nullptr,
                  m_ui->LoadCacheImage("kept.png", "kept-key", &m_painter));
        EXPECT_FALSE(InMemory("kept-key"));
    }

    // A web copy older than the server's: a HEAD request tells.
    HttpFixture http;
    HttpRoute route;
    route.body = Png({8, 8});
    route.headers << qMakePair(QByteArray("Last-Modified"), HttpDate(-600));
    http.setRoute("/new.png", route);
    WritePng(m_dir + "/new-key", {8, 8});
    SetModified(m_dir + "/new-key",
                QDateTime::currentDateTimeUtc().addSecs(-3600));
    EXPECT_EQ(nullptr,
              m_ui->LoadCacheImage(http.url("/new.png"), "new-key", &m_painter));
    EXPECT_EQ(1, http.hits("/new.png"));
    EXPECT_FALSE(QFile::exists(m_dir + "/new-key"));
}

TEST_F(ImageCacheTest, RemoteFileOfUnknownTimeKeepsTheCopy)
{
    MasterLink master;
    master.Fake().SetHandler([](const QStringList &request) {
        if (request.value(0) == "QUERY_SG_FILEQUERY")
            return QStringList {"EMPTY LIST"};
        return QStringList {"OK"};
    });
    const QString url =
        QString("zorv://Videos@127.0.0.1:%1/cover.png").arg(master.Port());
    WritePng(m_dir + "/cover-key", {12, 6});

    ZorvImage *im = m_ui->LoadCacheImage(url, "cover-key", &m_painter);
    ASSERT_NE(nullptr, im);
    EXPECT_EQ(QSize(12, 6), im->size());
    im->DecrRef();

    bool asked = false;
    for (const QStringList &request : master.Commands())
        asked |= request.value(0) == "QUERY_SG_FILEQUERY";
    EXPECT_TRUE(asked);
}

TEST_F(ImageCacheTest, PresenceRemovalAndUnreadableFiles)
{
    // On disk only, in the cache directory: present. In the working
    // directory only: not.
    WritePng(m_dir + "/disk-only", {4, 4});
    EXPECT_TRUE(m_ui->IsImageInCache("disk-only"));
    TempDir cwd;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.Path()));
    cwd.WriteFile("cwd-only", "x");
    EXPECT_FALSE(m_ui->IsImageInCache("cwd-only"));
    QDir::setCurrent(saved);

    // A cache file that is no image: nothing enters the cache.
    WritePng(m_theme + "broken.png", {4, 4});
    QFile broken(m_dir + "/broken-key");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a png");
    broken.close();
    {
        DebugLogCapture log;
        EXPECT_EQ(nullptr,
                  m_ui->LoadCacheImage("broken.png", "broken-key", &m_painter));
        EXPECT_TRUE(log.Collect().contains(
            "LoadCacheImage: Could not load :" + (m_dir + "/broken-key").toUtf8()));
    }
    EXPECT_FALSE(InMemory("broken-key"));

    // By source file: every key and file naming it.
    ZorvImage *im = Image({4, 4});
    m_ui->CacheImage("-themes-a.png-20x20.png", im);
    im->DecrRef();
    CacheIdle("-themes-b.png-20x20.png", {4, 4});
    m_ui->RemoveFromCacheByFile("/themes/a.png");
    EXPECT_FALSE(m_ui->IsImageInCache("-themes-a.png-20x20.png"));
    EXPECT_TRUE(InMemory("-themes-b.png-20x20.png"));
    EXPECT_TRUE(QFile::exists(m_dir + "/disk-only"));

    m_ui->RemoveFromCacheByFile("");
    EXPECT_FALSE(InMemory("-themes-b.png-20x20.png"));
    EXPECT_TRUE(QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(0, Counted());
}

TEST_F(ImageCacheTest, OldCacheDirectoriesArePrunedToTwo)
{
    const QString names[] = {"Old.1.1", "Older.1.1", "Newest.1.1"};
    const qint64 ages[] = {3000, 4000, 1000};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < 3; ++i)
    {
        QDir().mkpath(m_root + names[i] + "/sub");
        QFile(m_root + names[i] + "/sub/f.png").open(QIODevice::WriteOnly);
        struct utimbuf times {now - ages[i], now - ages[i]};
        ASSERT_EQ(0, utime(QFile::encodeName(m_root + names[i]).constData(),
                           &times));
    }
    // The current directory is the oldest of all, and stays.
    struct utimbuf oldest {now - 9000, now - 9000};
    utime(QFile::encodeName(m_dir).constData(), &oldest);

    DebugLogCapture log;
    m_ui->ClearOldImageCache();
    QByteArray out = log.Collect();

    EXPECT_EQ((QStringList {"Newest.1.1", "Vantra.1280.720"}),
              QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                     QDir::Name));
    EXPECT_TRUE(out.contains("Keeping cache dir: " + (m_root + "Newest.1.1").toUtf8()));
    EXPECT_EQ(2, out.count("Removing cache dir: "));
}

TEST_F(ImageCacheTest, CacheDirRemovalStaysInsideTheRoot)
{
    TempDir outside;
    const QString victim = outside.WriteFile("keep/me.txt", "x");
    const QString sibling = GetConfDir() + "/x";
    QDir().mkpath(sibling);
    QFile(sibling + "/me.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside.Path() + "/keep", m_root + "link"));

    const QString refused[] = {
        outside.Path() + "/keep",
        m_root + "../x",
        m_root + "link",
        m_root,
        m_root + ".",
    };
    for (const QString &path : refused)
    {
        DebugLogCapture log;
        m_ui->RemoveCacheDir(path);
        EXPECT_FALSE(log.Collect().contains("Removing stale cache dir"))
            << path.toStdString();
    }
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_TRUE(QFile::exists(sibling + "/me.txt"));
    EXPECT_TRUE(QDir(m_dir).exists());

    // A stale directory goes with its contents, but not through a link
    // inside it.
    QDir().mkpath(m_root + "Stale.1.1/deep");
    QFile(m_root + "Stale.1.1/deep/f.png").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside.Path() + "/keep",
                            m_root + "Stale.1.1/deep/link"));
    m_ui->RemoveCacheDir(m_root + "Stale.1.1");
    EXPECT_FALSE(QFile::exists(m_root + "Stale.1.1/deep/f.png"));
    EXPECT_TRUE(QFile::exists(victim));
    QDir(sibling).removeRecursively();
}

TEST_F(ImageCacheTest, TwoThreadsSavingOneKeyLeaveALoadableFile)
{
    // Noise makes the files large enough for the writes to overlap.
    auto noisy = [this](uint seed) {
        QImage pixels(400, 400, QImage::Format_ARGB32);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                pixels.setPixel(x, y, seed = seed * 1103515245U + 12345U);
        ZorvImage *im = m_painter.GetFormatImage();
        im->Assign(pixels);
        return im;
    };
    for (int round = 0; round < 10; ++round)
    {
        ZorvImage *one = noisy(1 + round);
        ZorvImage *two = noisy(1000 + round);
        std::thread a([&] { m_ui->CacheImage("same", one); });
        std::thread b([&] { m_ui->CacheImage("same", two); });
        a.join();
        b.join();
        EXPECT_EQ(QSize(400, 400), QImage(m_dir + "/same", "PNG").size())
            << round;
        one->DecrRef();
        two->DecrRef();
        m_ui->RemoveFromCacheByURL("same");
    }
}

TEST_F(ImageCacheTest, EmptyingTheCacheLetsGoOfEveryImage)
{
    ZorvImage *kept = Image({8, 8});
    m_ui->CacheImage("kept", kept, true);
    CacheIdle("idle", {8, 8});
    ASSERT_EQ(2, CountedImage::s_live.load());

    m_ui->UpdateImageCache();
    EXPECT_FALSE(kept->IsInCache());
    EXPECT_FALSE(InMemory("kept"));
    EXPECT_EQ(0, Counted());
    EXPECT_EQ(1, CountedImage::s_live.load());
    kept->DecrRef();

    CacheIdle("again", {8, 8});
    kept = Image({8, 8});
    m_ui->CacheImage("kept", kept, true);
    ZorvUIHelper::destroyZorvUI();
    EXPECT_FALSE(kept->IsInCache());
    EXPECT_EQ(1, CountedImage::s_live.load());
    kept->DecrRef();
    m_ui = GetZorvUI();
}
