#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>

#include "httpfixture.h"
#include "logcapture.h"
#include "tempdir.h"
#include "themedhelpertest.h"

namespace {

class ScaledImageTest : public ThemedHelperTest
{
  protected:
    void WriteLook(const QByteArray &text)
    {
        QFile look(m_theme + "qtlook.txt");
        ASSERT_TRUE(look.open(QIODevice::WriteOnly | QIODevice::Truncate));
        look.write(text);
        look.close();
        m_ui->LoadQtConfig();
    }

    static QSize BackgroundSize(const QWidget &widget)
    {
        return widget.palette().brush(widget.backgroundRole()).texture().size();
    }
};

} // namespace

TEST_F(ScaledImageTest, ThemeImagesScaleFromTheBaseSizeToTheUI)
{
    WritePng(m_installed + "default/only.png", {100, 50});

    std::unique_ptr<QImage> image(m_ui->LoadScaleImage("only.png"));
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(QSize(160, 60), image->size());

    std::unique_ptr<QPixmap> pixmap(m_ui->LoadScalePixmap("only.png"));
    ASSERT_NE(nullptr, pixmap);
    EXPECT_EQ(QSize(160, 60), pixmap->size());

    // The painter image loads through the same path, or unscaled.
    ZorvImage *im = m_painter.GetFormatImage();
    EXPECT_TRUE(im->Load("only.png", true));
    EXPECT_EQ(QSize(160, 60), im->size());
    EXPECT_TRUE(im->Load(m_installed + "default/only.png", false));
    EXPECT_EQ(QSize(100, 50), im->size());
    EXPECT_FALSE(im->Load("absent.png", true));
    im->DecrRef();

    SetUISize(800, 600);
    m_ui->LoadQtConfig();
    image.reset(m_ui->LoadScaleImage("only.png"));
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(QSize(100, 50), image->size());
    pixmap.reset(m_ui->LoadScalePixmap("only.png"));
    ASSERT_NE(nullptr, pixmap);
    EXPECT_EQ(QSize(100, 50), pixmap->size());
}

TEST_F(ScaledImageTest, FilesThatCannotBeLoaded)
{
    QFile text(m_theme + "notimage.png");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text, no picture");
    text.close();

    struct Case { const char *name; const char *error; };
    const Case cases[] = {
        {"notimage.png", "LoadScaleImage(%1) failed to load image"},
        {"missing.png", "LoadScaleImage(%1) Unable to find image file"},
    };
    for (const Case &c : cases)
    {
        DebugLogCapture log;
        EXPECT_EQ(nullptr, m_ui->LoadScaleImage(c.name)) << c.name;
        QString name = c.name;
        m_ui->FindThemeFile(name);
        EXPECT_TRUE(log.Collect().contains(
            QString(c.error).arg(name).toUtf8())) << c.name;
    }
    EXPECT_EQ(nullptr, m_ui->LoadScaleImage(""));
    EXPECT_EQ(nullptr, m_ui->LoadScalePixmap(""));
}

TEST_F(ScaledImageTest, WebImagesLoadOnlyThroughTheImageLoader)
{
    HttpFixture http;
    HttpRoute route;
    route.body = Png({100, 50});
    http.setRoute("/remote.png", route);
    const QString url = http.url("/remote.png");

    std::unique_ptr<QImage> image(m_ui->LoadScaleImage(url));
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(QSize(160, 60), image->size());
    EXPECT_EQ(1, http.hits("/remote.png"));

    DebugLogCapture log;
    EXPECT_EQ(nullptr, m_ui->LoadScalePixmap(url));
    EXPECT_TRUE(log.Collect().contains(
        QString("LoadScalePixmap(%1)Unable to find image file").arg(url).toUtf8()));
    EXPECT_EQ(1, http.hits("/remote.png"));

    HttpRoute gone;
    gone.status = 404;
    gone.reason = "Not Found";
    http.setRoute("/gone.png", gone);
    {
        DebugLogCapture failed;
        EXPECT_EQ(nullptr, m_ui->LoadScaleImage(http.url("/gone.png")));
        EXPECT_TRUE(failed.Collect().contains("failed to load remote image"));
    }
}

TEST_F(ScaledImageTest, ZorvNameWithoutSlashesIsALocalPath)
{
    TempDir cwd;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.Path()));
    WritePng(cwd.FilePath("zorv:pic.png"), {100, 50});

    std::unique_ptr<QPixmap> pixmap(m_ui->LoadScalePixmap("zorv:pic.png"));
    QDir::setCurrent(saved);
    ASSERT_NE(nullptr, pixmap);
    EXPECT_EQ(QSize(160, 60), pixmap->size());
}

TEST_F(ScaledImageTest, LookFileSetsPaletteRoles)
{
    WriteLook("ActiveHighlightedText=#ff0000\n"
              "InactiveBase=#00ff00\n"
              "ActiveButton=\n");
    QWidget plain;
    QWidget themed;
    m_ui->ThemeWidget(&themed);

    const QPalette &pal = themed.palette();
    EXPECT_EQ(QColor("#ff0000"), pal.color(QPalette::Active,
                                           QPalette::HighlightedText));
    EXPECT_EQ(QColor("#00ff00"), pal.color(QPalette::Inactive, QPalette::Base));
    EXPECT_EQ(plain.palette().color(QPalette::Inactive,
                                    QPalette::HighlightedText),
              pal.color(QPalette::Inactive, QPalette::HighlightedText));
    EXPECT_EQ(plain.palette().color(QPalette::Active, QPalette::Button),
              pal.color(QPalette::Active, QPalette::Button));
}

TEST_F(ScaledImageTest, BackgroundImageWinsOverTiles)
{
    WritePng(m_theme + "bg.png", {100, 50});
    WritePng(m_theme + "tile.png", {10, 10});

    WriteLook("BackgroundPixmap=bg.png\nTiledBackgroundPixmap=tile.png\n");
    QWidget first;
    m_ui->ThemeWidget(&first);
    EXPECT_EQ(QSize(160, 60), BackgroundSize(first));

    // Applied once: later widgets get the stored look without a load.
    {
        DebugLogCapture log;
        QWidget second;
        m_ui->ThemeWidget(&second);
        EXPECT_FALSE(log.Collect().contains("LoadScalePixmap("));
        EXPECT_EQ(QSize(160, 60), BackgroundSize(second));
    }

    WriteLook("TiledBackgroundPixmap=tile.png\n");
    QWidget tiled;
    m_ui->ThemeWidget(&tiled);
    EXPECT_EQ(QSize(1280, 720), BackgroundSize(tiled));
    QImage tiles = tiled.palette().brush(tiled.backgroundRole()).textureImage();
    EXPECT_EQ(QColor(Qt::red).rgb(), tiles.pixel(1279, 719));
}
