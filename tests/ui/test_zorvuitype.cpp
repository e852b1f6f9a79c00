#include <gtest/gtest.h>

#include <QDomDocument>

#include "fuzzseed.h"
#include "uitesthelpers.h"
#include "zorvuibutton.h"
#include "zorvuigroup.h"
#include "zorvuitext.h"

namespace
{

// Counts one signal of a widget.
class SignalCount
{
  public:
    template <typename Signal>
    SignalCount(ZorvUIType *widget, Signal signal)
    {
        QObject::connect(widget, signal, widget, [this]() { ++m_count; });
    }
    int m_count {0};
};

class ZorvUITypeTest : public ::testing::Test
{
  protected:
    RecordingPainter m_painter;
    MainWindowGuard m_guard {&m_painter};
};

TEST_F(ZorvUITypeTest, ZeroSizeWidgetNeverBecomesDirty)
{
    ZorvUIType root(nullptr, "root");
    root.SetArea(ZorvRect(0, 0, 100, 100));

    for (QRect area : {QRect(10, 10, 0, 20), QRect(10, 10, 20, 0)})
    {
        auto *flat = new ZorvUIType(&root, "flat");
        flat->SetArea(ZorvRect(area));
        root.ResetNeedsRedraw();
        root.Draw(&m_painter, 0, 0, 255, QRect(0, 0, 800, 600));
        ASSERT_TRUE(root.GetDirtyArea().isEmpty());

        flat->SetRedraw();
        flat->Refresh();
        EXPECT_FALSE(flat->NeedsRedraw());
        EXPECT_TRUE(flat->GetDirtyArea().isEmpty());
        EXPECT_FALSE(root.NeedsRedraw());
        root.DeleteChild(flat);
    }
}

TEST_F(ZorvUITypeTest, VisibilityEnablementAndFocus)
{
    ZorvUIType widget(nullptr, "w");
    widget.SetArea(ZorvRect(0, 0, 10, 10));
    SignalCount showing(&widget, &ZorvUIType::Showing);
    SignalCount hiding(&widget, &ZorvUIType::Hiding);
    SignalCount enabling(&widget, &ZorvUIType::Enabling);
    SignalCount taking(&widget, &ZorvUIType::TakingFocus);
    SignalCount losing(&widget, &ZorvUIType::LosingFocus);

    widget.Show();
    EXPECT_EQ(showing.m_count, 0);
    widget.Hide();
    EXPECT_EQ(hiding.m_count, 1);

    // Dependencies that say hide are not overruled by a caller.
    widget.SetDependIsDefault(true);
    widget.SetVisible(true);
    EXPECT_FALSE(widget.IsVisible());
    EXPECT_EQ(showing.m_count, 0);
    widget.SetDependIsDefault(false);
    widget.Show();
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_EQ(showing.m_count, 1);

    widget.SetEnabled(true);
    widget.SetEnabled(true);
    EXPECT_EQ(enabling.m_count, 2);

    EXPECT_FALSE(widget.TakeFocus());
    widget.LoseFocus();
    EXPECT_EQ(taking.m_count + losing.m_count, 0);
    widget.SetCanTakeFocus(true);
    EXPECT_TRUE(widget.TakeFocus());
    EXPECT_FALSE(widget.TakeFocus());
    widget.LoseFocus();
    widget.LoseFocus();
    EXPECT_EQ(taking.m_count, 1);
    EXPECT_EQ(losing.m_count, 1);
    EXPECT_FALSE(widget.HasFocus());

    auto *child = new ZorvUIType(&widget, "child");
    widget.Hide();
    EXPECT_TRUE(child->IsVisible());
    EXPECT_FALSE(child->IsVisible(true));
}

TEST_F(ZorvUITypeTest, ChildLookupAndOrder)
{
    ZorvUIType root(nullptr, "root");
    auto *outer = new ZorvUIGroup(&root, "outer");
    auto *inner = new ZorvUIGroup(outer, "inner");
    auto *deep = new ZorvUIType(inner, "deep");
    auto *button = new ZorvUIButton(&root, "button");
    new ZorvUIType(button, "inbutton");
    auto *last = new ZorvUIType(&root, "last");

    EXPECT_EQ(root.GetChild("deep"), deep);
    EXPECT_EQ(root.GetChild("inner"), inner);
    EXPECT_EQ(root.GetChild("inbutton"), nullptr);
    EXPECT_EQ(root.GetChild("nothing"), nullptr);

    ZorvUIType stranger(nullptr, "stranger");
    QList<ZorvUIType *> before = *root.GetAllChildren();
    EXPECT_FALSE(root.MoveChildToTop(&stranger));
    EXPECT_FALSE(root.MoveChildToTop(nullptr));
    EXPECT_EQ(*root.GetAllChildren(), before);

    EXPECT_TRUE(root.MoveChildToTop(last));
    EXPECT_TRUE(outer->MoveToTop());
    EXPECT_EQ(*root.GetAllChildren(),
              (QList<ZorvUIType *>{button, last, outer}));
    EXPECT_FALSE(root.MoveToTop());

    root.DeleteChild("last");
    EXPECT_EQ(root.GetChild("last"), nullptr);
    EXPECT_EQ(root.GetAllChildren()->size(), 2);
    root.DeleteAllChildren();
    EXPECT_TRUE(root.GetAllChildren()->isEmpty());
    EXPECT_TRUE(root.children().isEmpty());
}

TEST_F(ZorvUITypeTest, HitTest)
{
    ZorvUIType root(nullptr, "root");
    root.SetArea(ZorvRect(0, 0, 400, 300));
    auto *box = new ZorvUIType(&root, "box");
    box->SetArea(ZorvRect(100, 100, 100, 100));
    auto *target = new ZorvUIType(box, "target");
    target->SetArea(ZorvRect(10, 10, 20, 20));
    target->SetCanTakeFocus(true);
    auto *cover = new ZorvUIType(&root, "cover");
    cover->SetArea(ZorvRect(150, 150, 100, 100));

    // Through the non-focusable box to the focusable widget inside it.
    EXPECT_EQ(root.GetChildAt(QPoint(115, 115)), target);
    // Edges count.
    EXPECT_EQ(root.GetChildAt(QPoint(110, 110)), target);
    EXPECT_EQ(root.GetChildAt(QPoint(180, 180)), nullptr);
    EXPECT_EQ(root.GetChildAt(QPoint(500, 10)), nullptr);

    // Without focusable: the topmost direct child, even a hidden one.
    cover->Hide();
    EXPECT_EQ(root.GetChildAt(QPoint(160, 160), true, false), cover);
    EXPECT_EQ(root.GetChildAt(QPoint(115, 115), true, false), box);

    root.SetEnabled(false);
    EXPECT_EQ(root.GetChildAt(QPoint(115, 115)), nullptr);
}

TEST_F(ZorvUITypeTest, GeometryResolvesAgainstTheParent)
{
    ZorvUIType root(nullptr, "root");
    root.SetArea(ZorvRect(0, 0, 400, 200));
    auto *child = new ZorvUIType(&root, "child");
    child->SetArea(ZorvRect("10%", "50%", "50%", "-20"));
    EXPECT_EQ(child->GetFullArea().toQRect(), QRect(40, 100, 180, 80));

    child->SetPosition(ZorvPoint("25%", "10"));
    EXPECT_EQ(child->GetFullArea().toQRect().topLeft(), QPoint(100, 10));

    // A child that outgrows its parent enlarges it; the offset does not.
    child->SetSize(QSize(500, 50));
    EXPECT_EQ(root.GetFullArea().size(), QSize(500, 200));

    // Screens without a parent widget resolve against the UI area.
    ZorvUIType screen(nullptr, "screen");
    screen.SetArea(ZorvRect("0", "0", "50%", "50%"));
    EXPECT_EQ(screen.GetFullArea().toQRect(), QRect(0, 0, 400, 300));
}

TEST_F(ZorvUITypeTest, MovementPulse)
{
    ZorvUIType widget(nullptr, "w");
    widget.SetArea(ZorvRect(0, 5, 10, 10));
    SignalCount finished(&widget, &ZorvUIType::FinishedMoving);

    widget.MoveTo(QPoint(20, 5), QPoint(7, 0));
    QList<int> xs;
    for (int i = 0; i < 5; ++i)
    {
        widget.Pulse();
        xs << widget.GetFullArea().x();
    }
    // The last step overshoots and stays there.
    EXPECT_EQ(xs, (QList<int>{7, 14, 21, 21, 21}));
    EXPECT_EQ(finished.m_count, 1);

    // Hidden widgets do not move.
    widget.MoveTo(QPoint(0, 5), QPoint(-7, 0));
    widget.Hide();
    widget.Pulse();
    EXPECT_EQ(widget.GetFullArea().x(), 21);
}

TEST_F(ZorvUITypeTest, AlphaPulse)
{
    ProbeWidget widget(nullptr, "w");
    widget.SetArea(ZorvRect(0, 0, 10, 10));
    SignalCount finished(&widget, &ZorvUIType::FinishedFading);

    widget.SetAlpha(0);
    widget.AdjustAlpha(1, 20, 0, 255);
    int pulses = 0;
    while (finished.m_count == 0 && pulses < 100)
    {
        widget.Pulse();
        ++pulses;
    }
    EXPECT_EQ(pulses, 13);
    EXPECT_EQ(widget.GetAlpha(), 255);

    // Mode 2 bounces for ever.
    widget.SetAlpha(0);
    widget.AdjustAlpha(2, 20, 0, 255);
    QList<int> seen;
    for (int i = 0; i < 40; ++i)
    {
        widget.Pulse();
        seen << widget.GetAlpha();
    }
    EXPECT_EQ(finished.m_count, 1);
    EXPECT_EQ(seen.mid(11, 4), (QList<int>{240, 255, 235, 215}));
    EXPECT_EQ(seen.mid(24, 3), (QList<int>{15, 0, 20}));
    EXPECT_EQ(seen.count(255), 2);

    // The current alpha is clamped into a new range at once.
    widget.AdjustAlpha(1, 5, 10, 100);
    EXPECT_LE(widget.GetAlpha(), 100);
    EXPECT_GE(widget.GetAlpha(), 10);
}

TEST_F(ZorvUITypeTest, PainterWithoutSupportMovesAndFadesNothing)
{
    m_painter.m_alpha = false;
    m_painter.m_animation = false;
    ProbeWidget widget(nullptr, "w");
    widget.SetArea(ZorvRect(0, 0, 10, 10));
    widget.MoveTo(QPoint(50, 0), QPoint(5, 0));
    widget.AdjustAlpha(1, -20, 0, 255);
    for (int i = 0; i < 5; ++i)
        widget.Pulse();
    EXPECT_EQ(widget.GetFullArea().x(), 0);
    EXPECT_EQ(widget.GetAlpha(), 255);
    EXPECT_EQ(widget.AlphaMode(), 0);

    // Alpha alone is not enough for a fade.
    m_painter.m_alpha = true;
    widget.AdjustAlpha(1, -20, 0, 255);
    widget.Pulse();
    EXPECT_EQ(widget.GetAlpha(), 255);

    // Nor does a widget whose painter is missing altogether crash.
    GetZorvMainWindow()->SetPainter(nullptr);
    widget.MoveTo(QPoint(50, 0), QPoint(5, 0));
    widget.Pulse();
    EXPECT_EQ(widget.GetFullArea().x(), 0);
}

TEST_F(ZorvUITypeTest, AlphaPulseElementClamps)
{
    struct Case { const char *xml; int min; int max; int alpha; int change; };
    const Case cases[] = {
        {"<alphapulse max='300' min='-10' change='9'/>", 0, 255, 255, 9},
        {"<alphapulse/>", 0, 255, 255, 5},
        {"<alphapulse min='40' max='200'/>", 40, 200, 200, 5},
    };
    for (const Case &c : cases)
    {
        ProbeWidget widget(nullptr, "w");
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QString(c.xml)));
        QDomElement element = doc.documentElement();
        EXPECT_TRUE(widget.ParseElement("test.xml", element, true));
        EXPECT_EQ(widget.AlphaMin(), c.min) << c.xml;
        EXPECT_EQ(widget.AlphaMax(), c.max) << c.xml;
        EXPECT_EQ(widget.GetAlpha(), c.alpha) << c.xml;
        EXPECT_EQ(widget.AlphaChange(), c.change) << c.xml;
        EXPECT_EQ(widget.AlphaMode(), 2) << c.xml;
    }
}

TEST_F(ZorvUITypeTest, CommonElements)
{
    ZorvUIType root(nullptr, "root");
    root.SetArea(ZorvRect(0, 0, 400, 200));
    ProbeWidget widget(&root, "w");
    const QByteArray xml =
        "<w><area>10,10,50%,20</area><position>5,6</position>"
        "<minsize initiator='no' vanish='yes'>10,10</minsize>"
        "<alpha>77</alpha><focusorder>3</focusorder>"
        "<loadondemand>yes</loadondemand><helptext>Help me</helptext>"
        "<unknown/></w>";
    WriteSeed("fuzz_themevalues", xml);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(xml));
    QStringList consumed;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
    {
        if (widget.ParseElement("test.xml", e, true))
            consumed << e.tagName();
    }
    EXPECT_EQ(consumed.size(), 7);
    EXPECT_EQ(widget.GetFullArea().toQRect(), QRect(5, 6, 195, 20));
    EXPECT_EQ(widget.GetMinSize(), QSize(10, 10));
    EXPECT_EQ(widget.GetAlpha(), 77);
    EXPECT_TRUE(widget.IsDeferredLoading());
    EXPECT_EQ(widget.GetHelpText(), QString("Help me"));
}

TEST_F(ZorvUITypeTest, DrawVisitsTheTreeThroughThePainter)
{
    ProbeWidget root(nullptr, "root");
    root.SetArea(ZorvRect(10, 20, 100, 50));
    auto *a = new ProbeWidget(&root, "a");
    a->SetArea(ZorvRect(5, 5, 20, 20));
    a->SetAlpha(128);
    auto *b = new ProbeWidget(a, "b");
    b->SetArea(ZorvRect(1, 1, 4, 4));
    auto *hidden = new ProbeWidget(&root, "hidden");
    hidden->SetArea(ZorvRect(0, 0, 5, 5));
    hidden->Hide();

    root.Draw(&m_painter, 0, 0, 255, QRect(0, 0, 800, 600));
    EXPECT_EQ(m_painter.m_calls, (QStringList{
        "push 255 60,45",
        "self root at 0,0 mod 255 calc 255",
        "push 128 25,35",
        "self a at 10,20 mod 255 calc 128",
        "push 255 18,28",
        "self b at 15,25 mod 128 calc 128",
        "pop", "pop", "pop"}));

    // Widgets outside the clip are skipped whole.
    m_painter.m_calls.clear();
    root.Draw(&m_painter, 0, 0, 255, QRect(200, 200, 10, 10));
    EXPECT_TRUE(m_painter.m_calls.isEmpty());

    // Debugging borders and names, drawn after the children.
    m_painter.SetDebugMode(true, true);
    m_painter.m_calls.clear();
    b->Draw(&m_painter, 15, 25, 255, QRect(0, 0, 800, 600));
    ASSERT_EQ(m_painter.m_calls.size(), 5);
    EXPECT_TRUE(m_painter.m_calls[2].startsWith("rect 16,26,4,4 brush 0 pen #"));
    EXPECT_TRUE(m_painter.m_calls[2].endsWith("alpha 255"));
    EXPECT_TRUE(m_painter.m_calls[3].startsWith(
        "text 16,26 'b' flags 0 family Droid Sans colour #"));
    EXPECT_EQ(m_painter.m_calls[4], QString("pop"));
}

TEST_F(ZorvUITypeTest, DirtyRegions)
{
    ZorvUIType root(nullptr, "root");
    root.SetArea(ZorvRect(100, 100, 50, 50));
    auto *child = new ZorvUIType(&root, "child");
    child->SetArea(ZorvRect(40, 40, 20, 20));
    root.ResetNeedsRedraw();
    root.Draw(&m_painter, 0, 0, 255, QRect(0, 0, 800, 600));
    ASSERT_TRUE(root.GetDirtyArea().isEmpty());
    ASSERT_TRUE(child->GetDirtyArea().isEmpty());

    // Into the parent's parent coordinates, cut to the parent's area.
    child->SetRedraw();
    EXPECT_TRUE(root.NeedsRedraw());
    EXPECT_EQ(root.GetDirtyArea(), QRegion(140, 140, 10, 10));

    root.ResetNeedsRedraw();
    EXPECT_FALSE(child->NeedsRedraw());
    EXPECT_FALSE(root.GetDirtyArea().isEmpty());

    // A hidden widget still gives up what the clip covers.
    child->Hide();
    ASSERT_FALSE(child->GetDirtyArea().isEmpty());
    child->Draw(&m_painter, 100, 100, 255, QRect(0, 0, 50, 800));
    EXPECT_EQ(child->GetDirtyArea(), QRegion(50, 40, 10, 20));

    // A move marks the old place as well as the new one.
    ZorvUIType mover(nullptr, "mover");
    mover.SetArea(ZorvRect(0, 0, 10, 10));
    mover.Draw(&m_painter, 0, 0, 255, QRect(0, 0, 800, 600));
    mover.SetPosition(30, 0);
    EXPECT_EQ(mover.GetDirtyArea(), QRegion(0, 0, 10, 10).united(QRect(30, 0, 10, 10)));
}

TEST(UIEffects, CentreOfTheNinePoints)
{
    struct Case { UIEffects::Centre centre; QPointF point; };
    const Case cases[] = {
        {UIEffects::TopLeft, {15, 25}},
        {UIEffects::Top, {65.5, 25}},
        {UIEffects::Middle, {65.5, 30.5}},
        {UIEffects::Right, {116, 30.5}},
        {UIEffects::BottomLeft, {15, 36}},
        {UIEffects::BottomRight, {116, 36}},
    };
    for (const Case &c : cases)
    {
        UIEffects effects;
        effects.m_centre = c.centre;
        EXPECT_EQ(effects.GetCentre(QRect(10, 20, 101, 11), 5, 5), c.point)
            << c.centre;
    }
}

TEST_F(ZorvUITypeTest, CopyFromTakesTheDefinitionOnly)
{
    ZorvUIType root(nullptr, "root");
    root.SetArea(ZorvRect(0, 0, 400, 200));
    ProbeWidget base(nullptr, "base");
    base.SetArea(ZorvRect("10", "10", "50%", "20"));
    base.SetXMLLocation("base.xml", 12);
    base.SetCanTakeFocus(true);
    base.SetFocusOrder(4);
    base.SetEnabled(false);
    base.SetMinSizeRules(true, true);
    base.SetMinSize(ZorvPoint(5, 5));
    base.SetAlpha(99);
    base.AdjustAlpha(2, 3, 7, 200);
    base.SetDeferLoad(true);
    base.SetHelpText("not copied");
    base.SetDependIsDefault(true);
    base.SetDependsMap({{"x", "y"}});
    ZorvFontProperties font;
    base.AddFont("basefont", &font);
    base.GetAnimations()->append(new ZorvUIAnimation(&base,
        ZorvUIAnimation::AboutToHide, ZorvUIAnimation::Zoom));
    auto *baseText = new ZorvUIText(&base, "text");
    baseText->SetText("hello");
    new ZorvUIType(&base, "plain");

    ProbeWidget copy(&root, "copy");
    auto *existing = new ZorvUIText(&copy, "text");
    copy.CopyFrom(&base);

    EXPECT_EQ(copy.GetXMLLocation(), QString("base.xml:12"));
    EXPECT_TRUE(copy.CanTakeFocus());
    EXPECT_FALSE(copy.IsEnabled());
    // Resolved again in the copy's own parent.
    EXPECT_EQ(copy.GetFullArea().toQRect(), QRect(10, 10, 195, 20));
    EXPECT_EQ(copy.GetMinSize(), QSize(5, 5));
    EXPECT_EQ(copy.GetAlpha(), 99);
    EXPECT_EQ(copy.AlphaMin(), 7);
    EXPECT_EQ(copy.AlphaMax(), 200);
    EXPECT_TRUE(copy.IsDeferredLoading());
    EXPECT_EQ(copy.GetDependsMap(), base.GetDependsMap());
    ASSERT_EQ(copy.GetAnimations()->size(), 1);
    EXPECT_EQ(copy.GetAnimations()->first()->GetTrigger(), ZorvUIAnimation::AboutToHide);

    EXPECT_TRUE(copy.GetHelpText().isEmpty());
    EXPECT_FALSE(copy.DependIsDefault());
    EXPECT_FALSE(copy.IsInitiator());
    EXPECT_EQ(copy.GetFont("basefont"), nullptr);

    // A child of the same name takes the definition; others are made.
    EXPECT_EQ(copy.GetChild("text"), existing);
    EXPECT_EQ(existing->GetText(), QString("hello"));
    ASSERT_EQ(copy.GetAllChildren()->size(), 1);
}

TEST_F(ZorvUITypeTest, FocusOrderKeepsNewestFirstAmongEqualKeys)
{
    ZorvUIType root(nullptr, "root");
    auto *a = new ZorvUIType(&root, "a");
    auto *a1 = new ZorvUIType(a, "a1");
    auto *b = new ZorvUIType(&root, "b");
    auto *c = new ZorvUIType(&root, "c");
    for (ZorvUIType *w : {a, a1, b, c})
        w->SetCanTakeFocus(true);
    c->SetFocusOrder(-1);

    QMultiMap<int, ZorvUIType *> focus;
    root.AddFocusableChildrenToList(focus);
    QStringList order;
    for (ZorvUIType *w : focus.values())
        order << w->objectName();
    // Each widget's children in draw order come before the widget.
    EXPECT_EQ(order, (QStringList{"c", "a1", "a", "b"}));
}

TEST_F(ZorvUITypeTest, FontsFromTheWidgetThenItsAncestors)
{
    ZorvUIType root(nullptr, "root");
    auto *child = new ZorvUIType(&root, "child");
    ZorvFontProperties big;
    big.SetPixelSize(30);
    ZorvFontProperties small;
    EXPECT_TRUE(root.AddFont("shared", &big));
    EXPECT_FALSE(root.AddFont("shared", &small));
    EXPECT_FALSE(root.AddFont("", &small));
    EXPECT_TRUE(child->AddFont("own", &small));

    ASSERT_NE(child->GetFont("shared"), nullptr);
    EXPECT_EQ(child->GetFont("shared")->face().pixelSize(), 30);
    EXPECT_NE(child->GetFont("own"), nullptr);
    EXPECT_EQ(root.GetFont("own"), nullptr);
}

} // namespace
