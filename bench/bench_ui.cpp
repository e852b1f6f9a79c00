// One frame of the themed UI: Pulse, dirty-region collection and Draw of
// 1,000 pulsing widgets on a painter that draws nothing, against the floor
// of the same QRegion unions, intersections and subtractions done directly;
// and colour-name lookups against QColor::setNamedColor on the same names.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QRegion>
#include <QStringList>

#include <vector>

#include "benchratio.h"
#include "xmlparsebase.h"
#include "zorvmainwindow.h"
#include "zorvpainter.h"
#include "zorvscreenstack.h"
#include "zorvuigroup.h"

namespace {

constexpr int kGroups = 20;
constexpr int kPerGroup = 50;        // 1,000 widgets a frame
const QRect kScreen(0, 0, 1280, 720);

class NullPainter : public ZorvPainter
{
  public:
    bool SupportsAnimation(void) override { return true; }
    bool SupportsAlpha(void) override { return true; }
    void PushTransformation(const UIEffects & /*effects*/, QPointF /*centre*/) override
    {
        ++m_calls;
    }
    long m_calls {0};
};

QRect GroupRect(int g)
{
    return {(g % 5) * 256, (g / 5) * 180, 256, 180};
}

QRect LeafRect(int i)
{
    return {(i % 10) * 24 + 4, (i / 10) * 34 + 4, 20, 30};
}

void Frame_Zorv(benchmark::State &state)
{
    NullPainter painter;
    ZorvMainWindow *window = GetZorvMainWindow();
    window->SetUIScreenRect(kScreen);
    window->SetPainter(&painter);

    ZorvUIGroup screen(nullptr, "screen");
    screen.SetArea(ZorvRect(kScreen));
    for (int g = 0; g < kGroups; ++g)
    {
        auto *group = new ZorvUIGroup(&screen, QString("group%1").arg(g));
        group->SetArea(ZorvRect(GroupRect(g)));
        for (int i = 0; i < kPerGroup; ++i)
        {
            auto *leaf = new ZorvUIType(group, QString("leaf%1").arg(i));
            leaf->SetArea(ZorvRect(LeafRect(i)));
            leaf->AdjustAlpha(2, 5, 0, 255);
        }
    }
    ZorvScreenStack stack(window, "main stack", true);
    stack.AddScreen(&screen);

    for (auto _ : state)
        benchmark::DoNotOptimize(window->DrawFrame());

    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
    window->SetPainter(nullptr);
}

// The region work of the same frame without the widgets: each leaf marks
// its rectangle, which reaches its group and the screen translated and cut
// to their areas; then each region gives up the clip it is drawn with.
void Frame_QRegion(benchmark::State &state)
{
    std::vector<QRegion> leaves(kGroups * kPerGroup);
    std::vector<QRegion> groups(kGroups);
    QRegion screen;

    for (auto _ : state)
    {
        for (int g = 0; g < kGroups; ++g)
        {
            const QRect groupRect = GroupRect(g);
            for (int i = 0; i < kPerGroup; ++i)
            {
                QRegion &leaf = leaves[g * kPerGroup + i];
                leaf = leaf.united(LeafRect(i));
                QRegion up = leaf.translated(groupRect.topLeft()).intersected(groupRect);
                groups[g] = groups[g].united(up);
                screen = screen.united(groups[g].intersected(kScreen));
            }
        }
        QRect clip = screen.boundingRect();
        benchmark::DoNotOptimize(clip);
        screen -= clip;
        for (QRegion &region : groups)
            region -= clip;
        for (QRegion &region : leaves)
            region -= clip;
    }

    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}

// Names of both lists, in theme spelling, and two number-sign forms.
const char *const kNames[] = {
    "white", "black", "red", "blue", "yellow", "orange", "navy", "gold",
    "darkgreen", "lightblue", "Snow", "SlateGray", "tomato", "khaki",
    "#ff8800", "#102030",
};

// Theme values arrive as QString, for both.
QStringList Names(void)
{
    QStringList names;
    for (const char *name : kNames)
        names << QString::fromLatin1(name);
    return names;
}

void CreateColor_Zorv(benchmark::State &state)
{
    const QStringList names = Names();
    for (auto _ : state)
    {
        for (const QString &name : names)
            benchmark::DoNotOptimize(createColor(name));
    }
    state.SetItemsProcessed(state.iterations() * std::size(kNames));
}

void CreateColor_Qt(benchmark::State &state)
{
    const QStringList names = Names();
    for (auto _ : state)
    {
        for (const QString &name : names)
        {
            QColor color;
            color.setNamedColor(name);
            benchmark::DoNotOptimize(color);
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kNames));
}

BENCHMARK(Frame_Zorv);
BENCHMARK(Frame_QRegion);
BENCHMARK(CreateColor_Zorv);
BENCHMARK(CreateColor_Qt);

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    IdleThread idle;
    benchmark::Initialize(&argc, argv);
    PerItemRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintFigures();
    return 0;
}
