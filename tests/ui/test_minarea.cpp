#include <gtest/gtest.h>

#include "uitesthelpers.h"
#include "zorvuigroup.h"

namespace
{

class MinAreaTest : public ::testing::Test
{
  protected:
    RecordingPainter m_painter;
    MainWindowGuard m_guard {&m_painter};
};

// An initiator of minimum size 10x10 in a 400x50 area.
TEST_F(MinAreaTest, ContentIsFittedIntoTheArea)
{
    struct Case { QRect reported; QRect result; };
    const Case cases[] = {
        {{140, 10, 120, 30}, {140, 10, 120, 30}},
        // Grown to the minimum size about its centre.
        {{198, 23, 4, 4}, {195, 20, 10, 10}},
        // Pulled in from the right: one past the last column.
        {{350, 10, 100, 30}, {301, 10, 100, 30}},
        {{-20, 10, 100, 30}, {0, 10, 100, 30}},
        {{10, 40, 30, 30}, {10, 21, 30, 30}},
        // Wider than the area: clipped to it after aligning left.
        {{-50, 0, 500, 20}, {0, 0, 400, 20}},
        // Nothing to show without vanish: the minimum size.
        {{0, 0, 0, 0}, {0, 0, 10, 10}},
    };
    for (const Case &c : cases)
    {
        ProbeWidget text(nullptr, "text");
        text.SetArea(ZorvRect(0, 0, 400, 50));
        text.SetMinSizeRules(true, false);
        text.SetMinSize(ZorvPoint(10, 10));
        text.ReportContent(c.reported);
        EXPECT_EQ(text.GetArea().toQRect(), c.result) << c.reported.x();
        EXPECT_EQ(text.GetFullArea().toQRect(), QRect(0, 0, 400, 50));
    }
}

TEST_F(MinAreaTest, WidgetsWithoutMinimumSizeIgnoreAllThree)
{
    ZorvUIGroup group(nullptr, "group");
    group.SetArea(ZorvRect(0, 0, 400, 100));
    auto *text = new ProbeWidget(&group, "text");
    text->SetArea(ZorvRect(0, 0, 400, 50));
    text->SetMinSizeRules(true, true);

    text->ReportContent(QRect(0, 0, 0, 0));
    text->AdjustMinArea(10, 10, -100, -10);
    text->VanishSibling();
    EXPECT_FALSE(text->HasVanished());
    EXPECT_EQ(text->GetArea().toQRect(), QRect(0, 0, 400, 50));

    // A parent without a minimum size stops the chain.
    text->SetMinSize(ZorvPoint(10, 10));
    text->ReportContent(QRect(0, 0, 0, 0));
    EXPECT_TRUE(text->HasVanished());
    EXPECT_EQ(group.GetArea().toQRect(), QRect(0, 0, 400, 100));
}

TEST_F(MinAreaTest, GroupShrinksAroundItsInitiators)
{
    ZorvUIGroup group(nullptr, "group");
    group.SetArea(ZorvRect(30, 20, 400, 100));
    group.SetMinSize(ZorvPoint(10, 10));
    auto *text = new ProbeWidget(&group, "text");
    text->SetArea(ZorvRect(0, 0, 400, 100));
    text->SetMinSizeRules(true, false);
    text->SetMinSize(ZorvPoint(10, 10));

    text->ReportContent(QRect(0, 0, 200, 40));
    EXPECT_EQ(text->GetArea().toQRect(), QRect(0, 0, 200, 40));
    // The width and height carry the offset along.
    EXPECT_EQ(group.GetArea().toQRect(), QRect(30, 20, 230, 60));
}

TEST_F(MinAreaTest, SiblingsShrinkAlong)
{
    ZorvUIGroup group(nullptr, "group");
    group.SetArea(ZorvRect(0, 0, 400, 100));
    group.SetMinSize(ZorvPoint(10, 10));
    auto *text = new ProbeWidget(&group, "text");
    text->SetArea(ZorvRect(0, 0, 400, 50));
    text->SetMinSizeRules(true, false);
    text->SetMinSize(ZorvPoint(10, 10));
    auto *below = new ProbeWidget(&group, "below");
    below->SetArea(ZorvRect(0, 50, 400, 50));
    below->SetMinSize(ZorvPoint(10, 10));
    auto *inside = new ProbeWidget(below, "inside");
    inside->SetArea(ZorvRect(0, 0, 400, 50));
    inside->SetMinSize(ZorvPoint(10, 10));

    text->ReportContent(QRect(0, 0, 100, 30));
    EXPECT_EQ(below->GetArea().toQRect(), QRect(0, 50, 100, 30));
    EXPECT_EQ(inside->GetArea().toQRect(), QRect(0, 0, 100, 30));
    EXPECT_EQ(group.GetArea().toQRect(), QRect(0, 0, 100, 80));
    // The full areas stay for drawing.
    EXPECT_EQ(below->GetFullArea().toQRect(), QRect(0, 50, 400, 50));
}

TEST_F(MinAreaTest, EmptyInitiatorVanishesItsGroup)
{
    ProbeWidget screen(nullptr, "screen");
    screen.SetArea(ZorvRect(0, 0, 800, 600));
    screen.SetMinSize(ZorvPoint(10, 10));
    auto *group = new ProbeWidget(&screen, "group");
    group->SetArea(ZorvRect(30, 20, 400, 100));
    group->SetMinSizeRules(false, true);
    group->SetMinSize(ZorvPoint(10, 10));
    auto *text = new ProbeWidget(group, "text");
    text->SetArea(ZorvRect(0, 0, 400, 50));
    text->SetMinSizeRules(true, true);
    text->SetMinSize(ZorvPoint(10, 10));
    auto *icon = new ProbeWidget(group, "icon");
    icon->SetArea(ZorvRect(0, 50, 50, 50));
    icon->SetMinSizeRules(false, true);
    icon->SetMinSize(ZorvPoint(10, 10));
    auto *frame = new ProbeWidget(group, "frame");
    frame->SetArea(ZorvRect(0, 0, 400, 100));
    frame->SetMinSize(ZorvPoint(10, 10));

    text->ReportContent(QRect());
    EXPECT_TRUE(text->HasVanished());
    EXPECT_TRUE(group->HasVanished());
    EXPECT_TRUE(icon->HasVanished());
    EXPECT_FALSE(frame->HasVanished());
    EXPECT_EQ(group->GetArea().toQRect(), QRect(0, 0, 0, 0));

    // Vanished widgets are neither drawn nor pulsed.
    m_painter.m_calls.clear();
    screen.Draw(&m_painter, 0, 0, 255, QRect(0, 0, 800, 600));
    EXPECT_EQ(m_painter.m_calls.filter("self").size(), 1);

    // Content brings them back.
    text->ReportContent(QRect(10, 10, 100, 20));
    EXPECT_FALSE(text->HasVanished());
    EXPECT_FALSE(group->HasVanished());
    EXPECT_FALSE(icon->HasVanished());
    EXPECT_TRUE(group->GetArea().isValid());
}

} // namespace
