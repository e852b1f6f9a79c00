#include <gtest/gtest.h>

#include <QBrush>
#include <QLinearGradient>
#include <QPen>
#include <QSet>
#include <memory>

#include "logcapture.h"
#include "paintertesthelpers.h"
#include "textpasses_p.h"

namespace {

const QRect kArea(100, 50, 200, 40);

} // namespace

TEST(ZorvPainterStringCache, SameTextRendersOnceAndMovesToTheBack)
{
    ProbePainter painter;
    const ZorvFontProperties font = TestFont();

    painter.DrawText(kArea, "first", 0, font, 255, kArea);
    painter.DrawText(kArea, "second", 0, font, 255, kArea);
    ASSERT_EQ(2, painter.m_made);
    const QString firstKey = painter.Expiry().first();

    painter.DrawText(kArea, "first", 0, font, 255, kArea);
    EXPECT_EQ(2, painter.m_made);
    ASSERT_EQ(2, painter.Expiry().size());
    EXPECT_EQ(firstKey, painter.Expiry().last());

    // Another position of the same size draws the same image there.
    painter.DrawText(kArea.translated(300, 200), "first", 0, font, 255,
                     kArea.translated(300, 200));
    EXPECT_EQ(2, painter.m_made);
    ASSERT_EQ(4, painter.m_draws.size());
    EXPECT_EQ(painter.m_draws[0].image, painter.m_draws[3].image);
    EXPECT_EQ(QPoint(400, 250), painter.m_draws[3].dest.topLeft());
    EXPECT_EQ(QSize(200, 40), painter.m_draws[0].image->size());
    // The cache keeps the only reference once the draw is done.
    EXPECT_EQ(1, Refs(painter.m_draws[0].image));
}

TEST(ZorvPainterStringCache, EveryPartOfTheKeyMakesANewEntry)
{
    struct Case
    {
        const char *what;
        QRect       area;
        int         flags;
        QColor      colour;
    };
    const Case cases[] = {
        {"colour", kArea, 0, Qt::red},
        {"flags", kArea, Qt::AlignRight, Qt::white},
        {"width", QRect(100, 50, 201, 40), 0, Qt::white},
        {"height", QRect(100, 50, 200, 41), 0, Qt::white},
    };
    for (const Case &c : cases)
    {
        ProbePainter painter;
        painter.DrawText(kArea, "text", 0, TestFont(), 255, kArea);
        painter.DrawText(c.area, "text", c.flags, TestFont(c.colour), 255,
                         c.area);
        EXPECT_EQ(2, painter.m_made) << c.what;
        EXPECT_EQ(2, painter.CacheEntries()) << c.what;
    }

    // Numbers next to each other must not run together: 12 x 34 and
    // 123 x 4 are different images.
    ProbePainter painter;
    const QRect a(0, 0, 12, 34);
    const QRect b(0, 0, 123, 4);
    painter.DrawText(a, "x", 0, TestFont(), 255, a);
    painter.DrawText(b, "x", 0, TestFont(), 255, b);
    EXPECT_EQ(2, painter.m_made);
    ASSERT_EQ(2, painter.m_draws.size());
    EXPECT_EQ(QSize(12, 34), painter.m_draws[0].image->size());
    EXPECT_EQ(QSize(123, 4), painter.m_draws[1].image->size());
}

TEST(ZorvPainterDrawText, BoundRectangleCutsTheSource)
{
    struct Case
    {
        const char *what;
        QRect       bound;
        bool        drawn;
        QRect       dest;
        QRect       src;
    };
    const Case cases[] = {
        {"equal", kArea, true, kArea, QRect(0, 0, 200, 40)},
        {"10 px right", QRect(110, 50, 190, 40), true, QRect(110, 50, 190, 40),
         QRect(10, 0, 190, 40)},
        {"starts left", QRect(80, 50, 100, 40), true, QRect(100, 50, 80, 40),
         QRect(0, 0, 80, 40)},
        {"5 px lower", QRect(100, 55, 200, 20), true, QRect(100, 55, 200, 20),
         QRect(0, 5, 200, 20)},
        {"starts above", QRect(100, 40, 200, 30), true, QRect(100, 50, 200, 20),
         QRect(0, 0, 200, 20)},
        {"entirely left", QRect(0, 50, 50, 40), false, {}, {}},
        {"entirely above", QRect(100, 0, 200, 50), false, {}, {}},
    };
    for (const Case &c : cases)
    {
        ProbePainter painter;
        painter.DrawText(kArea, "bounded", 0, TestFont(), 200, c.bound);
        ASSERT_EQ(1, painter.m_made) << c.what;
        if (!c.drawn)
        {
            EXPECT_TRUE(painter.m_draws.isEmpty()) << c.what;
            // Only the cache's reference is left.
            ZorvImage *im = painter.GetImageFromString("bounded", 0, kArea,
                                                       TestFont());
            ASSERT_NE(nullptr, im);
            EXPECT_EQ(1, Refs(im) - 1) << c.what;
            im->DecrRef();
            continue;
        }
        ASSERT_EQ(1, painter.m_draws.size()) << c.what;
        const DrawCall &draw = painter.m_draws.first();
        EXPECT_EQ(c.dest.topLeft(), draw.dest.topLeft()) << c.what;
        EXPECT_EQ(c.src, draw.src) << c.what;
        EXPECT_EQ(200, draw.alpha) << c.what;
        EXPECT_EQ(1, Refs(draw.image)) << c.what;
    }
}

TEST(ZorvPainterDrawText, OutlineIsTracedAroundTheTextAfterTheShadow)
{
    ZorvFontProperties font = TestFont();
    font.SetShadow(true, QPoint(3, 4), Qt::black, 120);
    font.SetOutline(true, Qt::blue, 2, 255);
    QPoint offset;
    font.GetOffset(offset);

    const QVector<TextPass> passes = TextRenderPasses(font, QSize(200, 40));
    ASSERT_EQ(19, passes.size());
    EXPECT_EQ(TextPass::Shadow, passes.first().kind);
    EXPECT_EQ(QPoint(3, 4) + offset, passes.first().rect.topLeft());
    EXPECT_EQ(120, passes.first().pen.color().alpha());
    EXPECT_EQ(TextPass::Text, passes.last().kind);
    EXPECT_EQ(offset, passes.last().rect.topLeft());
    EXPECT_EQ(QSize(200, 40), passes.last().rect.size());

    // 17 faint passes walk the square ring of half-width 2 and close it.
    QSet<QPair<int, int>> ring;
    for (int i = 1; i <= 17; ++i)
    {
        const TextPass &pass = passes[i];
        ASSERT_EQ(TextPass::Outline, pass.kind) << i;
        EXPECT_EQ(16, pass.pen.color().alpha()) << i;
        const QPoint d = pass.rect.topLeft() - offset;
        EXPECT_EQ(2, qMax(qAbs(d.x()), qAbs(d.y()))) << i;
        if (i > 1)
        {
            const QPoint step = pass.rect.topLeft() - passes[i - 1].rect.topLeft();
            EXPECT_EQ(1, step.manhattanLength()) << i;
        }
        ring.insert({d.x(), d.y()});
    }
    EXPECT_EQ(16, ring.size());
    EXPECT_EQ(passes[1].rect, passes[17].rect);
    EXPECT_EQ(QPoint(-2, -2), passes[1].rect.topLeft() - offset);

    // No outline and no shadow: the text alone.
    EXPECT_EQ(1, TextRenderPasses(TestFont(), QSize(10, 10)).size());

    // The ring widens what the text covers.
    ProbePainter painter;
    ZorvFontProperties outlined = TestFont();
    outlined.SetOutline(true, Qt::blue, 2, 255);
    ZorvImage *plain = painter.GetImageFromString("Wide", 0, kArea, TestFont());
    ZorvImage *ringed = painter.GetImageFromString("Wide", 0, kArea, outlined);
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, ringed);
    EXPECT_GT(Coverage(*plain), 0);
    EXPECT_GT(Coverage(*ringed), Coverage(*plain));
    plain->DecrRef();
    ringed->DecrRef();
}

TEST(ZorvPainterDrawTextLayout, LayoutsRenderOnceAndNullCanvasDrawsNothing)
{
    ProbePainter painter;
    QTextLayout layout("layout text", TestFont().face());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(300);
    layout.endLayout();
    const QVector<QTextLayout *> layouts {&layout};

    painter.DrawTextLayout(QRect(), layouts, {}, TestFont(), 255,
                           QRect(0, 0, 10, 10));
    EXPECT_EQ(0, painter.m_made);
    EXPECT_TRUE(painter.m_draws.isEmpty());

    const QRect canvas(0, 0, 300, 40);
    const QRect dest(20, 30, 150, 30);
    painter.DrawTextLayout(canvas, layouts, {}, TestFont(), 255, dest);
    painter.DrawTextLayout(canvas, layouts, {}, TestFont(), 255, dest);
    EXPECT_EQ(1, painter.m_made);
    ASSERT_EQ(2, painter.m_draws.size());
    EXPECT_EQ(QSize(150, 30), painter.m_draws[0].image->size());
    EXPECT_EQ(QRect(0, 0, 150, 30), painter.m_draws[0].src);
    EXPECT_EQ(dest.topLeft(), painter.m_draws[0].dest.topLeft());
    EXPECT_GT(Coverage(*painter.m_draws[0].image), 0);
}

TEST(ZorvPainterShapes, EmptyAreasDrawNothingAndRadiusIsLimited)
{
    ProbePainter painter;
    const QBrush brush(Qt::green);
    const QPen pen(Qt::NoPen);
    EXPECT_EQ(nullptr, painter.GetImageFromRect(QRect(0, 0, 0, 20), 0, 0,
                                                brush, pen));
    painter.DrawRect(QRect(5, 5, 0, 20), brush, pen, 255);
    painter.DrawEllipse(QRect(5, 5, 20, -1), brush, pen, 255);
    EXPECT_TRUE(painter.m_draws.isEmpty());
    EXPECT_EQ(0, painter.m_made);

    // A radius larger than the area is cut to half the shorter side.
    const QRect area(10, 10, 40, 20);
    painter.DrawRoundRect(area, 50, brush, pen, 255);
    painter.DrawRoundRect(area, 10, brush, pen, 255);
    painter.DrawRoundRect(area, 5, brush, pen, 255);
    ASSERT_EQ(3, painter.m_draws.size());
    const QImage cut = *painter.m_draws[0].image;
    EXPECT_EQ(QSize(40, 20), cut.size());
    EXPECT_EQ(area.topLeft(), painter.m_draws[0].dest.topLeft());
    EXPECT_EQ(cut, static_cast<const QImage &>(*painter.m_draws[1].image));
    EXPECT_NE(cut, static_cast<const QImage &>(*painter.m_draws[2].image));
}

TEST(ZorvPainterShapes, KeysKeepFullSizesColoursAndGradients)
{
    ProbePainter painter;
    const QPen pen(Qt::NoPen);
    // 4097 & 0xFFF would read as 1.
    painter.DrawRect(QRect(0, 0, 4097, 1), QBrush(Qt::red), pen, 255);
    painter.DrawRect(QRect(0, 0, 1, 1), QBrush(Qt::red), pen, 255);
    ASSERT_EQ(2, painter.m_draws.size());
    EXPECT_EQ(2, painter.m_made);
    EXPECT_EQ(QSize(1, 1), painter.m_draws[1].image->size());

    // A corner radius of 300 is not one of 44.
    painter.DrawRoundRect(QRect(0, 0, 1000, 1000), 300, QBrush(Qt::red), pen, 255);
    painter.DrawRoundRect(QRect(0, 0, 1000, 1000), 44, QBrush(Qt::red), pen, 255);
    EXPECT_EQ(4, painter.m_made);

    auto gradient = [](QColor end, double stop) {
        QLinearGradient g(0, 0, 100, 0);
        g.setColorAt(0, Qt::black);
        g.setColorAt(stop, end);
        return QBrush(g);
    };
    const QRect area(0, 0, 100, 20);
    painter.DrawRect(area, gradient(Qt::white, 1.0), pen, 255);
    painter.DrawRect(area, gradient(Qt::white, 1.0), pen, 255);
    EXPECT_EQ(5, painter.m_made);
    painter.DrawRect(area, gradient(Qt::yellow, 1.0), pen, 255);
    painter.DrawRect(area, gradient(Qt::white, 0.995), pen, 255);
    painter.DrawEllipse(area, gradient(Qt::white, 1.0), pen, 255);
    EXPECT_EQ(8, painter.m_made);
}

TEST(ZorvPainterBudget, InsertionPastTheLimitEvictsTheLeastRecentlyUsed)
{
    ProbePainter painter;
    painter.SetMaximumCacheSizes(0, 1);  // 1 MB: four 256 x 256 images
    const QPen pen(Qt::NoPen);
    auto square = [&](int i) {
        painter.DrawRect(QRect(0, 0, 256, 256), QBrush(QColor(i, 0, 0)), pen, 255);
    };
    const int64_t bytes = 256 * 256 * 4;

    square(1);
    square(2);
    square(3);
    EXPECT_EQ(3 * bytes, painter.CacheBytes());
    square(1);  // used again: now the most recent
    square(4);  // reaches the limit: the least recent (2) goes
    EXPECT_EQ(3, painter.CacheEntries());
    EXPECT_EQ(3 * bytes, painter.CacheBytes());
    EXPECT_LT(painter.CacheBytes(), painter.SoftwareLimit());
    EXPECT_EQ(4, painter.m_made);
    EXPECT_EQ(1, painter.m_deleted);

    square(1);
    square(3);
    EXPECT_EQ(4, painter.m_made);
    square(2);
    EXPECT_EQ(5, painter.m_made);

    // A key without an entry and a total gone wrong: the total is
    // counted again from the images left.
    painter.AddExpiryKey("stale");
    painter.SetCacheBytes(3 * bytes + 300000);
    painter.ExpireImages(painter.SoftwareLimit());
    EXPECT_EQ(2, painter.CacheEntries());
    EXPECT_EQ(painter.TrueCacheBytes(), painter.CacheBytes());
    EXPECT_EQ(2 * bytes, painter.CacheBytes());

    painter.ExpireImages(0);
    EXPECT_EQ(0, painter.CacheEntries());
    EXPECT_EQ(0, painter.CacheBytes());
    EXPECT_EQ(0, painter.FormatImages());
}

TEST(ZorvPainterBudget, CacheSizesOutOfRangeFallBackWithAnError)
{
    struct Case
    {
        int         hardware;
        int         software;
        int         hardwareBytes;
        int64_t     softwareBytes;
        const char *line;
        const char *level;
    };
    const Case cases[] = {
        {-1, -1, 0, 50331648, "ZorvPainter cache sizes: Hardware 0 MB, Software 48 MB", " E "},
        {2048, 2048, 0, 50331648, "ZorvPainter cache sizes: Hardware 0 MB, Software 48 MB", " E "},
        {64, -5, 67108864, 50331648, "ZorvPainter cache sizes: Hardware 64 MB, Software 48 MB", " E "},
        {16, 32, 16777216, 33554432, "ZorvPainter cache sizes: Hardware 16 MB, Software 32 MB", " I "},
    };
    const uint64_t oldMask = verboseMask;
    for (const Case &c : cases)
    {
        ProbePainter painter;
        DebugLogCapture log;
        verboseMask |= VB_GUI;
        painter.SetMaximumCacheSizes(c.hardware, c.software);
        const QByteArray out = log.Collect();
        verboseMask = oldMask;
        EXPECT_EQ(c.hardwareBytes, painter.HardwareLimit()) << c.hardware;
        EXPECT_EQ(c.softwareBytes, painter.SoftwareLimit()) << c.software;
        bool found = false;
        for (const QByteArray &line : out.split('\n'))
            found = found || (line.contains(c.line) && line.contains(c.level));
        EXPECT_TRUE(found) << c.line << "\n" << out.constData();
    }
    // A new painter starts at 96 MB for each.
    ProbePainter fresh;
    EXPECT_EQ(96 * 1048576, fresh.HardwareLimit());
    EXPECT_EQ(96 * 1048576, fresh.SoftwareLimit());
}

TEST(ZorvPainterImages, NullImageIsLoggedAndNotDrawn)
{
    ProbePainter painter;
    DebugLogCapture log;
    painter.DrawImage(5, 5, nullptr, 255);
    painter.DrawImage(QPoint(5, 5), nullptr, 255);
    EXPECT_TRUE(painter.m_draws.isEmpty());
    EXPECT_TRUE(log.Collect().contains(
        "Null image pointer passed to ZorvPainter::DrawImage()"));

    ZorvImage *im = painter.GetFormatImage();
    im->Assign(QImage(30, 20, QImage::Format_ARGB32));
    painter.DrawImage(7, 8, im, 90);
    ASSERT_EQ(1, painter.m_draws.size());
    EXPECT_EQ(QRect(7, 8, 30, 20), painter.m_draws[0].dest);
    EXPECT_EQ(QRect(0, 0, 30, 20), painter.m_draws[0].src);
    EXPECT_EQ("GetFormatImage", im->GetFileName());
    im->DecrRef();
}

TEST(ZorvPainterImages, TeardownCutsLiveImagesLoose)
{
    auto painter = std::make_unique<ProbePainter>();
    ZorvImage *first = painter->GetFormatImage();
    ZorvImage *second = painter->GetFormatImage();
    ZorvImage *released = painter->GetFormatImage();
    painter->DrawText(kArea, "cached", 0, TestFont(), 255, kArea);
    released->DecrRef();
    EXPECT_EQ(3, painter->FormatImages());

    {
        DebugLogCapture log;
        painter->Teardown();
        const QByteArray out = log.Collect();
        EXPECT_TRUE(out.contains("ZorvPainter: 2 images not yet de-allocated."))
            << out.constData();
    }
    EXPECT_EQ(nullptr, first->GetParent());
    EXPECT_EQ(nullptr, second->GetParent());
    EXPECT_EQ(0, painter->CacheEntries());

    // The painter is gone before the images: their release reaches nothing.
    painter.reset();
    first->DecrRef();
    second->DecrRef();

    // Adoption: an image without a painter is taken in once.
    ProbePainter adopter;
    auto *orphan = new ZorvImage(nullptr);
    adopter.CheckFormatImage(orphan);
    adopter.CheckFormatImage(nullptr);
    EXPECT_EQ(&adopter, orphan->GetParent());
    EXPECT_EQ(1, adopter.FormatImages());
    orphan->DecrRef();
    EXPECT_EQ(0, adopter.FormatImages());
    EXPECT_EQ(1, adopter.m_deleted);
}
