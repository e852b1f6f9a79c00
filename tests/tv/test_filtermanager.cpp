// The video filter loader: scanning the filters directory of an install
// tree, building chains by name with frame-type negotiation, and running
// and freeing them. The two test plug-ins record their calls in the probe.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "envguard.h"
#include "filterprobe.h"
#include "filtermanager.h"
#include "loadererrortext.h"
#include "logcapture.h"
#include "system/zorvdirs.h"
#include "tempdir.h"

namespace
{
const QFileDevice::Permissions kLibPerms =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
    QFileDevice::ExeOther;

std::vector<std::string> EventsStartingWith(const std::string &prefix)
{
    std::vector<std::string> found;
    for (const std::string &e : FilterProbeEvents())
        if (e.rfind(prefix, 0) == 0)
            found.push_back(e);
    return found;
}

// An install tree of its own: ZORVTVDIR names it while the directories
// are worked out, so its lib/zorvtv/filters/ is the filters directory.
class FilterManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_prefix.IsValid());
        m_env = std::make_unique<EnvGuard>("ZORVTVDIR");
        qputenv("ZORVTVDIR", QFile::encodeName(m_prefix.Path()));
        InitializeZorvDirs();
        m_dir = QDir(GetFiltersDir()).absolutePath();
        ASSERT_TRUE(QDir().mkpath(m_dir));
        QFile::setPermissions(m_dir, kLibPerms);
        m_dir = QFileInfo(m_dir).canonicalFilePath();
        FilterProbeClear();
    }
    void TearDown() override
    {
        m_env.reset();
        InitializeZorvDirs();
    }

    // Copies a built plug-in into the filters directory.
    QString Install(const char *built, const QString &name,
                    QFileDevice::Permissions perms = kLibPerms)
    {
        const QString path = m_dir + "/" + name;
        EXPECT_TRUE(QFile::copy(built, path)) << name.toStdString();
        QFile::setPermissions(path, perms);
        return path;
    }
    void InstallBoth(void)
    {
        m_a = Install(TEST_FILTER_A_PATH, "alpha.so");
        m_b = Install(TEST_FILTER_B_PATH, "beta.so");
    }

    TempDir                   m_prefix;
    std::unique_ptr<EnvGuard> m_env;
    QString                   m_dir;
    QString                   m_a;
    QString                   m_b;
};
} // namespace

TEST_F(FilterManagerTest, ScanLoadsOnlySafeLibrariesInsideTheDirectory)
{
    InstallBoth();
    const QString notes = m_dir + "/notes.txt";
    ASSERT_TRUE(QFile::copy(TEST_FILTER_A_PATH, m_prefix.FilePath("outside.so")));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library\n");
    }
    const QString broken = m_dir + "/broken.so";
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library either, whatever the name says\n");
    }
    QFile::setPermissions(broken, kLibPerms);
    const QString writable = Install(TEST_FILTER_A_PATH, "gamma.so",
                                     kLibPerms | QFileDevice::WriteGroup);
    const QString link = m_dir + "/link.so";
    ASSERT_TRUE(QFile::link(m_prefix.FilePath("outside.so"), link));

    DebugLogCapture log;
    auto manager = std::make_unique<FilterManager>();
    const QByteArray out = log.Collect();

    const auto skipped = [&out](const QString &path, const char *why)
    {
        return out.contains(QString("FilterManager: Skipping '%1': %2")
                                .arg(path, why).toUtf8());
    };
    EXPECT_TRUE(skipped(notes, "not a shared library (*.so)")) << out.constData();
    EXPECT_TRUE(skipped(writable, "writable by group or others")) << out.constData();
    EXPECT_TRUE(skipped(link, "resolves outside the filters directory"))
        << out.constData();

    // The non-library ".so" fails to load with the loader's reason on the
    // following line, then the warning; the libraries around it load.
    const QByteArray failed =
        QString("FilterManager: Failed to load filter library: '%1'\n\t\t\t")
            .arg(broken).toUtf8();
    const int at = out.indexOf(failed);
    ASSERT_GE(at, 0) << out.constData();
    const QByteArray reason = out.mid(at + failed.size()).split('\n').first();
    EXPECT_TRUE(reason.contains("broken.so")) << reason.constData();
    EXPECT_GT(out.indexOf(QString("FilterManager: Failed to load filter library: %1")
                              .arg(broken).toUtf8(), at), at);

    ASSERT_NE(manager->GetFilterInfo("a"), nullptr);
    ASSERT_NE(manager->GetFilterInfo("b"), nullptr);
    EXPECT_STREQ(manager->GetFilterInfo("a")->libname, m_a.toUtf8().constData());
    EXPECT_STREQ(manager->GetFilterInfo("a")->description, "the test filter a");
    EXPECT_EQ(manager->GetFilterInfo("a")->init, nullptr);
    EXPECT_EQ(manager->GetFilterInfo("a")->formats[1].in, FMT_NONE);
    // The later file takes over a name both offer.
    ASSERT_NE(manager->GetFilterInfo("dup"), nullptr);
    EXPECT_STREQ(manager->GetFilterInfo("dup")->libname, m_b.toUtf8().constData());
    EXPECT_STREQ(manager->GetFilterInfo("dup")->description, "dup from b");
    EXPECT_EQ(manager->GetFilterInfo("nosuch"), nullptr);
    // Nothing of the skipped files ran.
    EXPECT_TRUE(EventsStartingWith("init").empty());
}

TEST_F(FilterManagerTest, UnsafeOrMissingDirectoryLoadsNothing)
{
    InstallBoth();
    {
        QFile::setPermissions(m_dir, kLibPerms | QFileDevice::WriteOther);
        DebugLogCapture log;
        FilterManager manager;
        EXPECT_EQ(manager.GetFilterInfo("a"), nullptr);
        EXPECT_TRUE(log.Collect().contains(
            QString("FilterManager: Skipping '%1': writable by group or others")
                .arg(m_dir).toUtf8()));
        QFile::setPermissions(m_dir, kLibPerms);
    }
    {
        ASSERT_TRUE(QDir(m_dir).removeRecursively());
        DebugLogCapture log;
        FilterManager manager;
        EXPECT_EQ(manager.GetFilterInfo("a"), nullptr);
        EXPECT_TRUE(log.Collect().contains(
            QString("Filter dir '%1' doesn't exist?")
                .arg(QDir(GetFiltersDir()).absolutePath()).toUtf8()));
    }
}

TEST_F(FilterManagerTest, LoadFiltersBuildsChainsByName)
{
    InstallBoth();
    FilterManager manager;

    struct Case
    {
        const char    *filters;
        VideoFrameType in;
        VideoFrameType out;
        bool           chain;
        // The init calls, in order, as the plug-ins record them.
        std::vector<std::string> inits;
        const char    *logged;  // a message that must appear, or null
    };
    const Case cases[] = {
        {"a,,b", FMT_YV12, FMT_YV12, true,
         {"init a 1->1 720x576 opts= threads=2", "init b 1->1 720x576 opts= threads=2"},
         nullptr},
        {"a=2:1:3", FMT_YV12, FMT_YV12, true,
         {"init a 1->1 720x576 opts=2:1:3 threads=2"}, nullptr},
        {"a=1=2", FMT_YV12, FMT_YV12, true,
         {"init a 1->1 720x576 opts=1=2 threads=2"}, nullptr},
        {"a, b", FMT_YV12, FMT_YV12, false, {},
         "FilterManager: Failed to load filter ' b', no such filter exists"},
        {"OpenGLDeint,a,myVDPAUthing", FMT_YV12, FMT_YV12, true,
         {"init a 1->1 720x576 opts= threads=2"}, nullptr},
        {"opengl,vdpau", FMT_YV12, FMT_YV12, false, {}, nullptr},
        // Types that do not meet get the "convert" filter between them.
        {"a", FMT_YV12, FMT_ARGB32, true,
         {"init a 1->1 720x576 opts= threads=2", "init b 1->4 720x576 opts= threads=2"},
         nullptr},
        {"a", FMT_ARGB32, FMT_YV12, true,
         {"init b 4->1 720x576 opts= threads=2", "init a 1->1 720x576 opts= threads=2"},
         nullptr},
        {"a=fail", FMT_YV12, FMT_YV12, false,
         {"init a 1->1 720x576 opts=fail threads=2"},
         "FilterManager: failed to load filter a YV12->YV12 with args fail"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.filters);
        FilterProbeClear();
        VideoFrameType in = c.in;
        VideoFrameType out = c.out;
        int width = 720;
        int height = 576;
        int bufsize = -5;
        DebugLogCapture log;
        std::unique_ptr<FilterChain> chain(
            manager.LoadFilters(c.filters, in, out, width, height, bufsize, 2));
        const QByteArray text = log.Collect();
        EXPECT_EQ(chain != nullptr, c.chain);
        EXPECT_EQ(EventsStartingWith("init"), c.inits);
        if (c.logged)
        {
            EXPECT_TRUE(text.contains(c.logged)) << text.constData();
        }
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(width, 720);
    }
}

TEST_F(FilterManagerTest, LoadFiltersReportsTypesSizesAndBuffers)
{
    InstallBoth();
    FilterManager manager;

    // "none" in any case changes nothing at all.
    VideoFrameType in = FMT_NONE;
    VideoFrameType out = FMT_NONE;
    int width = 720;
    int height = 576;
    int bufsize = -5;
    EXPECT_EQ(manager.LoadFilters("NoNe", in, out, width, height, bufsize), nullptr);
    EXPECT_EQ(in, FMT_NONE);
    EXPECT_EQ(out, FMT_NONE);
    EXPECT_EQ(bufsize, -5);

    // Nothing asked, nothing specified: YV12 both ways.
    EXPECT_EQ(manager.LoadFilters("", in, out, width, height, bufsize), nullptr);
    EXPECT_EQ(in, FMT_YV12);
    EXPECT_EQ(out, FMT_YV12);
    EXPECT_EQ(bufsize, 622080);

    // One YV12 filter: the frame's own size.
    in = out = FMT_YV12;
    std::unique_ptr<FilterChain> chain(
        manager.LoadFilters("a", in, out, width, height, bufsize));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(bufsize, 622080);

    // Unspecified types come from the chain's ends; the converted stage
    // needs the larger buffer.
    in = FMT_NONE;
    out = FMT_ARGB32;
    chain.reset(manager.LoadFilters("a", in, out, width, height, bufsize));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(in, FMT_YV12);
    EXPECT_EQ(bufsize, 720 * 576 * 4);

    // An instance without a process function goes at once, its size
    // change stays.
    chain.reset();
    FilterProbeClear();
    in = out = FMT_YV12;
    chain.reset(manager.LoadFilters("a=half:noprocess,b", in, out, width, height,
                                    bufsize));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(EventsStartingWith("cleanup"),
              std::vector<std::string>({"cleanup a options=null info=a"}));
    EXPECT_EQ(EventsStartingWith("init b"),
              std::vector<std::string>({"init b 1->1 360x288 opts= threads=1"}));
    EXPECT_EQ(width, 360);
    EXPECT_EQ(height, 288);
    EXPECT_EQ(bufsize, 360 * 288 * 3 / 2);
    FilterProbeClear();
    VideoFrame_ frame {};
    chain->ProcessFrame(&frame, kScan_Progressive);
    EXPECT_EQ(FilterProbeEvents(), std::vector<std::string>({"process b field=0"}));
}

TEST_F(FilterManagerTest, ConversionWithoutConvertFilterGivesNoChain)
{
    m_a = Install(TEST_FILTER_A_PATH, "alpha.so");
    FilterManager manager;
    VideoFrameType in = FMT_YV12;
    VideoFrameType out = FMT_ARGB32;
    int width = 720;
    int height = 576;
    int bufsize = 0;
    DebugLogCapture log;
    EXPECT_EQ(manager.LoadFilters("a", in, out, width, height, bufsize), nullptr);
    EXPECT_TRUE(log.Collect().contains(
        "FilterManager: format conversion needed but convert filter not found"));
    EXPECT_TRUE(EventsStartingWith("init").empty());
}

TEST_F(FilterManagerTest, ChainRunsInOrderAndOutlivesItsManager)
{
    InstallBoth();
    auto manager = std::make_unique<FilterManager>();
    VideoFrameType in = FMT_YV12;
    VideoFrameType out = FMT_YV12;
    int width = 64;
    int height = 32;
    int bufsize = 0;
    std::unique_ptr<FilterChain> chain(
        manager->LoadFilters("a=x,b", in, out, width, height, bufsize));
    ASSERT_NE(chain, nullptr);

    std::vector<unsigned char> pixels(64 * 32 * 3 / 2, 0);
    VideoFrame_ frame {};
    init_video_frame(&frame, FMT_YV12, pixels.data(), 64, 32,
                     static_cast<int>(pixels.size()));

    const struct { FrameScanType scan; int field; } scans[] = {
        {kScan_Ignore, 0}, {kScan_Detect, 0}, {kScan_Interlaced, 0},
        {kScan_Intr2ndField, 1}, {kScan_Progressive, 0},
    };
    for (const auto &s : scans)
    {
        FilterProbeClear();
        chain->ProcessFrame(&frame, s.scan);
        const std::string field = "field=" + std::to_string(s.field);
        EXPECT_EQ(FilterProbeEvents(), std::vector<std::string>(
                                           {"process a " + field, "process b " + field}))
            << s.scan;
    }
    EXPECT_EQ(pixels[0], 10);
    chain->ProcessFrame(nullptr, kScan_Progressive);

    // The instances keep their libraries and descriptions of their own.
    manager.reset();
    FilterProbeClear();
    chain->ProcessFrame(&frame, kScan_Progressive);
    EXPECT_EQ(FilterProbeEvents().size(), 2U);

    // Options are freed before cleanup, and the library goes after it.
    chain.reset();
    EXPECT_EQ(FilterProbeEvents(),
              std::vector<std::string>({"process a field=0", "process b field=0",
                                        "cleanup a options=null info=a", "unload a",
                                        "cleanup b options=null info=b", "unload b"}));
}

TEST_F(FilterManagerTest, LoadFilterRefusesBadDescriptions)
{
    InstallBoth();
    FilterManager manager;
    int width = 16;
    int height = 16;
    DebugLogCapture log;
    EXPECT_EQ(manager.LoadFilter(nullptr, FMT_YV12, FMT_YV12, width, height,
                                 nullptr, 1), nullptr);
    FilterInfo noLib {};
    noLib.name = "x";
    EXPECT_EQ(manager.LoadFilter(&noLib, FMT_YV12, FMT_YV12, width, height,
                                 nullptr, 1), nullptr);
    FilterInfo gone {};
    gone.name = "x";
    gone.libname = "/nonexistent/filter.so";
    EXPECT_EQ(manager.LoadFilter(&gone, FMT_YV12, FMT_YV12, width, height,
                                 nullptr, 1), nullptr);

    // A caller of its own may pass no options at all.
    VideoFilter *filter = manager.LoadFilter(manager.GetFilterInfo("b"), FMT_YV12,
                                             FMT_YV12, width, height, nullptr, 1);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->options, nullptr);
    EXPECT_EQ(filter->input_type, FMT_YV12);
    EXPECT_NE(filter->info, manager.GetFilterInfo("b"));
    EXPECT_STREQ(filter->info->name, "b");
    FilterChain chain;
    chain.Append(filter);

    const QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("FilterManager: LoadFilter called with NULLFilterInfo"));
    EXPECT_TRUE(out.contains("FilterManager: LoadFilter called with invalid "
                             "FilterInfo (libname is NULL)"));
    EXPECT_TRUE(out.contains("FilterManager: unable to load shared library "
                             "'/nonexistent/filter.so', dlopen reports error "
                             "'/nonexistent/filter.so: cannot open shared object"))
        << out.constData();
}

TEST(LoaderErrorText, LoaderTextElseErrorNumberPerThread)
{
    EXPECT_EQ(dlopen("/nonexistent/lib.so", RTLD_NOW), nullptr);
    const std::string first = LoaderErrorText();
    EXPECT_NE(first.find("/nonexistent/lib.so"), std::string::npos) << first;

    // Nothing pending: the error number.
    errno = ENOENT;
    EXPECT_STREQ(LoaderErrorText(), "dlopen()/dlsym() caused error 2");

    const char *mine = LoaderErrorText();
    const char *theirs = nullptr;
    std::string theirText;
    std::thread other([&]
    {
        errno = EACCES;
        theirs = LoaderErrorText();
        theirText = theirs;
    });
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(theirText, "dlopen()/dlsym() caused error 13");
}
