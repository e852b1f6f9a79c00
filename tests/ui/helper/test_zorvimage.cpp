#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fakefileserver.h"
#include "httpfixture.h"
#include "logcapture.h"
#include "tempdir.h"
#include "themedhelpertest.h"
#include "zorvimagereader.h"

namespace {

// Painter images loaded from every kind of name, with a file server for
// "zorv://" names (it is also the master) and a web server on loopback.
class ZorvImageLoadTest : public ThemedHelperTest
{
  protected:
    void SetUp(void) override
    {
        ThemedHelperTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_files.IsValid());
        m_server = std::make_unique<FakeFileServer>(m_files.Path());
        ASSERT_TRUE(m_server->IsListening());
        Override("MasterServerIP", "127.0.0.1");
        Override("MasterServerPort", QString::number(m_server->Port()));

        m_http.setRoute("/pic.png", Route(200, Png({30, 20})));
        m_http.setRoute("/gone.png", Route(404, "no such picture"));
    }

    void TearDown(void) override
    {
        m_server.reset();
        ThemedHelperTest::TearDown();
    }

    static HttpRoute Route(int status, const QByteArray &body)
    {
        HttpRoute route;
        route.status = status;
        route.reason = status == 200 ? "OK" : "Not Found";
        route.body = body;
        return route;
    }

    QString ZorvUrl(const QString &name) const
    {
        return QString("zorv://Videos@127.0.0.1:%1/%2")
            .arg(m_server->Port()).arg(name);
    }

    TempDir                         m_files;
    std::unique_ptr<FakeFileServer> m_server;
    HttpFixture                     m_http;
};

} // namespace

TEST_F(ZorvImageLoadTest, LoadIsTrueOnlyWithPixels)
{
    WritePng(m_files.FilePath("pic.png"), {30, 20});
    QFile junk(m_files.FilePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();

    struct Case
    {
        QString name;
        bool    loads;
    };
    const Case cases[] = {
        {m_files.FilePath("pic.png"), true},
        {ZorvUrl("pic.png"), true},
        {m_http.url("/pic.png"), true},
        {m_files.FilePath("missing.png"), false},
        {m_files.FilePath("junk.png"), false},
        {ZorvUrl("missing.png"), false},
        {m_http.url("/gone.png"), false},
    };
    for (const Case &c : cases)
    {
        ZorvImage *im = Image({5, 5});
        EXPECT_EQ(c.loads, im->Load(c.name, false)) << c.name.toStdString();
        EXPECT_EQ(c.name, im->GetFileName());
        if (c.loads)
            EXPECT_EQ(QSize(30, 20), im->size()) << c.name.toStdString();
        else
            EXPECT_TRUE(im->isNull()) << c.name.toStdString();
        im->DecrRef();
    }
}

TEST_F(ZorvImageLoadTest, ReaderFallsBackToTheThemeButNotOutOfIt)
{
    WritePng(m_theme + "onlytheme.png", {12, 8});
    WritePng(m_installed + "outside.png", {12, 8});
    ASSERT_FALSE(QFile::exists("onlytheme.png"));
    ASSERT_FALSE(QFile::exists("../outside.png"));

    struct Case
    {
        QString name;
        bool    reads;
    };
    const Case cases[] = {
        {"onlytheme.png", true},
        {m_theme + "onlytheme.png", true},
        {"../outside.png", false},
        {"sub/../../outside.png", false},
        {"absent.png", false},
        {m_http.url("/pic.png"), true},
        {m_http.url("/gone.png"), false},
    };
    for (const Case &c : cases)
    {
        ZorvImageReader reader(c.name);
        ZorvImage *im = Image({5, 5});
        EXPECT_EQ(c.reads, im->Load(&reader)) << c.name.toStdString();
        im->DecrRef();
    }

    // A link inside the theme that leads out of it is not the theme's.
    ASSERT_TRUE(QFile::link(m_installed + "outside.png",
                            m_theme + "leak.png"));
    ZorvImageReader leak("leak.png");
    ZorvImage *im = Image({5, 5});
    EXPECT_FALSE(im->Load(&leak));
    im->DecrRef();
}

TEST_F(ThemedHelperTest, CachedImageReleasedToZeroIsReported)
{
    ZorvImage *im = Image({16, 16});
    EXPECT_EQ(0, im->GetCacheSize());
    im->SetIsInCache(true);
    EXPECT_EQ(16 * 16 * 4, im->GetCacheSize());

    DebugLogCapture log;
    im->DecrRef();
    EXPECT_TRUE(log.Collect().contains(
        "Image should be removed from cache prior to deletion."));
}
