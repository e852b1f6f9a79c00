#include <gtest/gtest.h>

#include <climits>

#include "zorvmainwindow.h"
#include "zorvrect.h"

namespace
{

TEST(ZorvRect, ResolvesTheThreeFormsAgainstTheParent)
{
    ZorvRect rect("10%", "0", "50%", "100");
    rect.CalculateArea(ZorvRect(0, 0, 1000, 600));
    EXPECT_EQ(rect.x(), 100);
    // A percentage width is a share of the room right of x.
    EXPECT_EQ(rect.width(), 450);
    EXPECT_EQ(rect.height(), 100);

    ZorvRect farEdge("100", "0", "-20", "10");
    farEdge.CalculateArea(ZorvRect(0, 0, 1000, 600));
    EXPECT_EQ(farEdge.width(), 880);

    ZorvRect negativeX("-20", "0", "10", "10");
    negativeX.CalculateArea(ZorvRect(0, 0, 1000, 600));
    EXPECT_EQ(negativeX.x(), -20);
    EXPECT_EQ(negativeX.width(), 10);
}

TEST(ZorvRect, CoordinateTexts)
{
    struct Case { const char *text; int y; };
    // Resolved as y in a parent 600 high.
    const Case cases[] = {
        {"50%-10", 290}, {"50 %", 300}, {"50% -10", 290}, {"50%+10", 310},
        {"50%10", 310}, {"33.5%", 33}, {"10px", 10}, {"", 0}, {"abc", 0},
        {"-20", -20},
    };
    for (const auto &c : cases)
    {
        ZorvRect rect;
        rect.setRect(0, 0, 10, 10);
        rect.setY(QString(c.text));
        rect.CalculateArea(ZorvRect(0, 0, 1000, 600));
        EXPECT_EQ(rect.y(), c.y) << c.text;
    }
}

TEST(ZorvRect, ResolvesOnlyWhenNeeded)
{
    ZorvRect rect("10%", "0", "50%", "100");
    ZorvRect copy = rect;

    rect.CalculateArea(ZorvRect());
    EXPECT_EQ(rect, copy);
    rect.CalculateArea(ZorvRect(0, 0, 1000, 600));
    EXPECT_EQ(rect.x(), 100);

    // Plain pixels set since the last resolution survive one against the
    // same parent, not one after Reset.
    rect.setX(5);
    rect.CalculateArea(ZorvRect(0, 0, 1000, 600));
    EXPECT_EQ(rect.x(), 5);
    rect.Reset();
    rect.CalculateArea(ZorvRect(0, 0, 1000, 600));
    EXPECT_EQ(rect.x(), 100);

    // A different parent recomputes the relative coordinates only.
    rect.CalculateArea(ZorvRect(0, 0, 500, 600));
    EXPECT_EQ(rect.x(), 50);
    EXPECT_EQ(rect.width(), 225);
    EXPECT_EQ(rect.height(), 100);
}

TEST(ZorvRect, InvalidParentKeepsNeedsUpdate)
{
    ZorvRect rect("10%", "0", "50%", "100");
    rect.CalculateArea(ZorvRect(0, 0, -5, 10));
    // Still unresolved: the first valid parent resolves it even though
    // the invalid one never was stored.
    rect.CalculateArea(ZorvRect(0, 0, 1000, 600));
    EXPECT_EQ(rect.x(), 100);
}

TEST(ZorvRect, EqualityIgnoresResolutionState)
{
    ZorvRect rect(10, 20, 30, 40);
    ZorvRect copy = rect;
    copy.Reset();
    EXPECT_EQ(rect, copy);
    copy.CalculateArea(ZorvRect(0, 0, 100, 100));
    EXPECT_EQ(rect, copy);

    ZorvRect relative("10%", "20", "30", "40");
    ZorvRect plain(0, 20, 30, 40);
    EXPECT_NE(relative, plain);
}

TEST(ZorvRect, TextFormsRoundTrip)
{
    ZorvRect rect("29%", "10%+5", "-20", "40");
    EXPECT_EQ(rect.getX(), "29%");
    EXPECT_EQ(rect.getY(), "10%+5");

    ZorvPoint corner = rect.topLeft();
    EXPECT_FALSE(corner.isValid());
    EXPECT_EQ(corner.getX(), "29%");
    EXPECT_EQ(corner.getY(), "10%+5");

    rect.setX(QString("0"));
    rect.CalculateArea(ZorvRect(0, 0, 600, 600));
    EXPECT_EQ(rect.width(), 580);
    EXPECT_EQ(rect.getWidth(), "600-20");

    EXPECT_EQ(ZorvRect(10, 20, 30, 40).toString(true),
              "(10,20,30,40) [10,20,30,40]");
    EXPECT_EQ(ZorvPoint(-3, 7).toString(true), "(-3,7) [-3,7]");

    // moveTopLeft carries the written form across, keeping the size.
    ZorvRect moved(0, 0, 30, 40);
    moved.moveTopLeft(ZorvPoint("50%", "7"));
    moved.CalculateArea(ZorvRect(0, 0, 200, 100));
    EXPECT_EQ(moved.toQRect(), QRect(100, 7, 30, 40));
}

TEST(ZorvPoint, ValidityAndResolution)
{
    EXPECT_FALSE(ZorvPoint().isValid());
    EXPECT_TRUE(ZorvPoint(0, 0).isValid());

    ZorvPoint point;
    point.setX(QString("50%-10"));
    point.setY(QString("-5"));
    EXPECT_FALSE(point.isValid());
    point.CalculatePoint(ZorvRect(0, 0, 300, 100));
    EXPECT_TRUE(point.isValid());
    EXPECT_EQ(point.toQPoint(), QPoint(140, -5));
}

TEST(ZorvRect, HugeThemeNumbersStayInRange)
{
    // Far beyond any screen, but sums of them cannot overflow.
    ZorvRect rect("99999999999", "2147483647%", "2147483647", "-2147483647");
    rect.CalculateArea(ZorvRect(0, 0, 1000, 600));
    EXPECT_GT(rect.x(), 1000000);
    EXPECT_GT(rect.y(), 1000000);
    EXPECT_LT(rect.toQRect().right(), INT_MAX / 2);
    EXPECT_LT(rect.height(), 0);

    GetZorvMainWindow()->SetScaling(4.0F, 4.0F);
    ZorvPoint point("2147483647", "-2147483647");
    point.NormPoint();
    EXPECT_GT(point.x(), 0);
    EXPECT_LT(point.y(), 0);
    GetZorvMainWindow()->SetScaling(1.0F, 1.0F);
}

TEST(ZorvRect, NormScalesPixelPartsOnly)
{
    ZorvMainWindow *window = GetZorvMainWindow();
    window->SetScaling(1.5F, 2.0F);

    ZorvRect rect("10%+10", "20", "100", "-10");
    rect.NormRect();
    rect.CalculateArea(ZorvRect(0, 0, 1000, 600));
    EXPECT_EQ(rect.toQRect(), QRect(115, 40, 150, 540));

    ZorvPoint point("7", "50%+3");
    point.NormPoint();
    point.CalculatePoint(ZorvRect(0, 0, 100, 100));
    EXPECT_EQ(point.toQPoint(), QPoint(10, 56));

    window->SetScaling(1.0F, 1.0F);
}

} // namespace
