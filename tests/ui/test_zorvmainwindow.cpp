#include <gtest/gtest.h>

#include <climits>

#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "uitesthelpers.h"
#include "zorvgestureevent.h"
#include "zorvmainwindow.h"
#include "zorvscreenstack.h"

namespace
{

TEST(ZorvMainWindow, TranslateKeyPressContextThenGlobal)
{
    ZorvMainWindow window;
    window.BindKey("Global", "UP", "Up");
    window.BindKey("Global", "SELECT", "Return,Enter");
    window.BindKey("TV Playback", "CHANNELUP", "Up,Ctrl+P");
    window.BindKey("TV Playback", "CHANNELUP", "Up");

    struct Case { const char *context; int key; Qt::KeyboardModifiers mods;
                  const char *text; QStringList actions; };
    const Case cases[] = {
        {"TV Playback", Qt::Key_Up, Qt::NoModifier, "", {"CHANNELUP", "UP"}},
        {"TV Playback", Qt::Key_P, Qt::ControlModifier, "", {"CHANNELUP"}},
        {"TV Playback", Qt::Key_P, Qt::NoModifier, "", {}},
        {"Global", Qt::Key_Up, Qt::NoModifier, "", {"UP"}},
        {"Global", Qt::Key_Enter, Qt::NoModifier, "", {"SELECT"}},
        {"Other", Qt::Key_Up, Qt::KeypadModifier, "", {"UP"}},
        // A synthesised event names its action.
        {"Other", 0, Qt::NoModifier, "ESCAPE", {"ESCAPE"}},
    };
    for (const Case &c : cases)
    {
        QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
        QStringList actions {"stale"};
        EXPECT_FALSE(window.TranslateKeyPress(c.context, &event, actions));
        EXPECT_EQ(actions, c.actions) << c.context << " " << c.key;
    }
}

TEST(ZorvMainWindow, Scaling)
{
    ZorvMainWindow window;
    window.SetScaling(1.5F, 0.5F);
    EXPECT_EQ(window.NormX(101), 151);
    EXPECT_EQ(window.NormY(-3), -1);
    EXPECT_EQ(window.NormPoint(QPoint(10, 10)), QPoint(15, 5));
    EXPECT_EQ(window.NormSize(QSize(3, 3)), QSize(4, 1));
    // Numbers from a theme beyond int saturate.
    EXPECT_EQ(window.NormX(INT_MAX), INT_MAX);
    EXPECT_EQ(window.NormX(INT_MIN), INT_MIN);
    int dpi = window.logicalDpiY();
    EXPECT_EQ(window.NormalizeFontSize(dpi), 50);
}

TEST(ZorvMainWindow, ScreenShot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ZorvMainWindow window;
    window.resize(64, 48);

    QString same = dir.filePath("same.png");
    ASSERT_TRUE(window.ScreenShot(0, 0, same));
    EXPECT_EQ(QImage(same).size(), QSize(64, 48));

    QString scaled = dir.filePath("scaled.png");
    ASSERT_TRUE(window.ScreenShot(32, -1, scaled));
    EXPECT_EQ(QImage(scaled).size(), QSize(32, 48));

    EXPECT_FALSE(window.ScreenShot(0, 0, dir.filePath("missing/dir/shot.png")));
}

TEST(ZorvMainWindow, Stacks)
{
    ZorvMainWindow window;
    EXPECT_EQ(window.GetMainStack(), nullptr);
    auto *main = new ZorvScreenStack(&window, "main stack", true);
    auto *popup = new ZorvScreenStack(&window, "popup stack");
    EXPECT_EQ(window.GetMainStack(), main);
    EXPECT_EQ(window.GetStack("popup stack"), popup);
    EXPECT_EQ(window.GetStack("other"), nullptr);
    delete main;
    EXPECT_EQ(window.GetMainStack(), nullptr);
    EXPECT_EQ(window.GetStack("main stack"), nullptr);
}

TEST(ZorvMainWindow, DrawFrameRepaintsWhatChanged)
{
    RecordingPainter painter;
    MainWindowGuard guard(&painter);
    ZorvMainWindow *window = GetZorvMainWindow();
    ZorvScreenStack stack(window, "main stack", true);
    ZorvScreenStack popups(window, "popup stack");
    auto *screen = new ProbeScreen(&stack, "screen");
    auto *mover = new ProbeWidget(screen, "mover");
    mover->SetArea(ZorvRect(0, 0, 10, 10));
    stack.AddScreen(screen, false);
    screen->SetRedraw();
    auto *popup = new ProbeScreen(&popups, "popup", false);
    popup->SetArea(ZorvRect(100, 100, 50, 50));
    popups.AddScreen(popup, false);

    EXPECT_EQ(window->DrawFrame(), QRegion(0, 0, 800, 600));
    // Stacks in order, screens in their stack's order.
    EXPECT_EQ(painter.m_calls.filter("self"), (QStringList{
        "self screen at 0,0 mod 255 calc 255",
        "self mover at 0,0 mod 255 calc 255",
        "self popup at 0,0 mod 255 calc 255"}));

    // Nothing changed: nothing repainted.
    painter.m_calls.clear();
    EXPECT_TRUE(window->DrawFrame().isEmpty());
    EXPECT_TRUE(painter.m_calls.isEmpty());

    // The old place and the new one.
    mover->MoveTo(QPoint(20, 0), QPoint(10, 0));
    EXPECT_EQ(window->DrawFrame(), QRegion(0, 0, 20, 10));
    EXPECT_EQ(mover->GetFullArea().x(), 10);
    EXPECT_FALSE(screen->NeedsRedraw());
    EXPECT_EQ(painter.m_calls.filter("self").size(), 2);
}

} // namespace

namespace
{

TEST(ZorvGestureEvent, CarriesKindPositionAndButton)
{
    ZorvGestureEvent click(ZorvGestureEvent::Click, QPoint(12, 34), Qt::RightButton);
    EXPECT_EQ(static_cast<int>(click.GetGesture()), 17);
    EXPECT_EQ(click.GetPosition(), QPoint(12, 34));
    EXPECT_EQ(static_cast<int>(click.GetButton()), 2);
    EXPECT_EQ(click.type(), ZorvGestureEvent::kEventType);
    EXPECT_GT(static_cast<int>(click.type()), static_cast<int>(QEvent::User));

    // Widgets leave gestures to whoever handles them.
    ZorvUIType widget(nullptr, "w");
    EXPECT_FALSE(widget.gestureEvent(&click));
}

} // namespace
