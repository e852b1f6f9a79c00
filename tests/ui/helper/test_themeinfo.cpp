#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/zorvcorecontext.h"
#include "helperenv.h"
#include "httpfixture.h"
#include "network/zorvdownloadmanager.h"
#include "system/zorvdirs.h"
#include "logcapture.h"
#include "tempdir.h"
#include "themeinfo.h"

namespace {

// A theme directory with the given "themeinfo.xml" text (none when null).
QString MakeTheme(const TempDir &dir, const QString &name, const char *xml)
{
    QString path = dir.Path() + "/" + name;
    QDir().mkpath(path);
    if (xml)
    {
        QFile f(path + "/themeinfo.xml");
        f.open(QIODevice::WriteOnly);
        f.write(xml);
    }
    return path;
}

const char kFull[] =
    "<themeinfo>\n"
    "  <name>First</name>\n"
    "  <name>Second</name>\n"
    "  <aspect>16:10</aspect>\n"
    "  <baseres>1280x720</baseres>\n"
    "  <types><type>UI</type><other>OSD</other><type>Menu</type></types>\n"
    "  <version><major>2</major><minor>13</minor></version>\n"
    "  <author><name>Ann</name><email>ann@example.org</email></author>\n"
    "  <detail>\n"
    "    <thumbnail name=\"small\">small.png</thumbnail>\n"
    "    <thumbnail name=\"preview\">preview.png</thumbnail>\n"
    "    <description>Dark and wide</description>\n"
    "  </detail>\n"
    "  <downloadinfo><url>http://example.org/t.zip</url></downloadinfo>\n"
    "</themeinfo>\n";

} // namespace

TEST(ThemeInfo, ReadsEveryField)
{
    TempDir dir;
    QString path = MakeTheme(dir, "Wide", kFull);
    ThemeInfo info(path);

    EXPECT_EQ(QString("Second"), info.GetName());
    EXPECT_TRUE(info.IsWide());
    EXPECT_EQ(QSize(1280, 720), *info.GetBaseRes());
    EXPECT_EQ(kThemeTypeUI | kThemeTypeMenu, info.GetType());
    EXPECT_EQ(path + "/preview.png", info.GetPreviewPath());
    EXPECT_EQ(QString("Dark and wide"), info.GetDescription());
    EXPECT_EQ(QString("http://example.org/t.zip"), info.GetDownloadURL());
    EXPECT_EQ(QString("Wide"), info.GetDirectoryName());
    EXPECT_TRUE(info.GetThemeWebSite().isEmpty());

    InfoMap map;
    info.ToMap(map);
    EXPECT_EQ(QString("2"), map["majorversion"]);
    EXPECT_EQ(QString("13"), map["minorversion"]);
    EXPECT_EQ(QString("2.13"), map["version"]);
    EXPECT_EQ(QString("1280x720"), map["resolution"]);
    EXPECT_EQ(QString("ann@example.org"), map["authoremail"]);
}

TEST(ThemeInfo, ValuesThatDoNotQuiteMatch)
{
    struct Case { const char *xml; QSize base; bool wide; int type; };
    const Case cases[] = {
        {"<t><baseres>1280X720</baseres></t>", {0, 0}, false, 0},
        {"<t><aspect>16:9 </aspect></t>", {800, 600}, false, 0},
        {"<t><aspect>4:3</aspect></t>", {800, 600}, false, 0},
        {"<t><aspect>16:9</aspect></t>", {800, 600}, true, 0},
        {"<t><types><type>OSD</type></types></t>", {800, 600}, false, 2},
    };
    TempDir dir;
    int n = 0;
    for (const auto &c : cases)
    {
        ThemeInfo info(MakeTheme(dir, QString("t%1").arg(n++), c.xml));
        EXPECT_EQ(c.base, *info.GetBaseRes()) << c.xml;
        EXPECT_EQ(c.wide, info.IsWide()) << c.xml;
        EXPECT_EQ(c.type, info.GetType()) << c.xml;
    }
}

TEST(ThemeInfo, UnknownTypeIsReportedWithItsLine)
{
    TempDir dir;
    QString path = MakeTheme(dir, "Lower",
                             "<themeinfo>\n<types>\n"
                             "<type name=\"x\">ui</type>\n"
                             "</types>\n</themeinfo>\n");
    DebugLogCapture log;
    ThemeInfo info(path);
    QByteArray out = log.Collect();
    EXPECT_EQ(0, info.GetType());
    EXPECT_TRUE(out.contains("Invalid theme type\n\t\t\tLocation: Lower @ 3\n"
                             "\t\t\tName: 'x'\tType: 'type'"))
        << out.constData();
}

TEST(ThemeInfo, MissingOrBrokenFileKeepsTheDefaults)
{
    TempDir dir;
    QString empty = MakeTheme(dir, "Empty", nullptr);
    QString broken = MakeTheme(dir, "Broken", "<themeinfo><name>x</nam");

    DebugLogCapture log;
    ThemeInfo missing(empty);
    ThemeInfo bad(broken);
    QByteArray out = log.Collect();

    for (const ThemeInfo *info : {&missing, &bad})
    {
        EXPECT_EQ(0, info->GetType());
        EXPECT_EQ(QSize(800, 600), *info->GetBaseRes());
        EXPECT_FALSE(info->IsWide());
        EXPECT_TRUE(info->GetName().isEmpty());
    }
    int open = out.indexOf("ThemeInfo: Unable to open themeinfo.xml for " +
                           empty.toUtf8() + "/themeinfo.xml");
    int gone = out.indexOf("ThemeInfo: The theme (" + empty.toUtf8() +
                           ") is missing a themeinfo.xml file.");
    EXPECT_GE(open, 0) << out.constData();
    EXPECT_GT(gone, open) << out.constData();
    EXPECT_TRUE(out.contains("Unable to parse themeinfo.xml for " +
                             broken.toUtf8() + "/themeinfo.xml"));
}

TEST(ThemeInfo, ReadsFromAURL)
{
    // The download manager keeps its disk cache in this process's own
    // configuration directory.
    HelperConfDir();
    InitializeZorvDirs();
    if (!gCoreContext)
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
    HttpFixture http;
    HttpRoute route;
    route.body = kFull;
    route.headers << qMakePair(QByteArray("Content-Type"),
                               QByteArray("text/xml"));
    http.setRoute("/themes/Remote/themeinfo.xml", route);
    HttpRoute junk;
    junk.body = "not xml at all <";
    http.setRoute("/themes/Junk/themeinfo.xml", junk);

    QString url = http.url("/themes/Remote");
    ThemeInfo info(url);
    EXPECT_EQ(url, info.GetLocalURL());
    EXPECT_EQ(QString("Second"), info.GetName());
    EXPECT_EQ(url + "/preview.png", info.GetPreviewPath());
    EXPECT_EQ(QSize(1280, 720), *info.GetBaseRes());

    DebugLogCapture log;
    ThemeInfo missing(http.url("/themes/Nowhere"));
    ThemeInfo junkInfo(http.url("/themes/Junk"));
    QByteArray out = log.Collect();
    EXPECT_EQ(0, missing.GetType());
    EXPECT_EQ(QSize(800, 600), *junkInfo.GetBaseRes());
    EXPECT_TRUE(out.contains("is missing a themeinfo.xml file."));
    EXPECT_TRUE(out.contains("Unable to parse themeinfo.xml for " +
                             http.url("/themes/Junk").toUtf8()));
    ShutdownZorvDownloadManager();
}
