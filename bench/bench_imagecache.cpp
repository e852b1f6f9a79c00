// The UI helper's image cache against QPixmapCache with the same keys:
// look-ups of images checked within the last minute (the path every image
// widget takes on a redraw), and insertion into a full cache of 1,000
// entries, where each insertion evicts the least recently used one.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <QStringList>
#include <atomic>

#include "benchratio.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "hooks/zorvclock.h"
#include "zorvimage.h"
#include "zorvpainter.h"
#include "zorvuihelper.h"

namespace {

constexpr int kEntries = 1000;

class PlainPainter : public ZorvPainter
{
  public:
    ~PlainPainter() override { Teardown(); }

    QString GetName(void) override { return "Plain"; }
    bool SupportsClipping(void) override { return false; }
    void DrawImage(const QRect & /*dest*/, ZorvImage * /*im*/,
                   const QRect & /*src*/, int /*alpha*/) override {}
    bool SupportsAnimation(void) override { return false; }
    bool SupportsAlpha(void) override { return true; }

  protected:
    ZorvImage *GetFormatImagePriv(void) override
    {
        return new ZorvImage(this, "ZorvImage");
    }
    void DeleteFormatImagePriv(ZorvImage * /*im*/) override {}
};

QStringList Keys(int count, const char *prefix)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << QString("%1-themes-Vantra-images-button%2.png--120x40.png")
                    .arg(prefix).arg(i);
    return keys;
}

// Every reading is a second later than the last, so each entry is older
// than the insertion that follows it.
std::atomic<qint64> s_tick {0};
qint64 TickingClock(void) { return (s_tick += 1000); }

// 1,048 bytes: 1,000 idle entries and one more reach the 1 MiB limit.
QImage EntryPixels(void)
{
    QImage pixels(1048, 1, QImage::Format_Grayscale8);
    pixels.fill(0x80);
    return pixels;
}

void Lookup_Zorv(benchmark::State &state)
{
    PlainPainter painter;
    ZorvUIHelper *ui = GetZorvUI();
    const QStringList keys = Keys(kEntries, "look");
    for (const QString &key : keys)
    {
        ZorvImage *im = painter.GetFormatImage();
        im->Assign(QImage(16, 16, QImage::Format_ARGB32_Premultiplied));
        ui->CacheImage(key, im, true);
        im->DecrRef();
    }
    int i = 0;
    for (auto _ : state)
    {
        ZorvImage *im = ui->LoadCacheImage("images/button.png", keys[i], &painter);
        benchmark::DoNotOptimize(im);
        im->DecrRef();
        i = (i + 1) % kEntries;
    }
    state.SetItemsProcessed(state.iterations());
    ui->UpdateImageCache();
}

void Lookup_QPixmapCache(benchmark::State &state)
{
    QPixmapCache::clear();
    const QStringList keys = Keys(kEntries, "look");
    QPixmap pixmap(16, 16);
    for (const QString &key : keys)
        QPixmapCache::insert(key, pixmap);
    int i = 0;
    QPixmap found;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(QPixmapCache::find(keys[i], &found));
        i = (i + 1) % kEntries;
    }
    state.SetItemsProcessed(state.iterations());
    QPixmapCache::clear();
}

void InsertEvict_Zorv(benchmark::State &state)
{
    PlainPainter painter;
    ZorvUIHelper *ui = GetZorvUI();
    ZorvClock::SetForTesting(&TickingClock);
    const QStringList keys = Keys(4 * kEntries, "ins");
    const QImage pixels = EntryPixels();
    int i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ZorvImage *im = painter.GetFormatImage();
        im->Assign(pixels);
        state.ResumeTiming();
        ui->CacheImage(keys[i], im, true);
        im->DecrRef();
        i = (i + 1) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
    ui->UpdateImageCache();
    ZorvClock::SetForTesting(nullptr);
}

void InsertEvict_QPixmapCache(benchmark::State &state)
{
    QPixmapCache::clear();
    // In KiB: 1,000 entries of 1 KiB.
    QPixmapCache::setCacheLimit(kEntries);
    const QStringList keys = Keys(4 * kEntries, "ins");
    const QPixmap pixmap = QPixmap::fromImage(
        QImage(16, 16, QImage::Format_ARGB32_Premultiplied));
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(QPixmapCache::insert(keys[i], pixmap));
        i = (i + 1) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
    QPixmapCache::clear();
}

BENCHMARK(Lookup_Zorv);
BENCHMARK(Lookup_QPixmapCache);
BENCHMARK(InsertEvict_Zorv);
BENCHMARK(InsertEvict_QPixmapCache);

} // namespace

int main(int argc, char **argv)
{
    // Pixmaps need a QApplication; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    IdleThread idle;

    // No database: the cache limit comes from a session setting.
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    GetZorvDB()->IgnoreDatabase(true);
    GetZorvDB()->OverrideSettingForSession("UIImageCacheSize", "1");
    ZorvUIMenuCallbacks cbs;
    GetZorvUI()->Init(cbs);

    benchmark::Initialize(&argc, argv);
    PerItemRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintFigures();
    DestroyZorvUI();
    return 0;
}
