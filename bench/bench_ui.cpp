// One frame of the themed UI: Pulse, dirty-region collection and Draw of
// 1,000 pulsing widgets on a painter that draws nothing, against the floor
// of the same QRegion unions, intersections and subtractions done directly;
// colour-name lookups against QColor::setNamedColor on the same names; and
// loading a window of 500 widgets with fonts, inheritance and depends from
// its file against a plain QDomDocument parse of the same file.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QDomDocument>
#include <QFile>
#include <QRegion>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

#include "benchratio.h"
#include "xmlparsebase.h"
#include "zorvmainwindow.h"
#include "zorvimage.h"
#include "zorvpainter.h"
#include "zorvscreenstack.h"
#include "zorvscreentype.h"
#include "zorvuigroup.h"

namespace {

constexpr int kGroups = 20;
constexpr int kPerGroup = 50;        // 1,000 widgets a frame
const QRect kScreen(0, 0, 1280, 720);

class NullPainter : public ZorvPainter
{
  public:
    ~NullPainter() override { Teardown(); }

    QString GetName(void) override { return "Null"; }
    bool SupportsClipping(void) override { return false; }
    void DrawImage(const QRect & /*dest*/, ZorvImage * /*im*/,
                   const QRect & /*src*/, int /*alpha*/) override {}
    bool SupportsAnimation(void) override { return true; }
    bool SupportsAlpha(void) override { return true; }
    void PushTransformation(const UIEffects & /*effects*/, QPointF /*centre*/) override
    {
        ++m_calls;
    }
    long m_calls {0};

  protected:
    ZorvImage *GetFormatImagePriv(void) override
    {
        return new ZorvImage(this, "ZorvImage");
    }
    void DeleteFormatImagePriv(ZorvImage * /*im*/) override {}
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

    ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "screen");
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

constexpr int kWindowGroups = 50;    // 10 widgets each: 500 widgets

// A window as themes write them: fonts, some derived; a template the
// captions inherit from; groups of a picture, captions that depend on it
// and small widgets of other kinds.
QString WindowFile(void)
{
    static QTemporaryDir s_dir;
    static QString s_path;
    if (!s_path.isEmpty())
        return s_path;

    QByteArray xml = "<theme>\n<window name='bench'>\n"
                     "<area>0,0,1280,720</area>\n";
    for (int f = 0; f < 5; ++f)
    {
        xml += QString("<fontdef name='font%1' face='DejaVu Sans'><pixelsize>%2"
                       "</pixelsize><color>#ffffff</color><shadowoffset>2,2"
                       "</shadowoffset></fontdef>\n").arg(f).arg(16 + f).toUtf8();
        xml += QString("<fontdef name='bold%1' from='font%1'><weight>bold</weight>"
                       "</fontdef>\n").arg(f).toUtf8();
    }
    xml += "<textarea name='template'><area>0,0,200,30</area>"
           "<alpha>200</alpha></textarea>\n";
    for (int g = 0; g < kWindowGroups; ++g)
    {
        xml += QString("<group name='group%1'><area>%2,%3,250,70</area>\n")
                   .arg(g).arg((g % 5) * 256).arg((g / 5) * 72).toUtf8();
        xml += "  <imagetype name='picture'><area>0,0,60,60</area></imagetype>\n";
        for (int t = 0; t < 4; ++t)
        {
            xml += QString("  <textarea name='caption%1' from='template' "
                           "depends='picture'><position>70,%2</position>"
                           "</textarea>\n").arg(t).arg(t * 15).toUtf8();
        }
        xml += "  <shape name='frame'><area>0,0,250,70</area></shape>\n"
               "  <progressbar name='progress'/>\n  <clock name='clock'/>\n"
               "  <button name='button'/>\n</group>\n";
    }
    xml += "</window>\n</theme>\n";

    s_path = s_dir.filePath("bench-ui.xml");
    QFile file(s_path);
    if (file.open(QIODevice::WriteOnly))
        file.write(xml);
    return s_path;
}

void LoadWindow_Zorv(benchmark::State &state)
{
    const QString path = WindowFile();
    for (auto _ : state)
    {
        ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "bench");
        benchmark::DoNotOptimize(
            XMLParseBase::doLoad("bench", &screen, path, true, false));
    }
    state.SetItemsProcessed(state.iterations() * kWindowGroups * 10);
}

void LoadWindow_QDom(benchmark::State &state)
{
    const QString path = WindowFile();
    for (auto _ : state)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QDomDocument doc;
        benchmark::DoNotOptimize(doc.setContent(&file, false));
    }
    state.SetItemsProcessed(state.iterations() * kWindowGroups * 10);
}

BENCHMARK(Frame_Zorv);
BENCHMARK(Frame_QRegion);
BENCHMARK(CreateColor_Zorv);
BENCHMARK(CreateColor_Qt);
BENCHMARK(LoadWindow_Zorv);
BENCHMARK(LoadWindow_QDom);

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
