#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include "events/zorvevent.h"
#include "uitesthelpers.h"
#include "zorvscreenstack.h"
#include "zorvscreentype.h"

namespace
{

// Runs the event loop until the condition holds, for at most a few seconds.
template <class Condition>
bool SpinUntil(Condition condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for a while, for checks that something does not
// happen.
void Spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

QStringList Names(const QVector<ZorvScreenType *> &screens)
{
    QStringList names;
    for (ZorvScreenType *screen : screens)
        names << screen->objectName();
    return names;
}

QStringList DrawOrder(ZorvScreenStack &stack)
{
    QVector<ZorvScreenType *> screens;
    stack.GetDrawOrder(screens);
    return Names(screens);
}

// Frames by hand: the draw order is taken once per frame and its screens
// pulsed, so the test sees which frame does what.
void Pulses(ZorvScreenStack &stack, int count)
{
    for (int i = 0; i < count; ++i)
    {
        QVector<ZorvScreenType *> screens;
        stack.GetDrawOrder(screens);
        for (ZorvScreenType *screen : qAsConst(screens))
            screen->Pulse();
    }
}

// Records the events posted to the main window.
class WindowEvents : public QObject
{
  public:
    WindowEvents() { GetZorvMainWindow()->installEventFilter(this); }
    ~WindowEvents() override { GetZorvMainWindow()->removeEventFilter(this); }

    bool eventFilter(QObject * /*watched*/, QEvent *event) override
    {
        m_types << event->type();
        return false;
    }

    QList<QEvent::Type> m_types;
};

// Without a painter that fades, screens come and go at once.
TEST(ZorvScreenStack, DrawOrderAndInitWithoutTransitions)
{
    qRegisterMetaType<ZorvScreenType *>();
    // A painter that cannot blend: no fades.
    RecordingPainter painter;
    painter.m_alpha = false;
    MainWindowGuard guard(&painter);
    ZorvScreenStack stack(GetZorvMainWindow(), "plain stack");
    QSignalSpy topChanged(&stack, &ZorvScreenStack::topScreenChanged);

    auto *menu = new ProbeScreen(&stack, "mainmenu");
    stack.AddScreen(menu);
    auto *popup = new ProbeScreen(&stack, "popup", false);
    stack.AddScreen(popup);
    EXPECT_EQ(DrawOrder(stack), QStringList({"mainmenu", "popup"}));
    EXPECT_EQ(stack.GetTopScreen(), popup);
    ASSERT_EQ(topChanged.size(), 2);
    EXPECT_EQ(topChanged.at(1).at(0).value<ZorvScreenType *>(), popup);

    // A full screen hides everything below it.
    auto *library = new ProbeScreen(&stack, "library");
    stack.AddScreen(library);
    EXPECT_EQ(DrawOrder(stack), QStringList("library"));
    EXPECT_EQ(stack.TotalScreens(), 3);
    EXPECT_EQ(stack.GetLocation(true), "mainmenu/popup/library");
    EXPECT_EQ(stack.GetLocation(false), "library");

    // Init of the new top screen waits for the delayed single shot and is
    // preceded by a load when the screen was never loaded.
    stack.ScheduleInitIfNeeded();
    EXPECT_TRUE(library->m_log.isEmpty());
    ASSERT_TRUE(SpinUntil([&] { return library->IsInitialized(); }));
    EXPECT_EQ(library->m_log, QStringList({"Load", "Init"}));
    EXPECT_TRUE(menu->m_log.isEmpty());

    // Nothing is pending any more.
    stack.ScheduleInitIfNeeded();
    Spin(150);
    EXPECT_EQ(library->m_log, QStringList({"Load", "Init"}));

    // Popping without a fade: the screen below is on top again at once.
    QPointer<ProbeScreen> gone(library);
    topChanged.clear();
    stack.PopScreen(library, false, true);
    ASSERT_EQ(topChanged.size(), 1);
    EXPECT_EQ(topChanged.at(0).at(0).value<ZorvScreenType *>(), popup);
    EXPECT_EQ(DrawOrder(stack), QStringList({"mainmenu", "popup"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

class ZorvScreenStackFades : public ::testing::Test
{
  protected:
    // One frame of the main window: pulses, redraw and init scheduling.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            GetZorvMainWindow()->DrawFrame();
    }

    RecordingPainter m_painter;
    MainWindowGuard m_guard {&m_painter};
};

TEST_F(ZorvScreenStackFades, FullScreenCrossFadesBeforeInit)
{
    ZorvScreenStack stack(GetZorvMainWindow(), "fade stack");
    auto *below = new ProbeScreen(&stack, "below");
    stack.AddScreen(below, false);
    Frames(1);
    ASSERT_TRUE(SpinUntil([&] { return below->IsInitialized(); }));

    auto *above = new ProbeScreen(&stack, "above");
    stack.AddScreen(above);
    EXPECT_EQ(above->GetAlpha(), 0);
    EXPECT_EQ(DrawOrder(stack), QStringList({"below", "above"}));

    Frames(12);
    EXPECT_EQ(above->GetAlpha(), 240);
    EXPECT_EQ(below->GetAlpha(), 15);
    Frames(1);
    EXPECT_EQ(above->GetAlpha(), 255);
    EXPECT_EQ(below->GetAlpha(), 0);
    // The frame saw the fade end only after it had scheduled the inits:
    // the next one schedules it.
    Spin(150);
    EXPECT_TRUE(above->m_log.isEmpty());

    Frames(1);
    EXPECT_EQ(DrawOrder(stack), QStringList("above"));
    ASSERT_TRUE(SpinUntil([&] { return above->IsInitialized(); }));
    EXPECT_EQ(above->m_log, QStringList({"Load", "Init"}));
}

TEST_F(ZorvScreenStackFades, FadedPopDeletesAfterTheFade)
{
    qRegisterMetaType<ZorvScreenType *>();
    ZorvScreenStack stack(GetZorvMainWindow(), "pop stack");
    auto *menu = new ProbeScreen(&stack, "menu");
    stack.AddScreen(menu, false);
    auto *dialog = new ProbeScreen(&stack, "dialog", false);
    stack.AddScreen(dialog, false);
    QSignalSpy topChanged(&stack, &ZorvScreenStack::topScreenChanged);
    QPointer<ProbeScreen> watch(dialog);

    stack.PopScreen(dialog, true, true);
    EXPECT_TRUE(dialog->IsDeleting());
    EXPECT_EQ(stack.GetTopScreen(), menu);
    EXPECT_EQ(topChanged.size(), 0);
    EXPECT_EQ(stack.GetLocation(true), "menu");

    // Popping it again while it fades changes nothing.
    stack.PopScreen(dialog, true, true);
    stack.PopScreen(dialog, false, true);
    EXPECT_EQ(stack.TotalScreens(), 2);

    // Drawn while fading, then deleted by the first look at the draw order
    // after alpha 0.
    Pulses(stack, 12);
    ASSERT_FALSE(watch.isNull());
    EXPECT_EQ(DrawOrder(stack), QStringList({"menu", "dialog"}));
    EXPECT_EQ(dialog->GetAlpha(), 15);
    Pulses(stack, 1);
    ASSERT_FALSE(watch.isNull());
    EXPECT_EQ(dialog->GetAlpha(), 0);
    EXPECT_EQ(topChanged.size(), 0);

    EXPECT_EQ(DrawOrder(stack), QStringList("menu"));
    EXPECT_TRUE(watch.isNull());
    ASSERT_EQ(topChanged.size(), 1);
    EXPECT_EQ(topChanged.at(0).at(0).value<ZorvScreenType *>(), menu);
    EXPECT_EQ(stack.TotalScreens(), 1);
}

TEST_F(ZorvScreenStackFades, ClosingTheLastPopupRepaintsTheMainScreen)
{
    qRegisterMetaType<ZorvScreenType *>();
    ZorvScreenStack mainStack(GetZorvMainWindow(), "main stack", true);
    ZorvScreenStack popups(GetZorvMainWindow(), "popup stack");
    auto *menu = new ProbeScreen(&mainStack, "menu");
    mainStack.AddScreen(menu, false);
    auto *popup = new ProbeScreen(&popups, "popup", false);
    popups.AddScreen(popup, false);
    Frames(1);
    ASSERT_FALSE(menu->NeedsRedraw());

    QSignalSpy topChanged(&popups, &ZorvScreenStack::topScreenChanged);
    popups.PopScreen(popup, false, true);
    EXPECT_TRUE(menu->NeedsRedraw());
    ASSERT_EQ(topChanged.size(), 1);
    EXPECT_EQ(topChanged.at(0).at(0).value<ZorvScreenType *>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ZorvScreenStackFades, ExitingToTheMainMenuPopsAtOnce)
{
    ZorvScreenStack stack(GetZorvMainWindow(), "exit stack");
    auto *menu = new ProbeScreen(&stack, "menu");
    stack.AddScreen(menu, false);
    auto *guide = new ProbeScreen(&stack, "guide");
    stack.AddScreen(guide, false);
    QPointer<ProbeScreen> watch(guide);

    WindowEvents events;
    GetZorvMainWindow()->SetExitingToMain(true);
    stack.PopScreen(guide, true, true);
    GetZorvMainWindow()->SetExitingToMain(false);

    EXPECT_EQ(stack.TotalScreens(), 1);
    EXPECT_EQ(stack.GetTopScreen(), menu);
    QCoreApplication::sendPostedEvents(GetZorvMainWindow());
    EXPECT_TRUE(events.m_types.contains(ZorvEvent::kExitToMainMenuEventType));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(ZorvScreenStackFades, DeletingTheStackDeletesItsScreens)
{
    auto *stack = new ZorvScreenStack(GetZorvMainWindow(), "doomed stack");
    auto *menu = new ProbeScreen(stack, "menu");
    stack->AddScreen(menu, false);
    auto *fading = new ProbeScreen(stack, "fading", false);
    stack->AddScreen(fading, false);
    stack->PopScreen(fading, true, true);
    QPointer<ProbeScreen> watchMenu(menu);
    QPointer<ProbeScreen> watchFading(fading);

    delete stack;
    // The one waiting for its fade goes at once, the other one without a
    // fade, as soon as the event loop deletes it.
    EXPECT_TRUE(watchFading.isNull());
    ASSERT_FALSE(watchMenu.isNull());
    EXPECT_EQ(menu->GetAlpha(), 255);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watchMenu.isNull());
}

TEST_F(ZorvScreenStackFades, PoppingAScreenWhileItFadesIn)
{
    ZorvScreenStack stack(GetZorvMainWindow(), "quick stack");
    auto *menu = new ProbeScreen(&stack, "menu");
    stack.AddScreen(menu, false);
    auto *flash = new ProbeScreen(&stack, "flash", false);
    stack.AddScreen(flash);
    QPointer<ProbeScreen> watch(flash);

    stack.PopScreen(flash, false, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(watch.isNull());
    // The frames after it must not look at the deleted screen.
    Frames(2);
    EXPECT_EQ(DrawOrder(stack), QStringList("menu"));
    EXPECT_EQ(stack.GetTopScreen(), menu);
}

} // namespace
