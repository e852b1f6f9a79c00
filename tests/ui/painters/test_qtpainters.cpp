#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <atomic>
#include <thread>

#include "logcapture.h"
#include "paintertesthelpers.h"
#include "zorvpainter_qimage.h"
#include "zorvpainter_qt.h"

namespace {

// A pixmap that notes the thread it dies on.
class TrackedPixmap : public QPixmap
{
  public:
    explicit TrackedPixmap(const QPixmap &pixmap, std::atomic<QThread *> *died)
        : QPixmap(pixmap), m_died(died) {}
    ~TrackedPixmap() override { m_died->store(QThread::currentThread()); }

  private:
    std::atomic<QThread *> *m_died;
};

class TestQtPainter : public ZorvQtPainter
{
  public:
    int PendingPixmaps(void)
    {
        QMutexLocker locker(&m_pixmapDeleteLock);
        return m_pixmapDeleteList.size();
    }
};

class TestQImagePainter : public ZorvQImagePainter
{
  public:
    bool CopyMode(void) const { return m_copyMode; }
    QPainter *Frame(void) const { return m_qpainter; }
};

QImage Target(QSize size = {100, 100}, QColor fill = Qt::transparent)
{
    QImage target(size, QImage::Format_ARGB32);
    target.fill(fill);
    return target;
}

template <typename P>
ZorvImage *Picture(P &painter, QSize size, QColor colour)
{
    QImage pixels(size, QImage::Format_ARGB32);
    pixels.fill(colour);
    ZorvImage *im = painter.GetFormatImage();
    im->Assign(pixels);
    return im;
}

} // namespace

TEST(ZorvQtPainter, NoParentStartsNoFrame)
{
    ZorvQtPainter painter;
    EXPECT_EQ("Qt", painter.GetName());
    ZorvImage *im = Picture(painter, {10, 10}, Qt::red);

    DebugLogCapture log;
    painter.Begin(nullptr);
    painter.DrawImage(0, 0, im, 255);
    painter.SetClipRect(QRect(0, 0, 5, 5));
    painter.End();
    const QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains(
        "FATAL ERROR: No parent widget defined for QT Painter, bailing"));
    EXPECT_TRUE(out.contains("FATAL ERROR: DrawImage called with no painter"));
    EXPECT_EQ(nullptr, static_cast<ZorvQtImage *>(im)->CurrentPixmap());
    im->DecrRef();
}

TEST(ZorvQtPainter, ChangedPixelsRebuildThePixmapOnce)
{
    ZorvQtPainter painter;
    QImage target = Target();
    auto *im = static_cast<ZorvQtImage *>(Picture(painter, {10, 10}, Qt::red));
    EXPECT_TRUE(im->PixmapIsStale());

    painter.Begin(&target);
    painter.DrawImage(5, 5, im, 255);
    painter.End();
    EXPECT_EQ(QColor(Qt::red), target.pixelColor(9, 9));
    ASSERT_NE(nullptr, im->CurrentPixmap());
    EXPECT_FALSE(im->PixmapIsStale());

    QImage green(10, 10, QImage::Format_ARGB32);
    green.fill(Qt::green);
    im->Assign(green);
    EXPECT_TRUE(im->PixmapIsStale());

    painter.Begin(&target);
    painter.DrawImage(5, 5, im, 255);
    const qint64 rebuilt = im->CurrentPixmap()->cacheKey();
    painter.DrawImage(20, 20, im, 255);
    painter.End();
    EXPECT_EQ(rebuilt, im->CurrentPixmap()->cacheKey());
    EXPECT_EQ(QColor(Qt::green), target.pixelColor(9, 9));
    EXPECT_EQ(QColor(Qt::green), target.pixelColor(25, 25));

    // Alpha is the painter's opacity for the one draw.
    QImage blank = Target({10, 10}, Qt::black);
    painter.Begin(&blank);
    painter.DrawImage(0, 0, im, 0);
    painter.End();
    EXPECT_EQ(QColor(Qt::black), blank.pixelColor(5, 5));
    im->DecrRef();
}

TEST(ZorvQtPainter, PixmapsDieOnTheUIThreadAtTheNextFrame)
{
    TestQtPainter painter;
    QImage target = Target();
    ZorvImage *im = Picture(painter, {10, 10}, Qt::red);
    auto *qtimage = static_cast<ZorvQtImage *>(im);
    qtimage->RebuildPixmap();

    std::atomic<QThread *> died {nullptr};
    delete qtimage->CurrentPixmap();
    qtimage->SetCurrentPixmap(new TrackedPixmap(QPixmap(10, 10), &died));

    // The last reference goes on a loading thread.
    std::thread loader([im] { im->DecrRef(); });
    loader.join();
    EXPECT_EQ(nullptr, died.load());
    EXPECT_EQ(1, painter.PendingPixmaps());

    painter.Begin(&target);
    painter.End();
    EXPECT_EQ(QThread::currentThread(), died.load());
    EXPECT_EQ(0, painter.PendingPixmaps());
}

TEST(ZorvQImagePainter, FirstDrawCopiesLaterDrawsBlend)
{
    TestQImagePainter painter;
    EXPECT_EQ("QImage", painter.GetName());
    QImage target = Target({40, 40}, Qt::blue);
    ZorvImage *half = Picture(painter, {10, 10}, QColor(255, 0, 0, 128));

    painter.Begin(&target);
    painter.DrawImage(5, 5, half, 255);
    EXPECT_EQ(128, qAlpha(target.pixel(8, 8)));
    EXPECT_EQ(255, qRed(target.pixel(8, 8)));
    EXPECT_EQ(255, qAlpha(target.pixel(30, 30)));  // untouched
    painter.DrawImage(5, 5, half, 255);
    painter.End();
    EXPECT_NEAR(192, qAlpha(target.pixel(8, 8)), 2);

    // Not, not, overlapping, not: copy, copy, blend, copy.
    QImage second = Target();
    painter.Begin(&second);
    EXPECT_TRUE(painter.CopyMode());
    const QPoint places[] = {{0, 0}, {50, 0}, {5, 5}, {50, 50}};
    const bool copies[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i)
    {
        painter.DrawImage(places[i], half, 255);
        EXPECT_EQ(copies[i], painter.CopyMode()) << i;
    }
    painter.End();
    // The next frame starts afresh.
    painter.Begin(&second);
    painter.DrawImage(5, 5, half, 255);
    EXPECT_TRUE(painter.CopyMode());
    painter.End();
    half->DecrRef();
}

TEST(ZorvQImagePainter, ClipsGrowWithinAFrame)
{
    TestQImagePainter painter;
    QImage target = Target();
    ZorvImage *cover = Picture(painter, {100, 100}, Qt::red);

    DebugLogCapture log;
    painter.Begin(nullptr);
    painter.SetClipRect(QRect(0, 0, 10, 10));
    painter.DrawImage(0, 0, cover, 255);
    EXPECT_EQ(nullptr, painter.Frame());
    EXPECT_TRUE(log.Collect().contains(
        "FATAL ERROR: No parent widget defined for QT Painter, bailing"));

    const QRect a(0, 0, 20, 20);
    const QRect b(50, 50, 10, 10);
    painter.Begin(&target);
    EXPECT_FALSE(painter.Frame()->hasClipping());
    painter.SetClipRect(a);
    painter.SetClipRect(b);
    EXPECT_TRUE(painter.Frame()->hasClipping());
    EXPECT_EQ(QRegion(a).united(b), painter.Frame()->clipRegion());
    painter.DrawImage(0, 0, cover, 255);
    painter.End();
    EXPECT_EQ(QColor(Qt::red), target.pixelColor(5, 5));
    EXPECT_EQ(QColor(Qt::red), target.pixelColor(55, 55));
    EXPECT_EQ(0, qAlpha(target.pixel(30, 30)));

    painter.Begin(&target);
    painter.SetClipRect(a);
    painter.SetClipRect(QRect());
    EXPECT_FALSE(painter.Frame()->hasClipping());
    painter.SetClipRegion(QRegion(b));
    EXPECT_EQ(QRegion(b), painter.Frame()->clipRegion());
    painter.SetClipRegion(QRegion());
    EXPECT_FALSE(painter.Frame()->hasClipping());
    painter.End();
    cover->DecrRef();
}

TEST(ZorvQImagePainter, ClearTouchesOnlyTheImageInside)
{
    ZorvQImagePainter painter;
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888,
                                  QImage::Format_Grayscale8, QImage::Format_Mono})
    {
        QImage target(100, 100, format);
        if (format == QImage::Format_Mono)
        {
            // Cleared bits are index 0.
            target.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            target.fill(1);
        }
        else
        {
            target.fill(Qt::white);
        }
        QRegion region(QRect(80, 80, 50, 50));
        region += QRect(-20, 10, 30, 5);
        painter.Clear(&target, region);
        EXPECT_EQ(0, qGray(target.pixel(99, 99))) << format;
        EXPECT_EQ(0, qGray(target.pixel(80, 80))) << format;
        EXPECT_EQ(0, qGray(target.pixel(0, 12))) << format;
        EXPECT_EQ(255, qGray(target.pixel(10, 12))) << format;
        EXPECT_EQ(255, qGray(target.pixel(79, 90))) << format;
    }

    QImage image = Target({10, 10}, Qt::white);
    painter.Clear(&image, QRegion());
    painter.Clear(nullptr, QRegion(0, 0, 5, 5));
    EXPECT_EQ(QColor(Qt::white), image.pixelColor(2, 2));

    // Not a QImage: left alone.
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::white);
    painter.Clear(&pixmap, QRegion(0, 0, 10, 10));
    EXPECT_EQ(QColor(Qt::white), pixmap.toImage().pixelColor(5, 5));
}
