#include <gtest/gtest.h>

#include <QBrush>
#include <QLinearGradient>
#include <QPen>

#include "paintertesthelpers.h"
#include "zorvpainter_yuva.h"

namespace {

// Counts the images it makes, as the renders of its string cache.
class TestYUVAPainter : public ZorvYUVAPainter
{
  public:
    int ConvertedFonts(void) const { return m_convertedFonts.size(); }
    bool HasConverted(const ZorvFontProperties &font) const
    {
        return m_convertedFonts.contains(font.GetHash());
    }
    int m_made {0};

  protected:
    ZorvImage *GetFormatImagePriv(void) override
    {
        ++m_made;
        return ZorvYUVAPainter::GetFormatImagePriv();
    }
};

QImage Overlay(void)
{
    QImage target(200, 100, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    return target;
}

} // namespace

TEST(ZorvYUVAPainter, ColoursConvertLikeImages)
{
    struct Case { QColor rgb; QColor yuv; };
    const Case cases[] = {
        {QColor(255, 255, 255, 10), QColor(254, 128, 128, 10)},
        {QColor(0, 0, 0, 200), QColor(0, 128, 128, 200)},
        {QColor(255, 0, 0), QColor(76, 85, 255)},
        {QColor(0, 0, 255), QColor(29, 255, 108)},
    };
    TestYUVAPainter painter;
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.yuv, RGBToYUV(c.rgb)) << c.rgb.name().toStdString();

        // A one-pixel picture of the colour agrees.
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.fill(c.rgb);
        ZorvImage *im = painter.GetFormatImage();
        im->Assign(pixel);
        im->ConvertToYUV();
        EXPECT_EQ(c.yuv, im->pixelColor(0, 0)) << c.rgb.name().toStdString();
        im->DecrRef();
    }
}

TEST(ZorvYUVAPainter, TextConvertsItsFontAndRendersOnce)
{
    TestYUVAPainter painter;
    EXPECT_EQ("YUVA", painter.GetName());
    QImage target = Overlay();
    const QRect area(0, 0, 200, 40);
    const ZorvFontProperties font = TestFont(Qt::white, 30);

    painter.Begin(&target);
    painter.DrawText(area, "Wide", 0, font, 255, area);
    painter.DrawText(area.translated(0, 50), "Wide", 0, font, 255,
                     area.translated(0, 50));
    painter.End();
    EXPECT_EQ(1, painter.ConvertedFonts());
    EXPECT_EQ(1, painter.m_made);

    // Fully covered pixels carry the converted colour, as drawn.
    int opaque = 0;
    for (int y = 0; y < target.height(); ++y)
    {
        for (int x = 0; x < target.width(); ++x)
        {
            const QRgb p = target.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            ++opaque;
            ASSERT_EQ(qRgb(254, 128, 128), p | 0xFF000000) << x << "," << y;
        }
    }
    EXPECT_GT(opaque, 0);

    // Shadow and outline colours are converted too.
    ZorvFontProperties decorated = TestFont(Qt::white);
    decorated.SetShadow(true, QPoint(2, 2), Qt::red, 100);
    decorated.SetOutline(true, Qt::black, 1, 200);
    ZorvFontProperties *converted = painter.GetConvertedFont(decorated);
    ASSERT_NE(nullptr, converted);
    QPoint offset;
    QColor colour;
    int alpha = 0;
    converted->GetShadow(offset, colour, alpha);
    EXPECT_EQ(QColor(76, 85, 255), colour);
    EXPECT_EQ(QPoint(2, 2), offset);
    EXPECT_EQ(100, alpha);
    int size = 0;
    converted->GetOutline(colour, size, alpha);
    EXPECT_EQ(QColor(0, 128, 128), colour);
    EXPECT_EQ(1, size);
    EXPECT_EQ(200, alpha);
    EXPECT_EQ(QColor(254, 128, 128), converted->color());
}

TEST(ZorvYUVAPainter, ConvertedFontsAreKeptForThe32MostRecent)
{
    TestYUVAPainter painter;
    QList<ZorvFontProperties> fonts;
    for (int i = 0; i < 33; ++i)
        fonts << TestFont(QColor(i, 100, 200));

    for (int i = 0; i < 32; ++i)
        painter.GetConvertedFont(fonts[i]);
    EXPECT_EQ(32, painter.ConvertedFonts());
    painter.GetConvertedFont(fonts[0]);   // most recent again
    painter.GetConvertedFont(fonts[32]);  // evicts the least recent: 1
    EXPECT_EQ(32, painter.ConvertedFonts());
    EXPECT_TRUE(painter.HasConverted(fonts[0]));
    EXPECT_FALSE(painter.HasConverted(fonts[1]));

    ZorvFontProperties *again = painter.GetConvertedFont(fonts[1]);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(RGBToYUV(QColor(1, 100, 200)), again->color());
    EXPECT_TRUE(painter.HasConverted(fonts[1]));
    EXPECT_FALSE(painter.HasConverted(fonts[2]));
    EXPECT_EQ(32, painter.ConvertedFonts());
}

TEST(ZorvYUVAPainter, PicturesAndShapesConvertOnce)
{
    TestYUVAPainter painter;
    QImage target = Overlay();

    QImage rgb(10, 10, QImage::Format_RGB888);
    rgb.fill(Qt::red);
    ZorvImage *im = painter.GetFormatImage();
    im->Assign(rgb);

    painter.Begin(&target);
    painter.DrawImage(0, 0, im, 255);
    EXPECT_EQ(QImage::Format_ARGB32, im->format());
    EXPECT_EQ(QColor(76, 85, 255), im->pixelColor(5, 5));
    painter.DrawImage(50, 0, im, 255);
    painter.End();
    EXPECT_EQ(QColor(76, 85, 255), im->pixelColor(5, 5));
    EXPECT_EQ(QColor(76, 85, 255), target.pixelColor(55, 5));
    im->DecrRef();

    const int made = painter.m_made;
    const QPen pen(Qt::NoPen);
    painter.Begin(&target);
    painter.DrawRect(QRect(0, 50, 20, 20), QBrush(Qt::white), pen, 255);
    painter.DrawRect(QRect(30, 50, 20, 20), QBrush(Qt::white), pen, 255);
    painter.DrawEllipse(QRect(60, 50, 20, 20), QBrush(Qt::red), pen, 255);
    painter.DrawRoundRect(QRect(90, 50, 40, 20), 5, QBrush(Qt::red), pen, 255);
    QLinearGradient gradient(0, 0, 20, 0);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::white);
    painter.DrawRect(QRect(140, 50, 20, 20), QBrush(gradient), pen, 255);
    painter.End();
    EXPECT_EQ(made + 4, painter.m_made);
    EXPECT_EQ(QColor(254, 128, 128), target.pixelColor(10, 60));
    EXPECT_EQ(QColor(254, 128, 128), target.pixelColor(40, 60));
    EXPECT_EQ(QColor(76, 85, 255), target.pixelColor(70, 60));
    EXPECT_EQ(QColor(76, 85, 255), target.pixelColor(110, 60));
    EXPECT_EQ(QColor(254, 128, 128), target.pixelColor(150, 60));
}
