#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>

#include "paintertesthelpers.h"
#include "zorvimagereader.h"

namespace {

ZorvImage *Filled(ProbePainter &painter, QSize size, QColor colour,
                  QImage::Format format = QImage::Format_ARGB32)
{
    QImage pixels(size, format);
    pixels.fill(colour);
    ZorvImage *im = painter.GetFormatImage();
    im->Assign(pixels);
    return im;
}

} // namespace

TEST(ZorvImageTransforms, ResizeToItsOwnSizeChangesNothing)
{
    ProbePainter painter;
    ZorvImage *im = Filled(painter, {40, 30}, Qt::red);
    im->SetChanged(false);
    const uchar *before = im->constBits();
    im->Resize(QSize(40, 30));
    EXPECT_FALSE(im->IsChanged());
    EXPECT_EQ(before, im->constBits());

    im->Resize(QSize(80, 20), true);
    EXPECT_EQ(QSize(26, 20), im->size());
    EXPECT_TRUE(im->IsChanged());
    im->Resize(QSize(80, 20));
    EXPECT_EQ(QSize(80, 20), im->size());
    im->DecrRef();
}

TEST(ZorvImageTransforms, GradientsAreRedrawnInTheirDirection)
{
    ProbePainter painter;
    ZorvImage *im = ZorvImage::Gradient(&painter, QSize(100, 40), Qt::black,
                                        Qt::white, 200, FillLeftToRight);
    ASSERT_NE(nullptr, im);
    EXPECT_TRUE(im->IsGradient());
    EXPECT_EQ(1, Refs(im));

    im->Resize(QSize(300, 90));
    ASSERT_EQ(QSize(300, 90), im->size());
    // Inside the boundary line: dark on the left, light on the right, the
    // same down a column.
    const QColor left = im->pixelColor(5, 45);
    const QColor right = im->pixelColor(294, 45);
    EXPECT_LT(left.red() + 150, right.red());
    EXPECT_EQ(im->pixelColor(150, 5), im->pixelColor(150, 84));
    EXPECT_EQ(200, im->pixelColor(150, 45).alpha());
    // The one-pixel boundary.
    EXPECT_EQ(QColor(0, 0, 0, 200), im->pixelColor(150, 0));
    EXPECT_EQ(QColor(0, 0, 0, 200), im->pixelColor(299, 45));
    im->DecrRef();
}

TEST(ZorvImageTransforms, ReflectionBelowFadesFrom170Once)
{
    ProbePainter painter;
    ZorvImage *im = Filled(painter, {100, 60}, Qt::red);
    im->Reflect(ReflectVertical, 0, 100, 50, 4);
    ASSERT_EQ(QSize(100, 94), im->size());
    EXPECT_TRUE(im->IsReflected());

    EXPECT_EQ(255, qAlpha(im->pixel(50, 59)));
    for (int y = 60; y < 64; ++y)
        EXPECT_EQ(0, qAlpha(im->pixel(50, y))) << y;  // the spacing
    // The fade starts at 170; its first row is sampled half a row in.
    EXPECT_NEAR(170, qAlpha(im->pixel(50, 64)), 4);
    int previous = 255;
    for (int y = 64; y < 94; ++y)
    {
        const int alpha = qAlpha(im->pixel(50, y));
        EXPECT_LE(alpha, previous) << y;
        previous = alpha;
    }
    EXPECT_LT(previous, 20);

    im->Reflect(ReflectVertical, 0, 100, 50, 4);
    EXPECT_EQ(QSize(100, 94), im->size());
    im->DecrRef();

    // To the right, whole length, half width.
    ZorvImage *side = Filled(painter, {100, 60}, Qt::blue);
    side->Reflect(ReflectHorizontal, 0, 50, 100, 0);
    EXPECT_EQ(QSize(150, 60), side->size());
    EXPECT_NEAR(170, qAlpha(side->pixel(100, 30)), 4);
    side->DecrRef();
}

TEST(ZorvImageTransforms, YUVAndGreyConvertOnce)
{
    ProbePainter painter;
    struct Case { QColor rgb; QColor yuv; };
    const Case cases[] = {
        {QColor(255, 255, 255, 255), QColor(254, 128, 128, 255)},
        {QColor(0, 0, 0, 128), QColor(0, 128, 128, 128)},
        {QColor(255, 0, 0, 255), QColor(76, 85, 255, 255)},
    };
    for (const Case &c : cases)
    {
        for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888})
        {
            ZorvImage *im = Filled(painter, {4, 3}, c.rgb, format);
            im->ConvertToYUV();
            im->ConvertToYUV();
            QColor expected = c.yuv;
            if (format == QImage::Format_RGB888)
                expected.setAlpha(255);
            EXPECT_EQ(expected, im->pixelColor(3, 2))
                << c.rgb.name(QColor::HexArgb).toStdString() << " " << format;
            im->DecrRef();
        }
    }

    // Marked as YUV already: left alone.
    ZorvImage *marked = Filled(painter, {2, 2}, Qt::white);
    marked->SetToYUV();
    marked->ConvertToYUV();
    EXPECT_EQ(QColor(Qt::white), marked->pixelColor(1, 1));
    marked->DecrRef();

    ZorvImage *grey = Filled(painter, {2, 2}, QColor(200, 100, 50, 77));
    grey->ToGreyscale();
    const int g = (200 * 11 + 100 * 16 + 50 * 5) / 32;
    EXPECT_EQ(QColor(g, g, g, 77), grey->pixelColor(1, 1));
    grey->DecrRef();
}

TEST(ZorvImageLoading, ReadersThatCannotReadGiveFalse)
{
    ProbePainter painter;
    ZorvImage *im = painter.GetFormatImage();
    EXPECT_FALSE(im->Load(static_cast<ZorvImageReader *>(nullptr)));

    ZorvImageReader missing("/nonexistent/dir/picture.png");
    EXPECT_FALSE(im->Load(&missing));
    EXPECT_TRUE(im->isNull());

    EXPECT_FALSE(im->Load("/nonexistent/dir/picture.png", false));
    EXPECT_TRUE(im->isNull());
    EXPECT_EQ("/nonexistent/dir/picture.png", im->GetFileName());
    im->DecrRef();
}
