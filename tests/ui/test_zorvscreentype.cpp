#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QKeyEvent>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

#include "database/zorvdb.h"
#include "logcapture.h"
#include "masterlink.h"
#include "threads/mthreadpool.h"
#include "uitesthelpers.h"
#include "zorvgestureevent.h"
#include "zorvscreenstack.h"
#include "zorvscreentype.h"
#include "zorvuibusydialog.h"
#include "zorvuitext.h"

namespace
{

QKeyEvent ActionKey(const QString &action)
{
    // A key event without a key code carries its action by name.
    return QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, action);
}

// A widget that takes the focus and says which input reached it.
class InputProbe : public ZorvUIType
{
    Q_OBJECT

  public:
    InputProbe(ZorvUIType *parent, const QString &name, int order,
               const QRect &area = QRect(0, 0, 10, 10))
        : ZorvUIType(parent, name)
    {
        SetCanTakeFocus(true);
        SetFocusOrder(order);
        SetArea(ZorvRect(area));
    }

    bool keyPressEvent(QKeyEvent *event) override
    {
        m_log << "key " + event->text();
        return event->text() == "OWNKEY";
    }
    bool gestureEvent(ZorvGestureEvent *event) override
    {
        m_log << QString("gesture %1").arg(event->GetButton());
        return true;
    }
    void CreateCopy(ZorvUIType *parent) override
    {
        auto *copy = new InputProbe(parent, objectName(), 0);
        copy->CopyFrom(this);
    }

    QStringList m_log;
};

TEST(ZorvScreenType, AreaFromThemeCentresAndDecidesFullScreen)
{
    MainWindowGuard guard;
    GetZorvMainWindow()->SetUIScreenRect(QRect(0, 0, 1280, 720));

    struct Case { const char *area; QRect expected; bool full; };
    const Case cases[] = {
        {"-1,-1,400,300", QRect(440, 210, 400, 300), false},
        {"-1,20,401,300", QRect(439, 20, 401, 300), false},
        {"0,0,1280,720", QRect(0, 0, 1280, 720), true},
        {"0,0,1280,719", QRect(0, 0, 1280, 719), false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.area);
        ZorvScreenType screen(static_cast<ZorvScreenStack *>(nullptr), "s", !c.full);
        // Before the theme speaks the screen covers the whole UI.
        EXPECT_EQ(screen.GetArea().toQRect(), QRect(0, 0, 1280, 720));

        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QString("<area>%1</area>").arg(c.area)));
        QDomElement element = doc.documentElement();
        EXPECT_TRUE(screen.ParseElement("f.xml", element, false));
        EXPECT_EQ(screen.GetArea().toQRect(), c.expected);
        EXPECT_EQ(screen.IsFullscreen(), c.full);
    }
}

class ZorvScreenTypeFocus : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_screen = new ProbeScreen(static_cast<ZorvScreenStack *>(nullptr), "focus");
        m_help = new ZorvUIText(m_screen, "helptext");
        m_help->SetArea(ZorvRect(0, 500, 200, 20));
        m_a = new InputProbe(m_screen, "A", 1, QRect(0, 0, 100, 100));
        m_a->SetHelpText("about A");
        m_b = new InputProbe(m_screen, "B", 2, QRect(100, 0, 100, 100));
        m_b->SetEnabled(false);
        m_c = new InputProbe(m_screen, "C", 3, QRect(200, 0, 100, 100));
        m_screen->BuildFocusList();
    }
    void TearDown() override { delete m_screen; }

    MainWindowGuard m_guard;
    ProbeScreen *m_screen {nullptr};
    ZorvUIText *m_help {nullptr};
    InputProbe *m_a {nullptr};
    InputProbe *m_b {nullptr};
    InputProbe *m_c {nullptr};
};

TEST_F(ZorvScreenTypeFocus, MovesOverDisabledWidgetsAndWraps)
{
    ASSERT_EQ(m_screen->GetFocusWidget(), m_a);
    EXPECT_TRUE(m_a->HasFocus());
    EXPECT_EQ(m_help->GetText(), "about A");

    // B is disabled: skipped both ways, and the walk wraps round.
    struct Step { const char *action; InputProbe *from; InputProbe *to; };
    const Step steps[] = {
        {"DOWN", m_a, m_c}, {"NEXT", m_c, m_a}, {"UP", m_a, m_c},
        {"LEFT", m_c, m_a}, {"RIGHT", m_a, m_c},
    };
    for (const Step &step : steps)
    {
        SCOPED_TRACE(step.action);
        ASSERT_EQ(m_screen->GetFocusWidget(), step.from);
        QKeyEvent key = ActionKey(step.action);
        EXPECT_TRUE(m_screen->keyPressEvent(&key));
        EXPECT_EQ(m_screen->GetFocusWidget(), step.to);
        EXPECT_TRUE(step.to->HasFocus());
        EXPECT_FALSE(step.from->HasFocus());
    }
    // C has no help text: the help line goes back to empty.
    EXPECT_EQ(m_help->GetText(), "");

    // With C hidden, A is the only candidate: DOWN lands on A again.
    m_screen->SetFocusWidget(m_a);
    m_c->SetVisible(false);
    QKeyEvent down = ActionKey("DOWN");
    EXPECT_TRUE(m_screen->keyPressEvent(&down));
    EXPECT_EQ(m_screen->GetFocusWidget(), m_a);
    EXPECT_TRUE(m_a->HasFocus());

    // A hidden widget is never given the focus; the first candidate is.
    EXPECT_TRUE(m_screen->SetFocusWidget(m_c));
    EXPECT_EQ(m_screen->GetFocusWidget(), m_a);
}

TEST_F(ZorvScreenTypeFocus, FocusWidgetSeesKeysFirst)
{
    QKeyEvent own = ActionKey("OWNKEY");
    EXPECT_TRUE(m_screen->keyPressEvent(&own));
    QKeyEvent menu = ActionKey("MENU");
    EXPECT_TRUE(m_screen->keyPressEvent(&menu));
    EXPECT_EQ(m_a->m_log, QStringList({"key OWNKEY", "key MENU"}));
    EXPECT_EQ(m_screen->m_log, QStringList("ShowMenu"));

    // Power keys have nothing to switch here but are still the screen's.
    for (const char *action : {"TVPOWERON", "TVPOWEROFF"})
    {
        QKeyEvent key = ActionKey(action);
        EXPECT_TRUE(m_screen->keyPressEvent(&key)) << action;
    }
    QKeyEvent other = ActionKey("SELECT");
    EXPECT_FALSE(m_screen->keyPressEvent(&other));
}

TEST_F(ZorvScreenTypeFocus, Gestures)
{
    // The right button opens the menu even over a widget.
    ZorvGestureEvent right(ZorvGestureEvent::Click, QPoint(250, 50), Qt::RightButton);
    EXPECT_TRUE(m_screen->gestureEvent(&right));
    EXPECT_EQ(m_screen->m_log, QStringList("ShowMenu"));
    EXPECT_TRUE(m_c->m_log.isEmpty());
    EXPECT_EQ(m_screen->GetFocusWidget(), m_a);

    ZorvGestureEvent onDisabled(ZorvGestureEvent::Click, QPoint(150, 50));
    EXPECT_FALSE(m_screen->gestureEvent(&onDisabled));
    EXPECT_TRUE(m_b->m_log.isEmpty());
    EXPECT_EQ(m_screen->GetFocusWidget(), m_a);

    ZorvGestureEvent onEnabled(ZorvGestureEvent::Click, QPoint(250, 50));
    EXPECT_TRUE(m_screen->gestureEvent(&onEnabled));
    EXPECT_EQ(m_screen->GetFocusWidget(), m_c);
    EXPECT_EQ(m_c->m_log, QStringList("gesture 1"));

    ZorvGestureEvent onNothing(ZorvGestureEvent::Click, QPoint(400, 400));
    EXPECT_FALSE(m_screen->gestureEvent(&onNothing));
}

TEST(ZorvScreenType, EscapeClosesAndScreenshotSaves)
{
    RecordingPainter painter;
    MainWindowGuard guard(&painter);
    ZorvMainWindow *window = GetZorvMainWindow();
    ZorvScreenStack stack(window, "keys stack");
    auto *screen = new ProbeScreen(&stack, "keys");
    stack.AddScreen(screen, false);
    QPointer<ProbeScreen> watch(screen);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir.path().toUtf8());
    window->resize(32, 24);
    QKeyEvent shot = ActionKey("SCREENSHOT");
    EXPECT_TRUE(screen->keyPressEvent(&shot));
    qputenv("TMPDIR", oldTmp);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.png"}, QDir::Files).size(), 1);

    // Escape pops the screen with a fade and deletes it afterwards.
    QKeyEvent escape = ActionKey("ESCAPE");
    EXPECT_TRUE(screen->keyPressEvent(&escape));
    ASSERT_FALSE(watch.isNull());
    EXPECT_TRUE(screen->IsDeleting());
    EXPECT_EQ(stack.GetLocation(true), "");
}

TEST(ZorvScreenType, ShowingAndHidingWidenTheWindowMaskAndTriggerAnimations)
{
    MainWindowGuard guard;
    QWidget *paintWindow = GetZorvMainWindow()->GetPaintWindow();
    const QRegion frame(0, 0, 800, 20);
    paintWindow->setMask(frame);

    ProbeScreen popup(static_cast<ZorvScreenStack *>(nullptr), "popup", false);
    popup.SetArea(ZorvRect(100, 100, 50, 50));
    auto *show = new ZorvUIAnimation(&popup, ZorvUIAnimation::AboutToShow,
                                     ZorvUIAnimation::Alpha);
    show->setStartValue(10);
    show->setEndValue(20);
    popup.GetAnimations()->append(show);
    auto *hide = new ZorvUIAnimation(&popup, ZorvUIAnimation::AboutToHide,
                                     ZorvUIAnimation::Alpha);
    hide->setStartValue(30);
    hide->setEndValue(40);
    popup.GetAnimations()->append(hide);

    popup.aboutToShow();
    EXPECT_EQ(paintWindow->mask(), frame.united(QRect(100, 100, 50, 50)));
    EXPECT_EQ(popup.GetAlpha(), 10);
    popup.aboutToHide();
    EXPECT_EQ(paintWindow->mask(), frame);
    EXPECT_EQ(popup.GetAlpha(), 30);

    // A full screen leaves the mask alone.
    ProbeScreen full(static_cast<ZorvScreenStack *>(nullptr), "full", true);
    full.aboutToShow();
    EXPECT_EQ(paintWindow->mask(), frame);
    paintWindow->clearMask();

    // Without a mask there is nothing to widen.
    popup.aboutToShow();
    EXPECT_TRUE(paintWindow->mask().isEmpty());
}

// The core context points at a fake master backend, on settings overrides
// alone.
class ZorvScreenTypeEvents : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_wasIgnored = GetZorvDB()->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
        m_link = new MasterLink();
        m_link->Fake().SetHandler([](const QStringList &request) {
            return QStringList({"OK", request.value(0)});
        });
        m_appName = QCoreApplication::applicationName();
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationName(m_appName);
        delete m_link;
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }

    // The system events the backend has received, once every send ended.
    QStringList SystemEvents(void)
    {
        MThreadPool::globalInstance()->waitForDone();
        QStringList events;
        for (const QStringList &request : m_link->Commands())
        {
            if (request.value(0) == "MESSAGE")
                events << request.value(1);
        }
        return events;
    }

    MainWindowGuard m_guard;
    bool m_wasIgnored {false};
    MasterLink *m_link {nullptr};
    QString m_appName;
};

TEST_F(ZorvScreenTypeEvents, SystemEventKeys)
{
    const QString host = gCoreContext->GetHostName();
    ZorvScreenType screen(static_cast<ZorvScreenStack *>(nullptr), "sysevents");

    QKeyEvent sys3 = ActionKey("SYSEVENT3");
    EXPECT_TRUE(screen.keyPressEvent(&sys3));
    // Case counts: this is no system event key.
    QKeyEvent lower = ActionKey("sysevent3");
    EXPECT_FALSE(screen.keyPressEvent(&lower));

    EXPECT_EQ(SystemEvents(),
              QStringList(QString("SYSTEM_EVENT KEY_3 SENDER %1").arg(host)));
}

TEST_F(ZorvScreenTypeEvents, ScreenLifeIsToldOnlyByTheFrontend)
{
    const QString host = gCoreContext->GetHostName();
    delete new ZorvScreenType(static_cast<ZorvScreenStack *>(nullptr), "quiet");
    EXPECT_TRUE(SystemEvents().isEmpty());

    QCoreApplication::setApplicationName("zorvfrontend");
    delete new ZorvScreenType(static_cast<ZorvScreenStack *>(nullptr), "told");
    // Each message goes out on its own pool thread, so they may arrive in
    // either order.
    QStringList events = SystemEvents();
    events.sort();
    EXPECT_EQ(events, QStringList({
        QString("SYSTEM_EVENT SCREEN_TYPE CREATED told SENDER %1").arg(host),
        QString("SYSTEM_EVENT SCREEN_TYPE DESTROYED told SENDER %1").arg(host)}));
}

// What a background load and the test share. It lives outside the screen:
// a derived screen's own members are gone by the time the base destructor
// waits for the load.
struct LoadGate
{
    QSemaphore started;
    QSemaphore latch;
    std::atomic<bool> done {false};
    std::atomic<bool> doneAtExit {false};

    // Opens the latch from another thread once Load is under way, a little
    // later, so that a caller that did not wait would be seen running.
    std::thread OpenLater(void)
    {
        return std::thread([this] {
            started.acquire();
            QThread::msleep(50);
            latch.release();
        });
    }
};

// Load waits on the gate's latch; Init and Exiting note whether the load
// had finished when they ran.
class LatchScreen : public ZorvScreenType
{
    Q_OBJECT

  public:
    LatchScreen(ZorvScreenStack *parent, const QString &name, LoadGate &gate)
        : ZorvScreenType(parent, name), m_gate(gate)
    {
        LoadGate *shared = &gate;
        connect(this, &ZorvScreenType::Exiting, this,
                [shared] { shared->doneAtExit = shared->done.load(); },
                Qt::DirectConnection);
    }

    void Load(void) override
    {
        m_gate.started.release();
        m_gate.latch.acquire();
        SetBusyPopupMessage("almost there");
        m_gate.done = true;
    }
    void Init(void) override { m_loadDoneAtInit = m_gate.done.load(); }

    LoadGate &m_gate;
    bool m_loadDoneAtInit {false};
};

TEST(ZorvScreenTypeLoading, BusyPopupIsMadeOnce)
{
    MainWindowGuard guard;
    ZorvScreenStack popups(GetZorvMainWindow(), "popup stack");
    ZorvScreenType screen(static_cast<ZorvScreenStack *>(nullptr), "busy");

    screen.CloseBusyPopup();
    EXPECT_EQ(popups.TotalScreens(), 0);

    screen.OpenBusyPopup();
    screen.OpenBusyPopup("again");
    ASSERT_EQ(popups.TotalScreens(), 1);
    auto *popup = qobject_cast<ZorvUIBusyDialog *>(popups.GetTopScreen());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), "zorvscreentypebusydialog");
    EXPECT_EQ(popup->GetMessage(), "Loading...");
    EXPECT_FALSE(popup->IsFullscreen());

    screen.CloseBusyPopup();
    EXPECT_EQ(popups.TotalScreens(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ZorvScreenTypeLoading, InitAndDeletionWaitForABackgroundLoad)
{
    MainWindowGuard guard;
    ZorvScreenStack popups(GetZorvMainWindow(), "popup stack");
    ZorvScreenStack stack(GetZorvMainWindow(), "load stack");
    LoadGate gate;

    auto *screen = new LatchScreen(&stack, "latched", gate);
    stack.AddScreen(screen, false);
    std::thread opener = gate.OpenLater();
    screen->LoadInBackground("Fetching");
    EXPECT_TRUE(screen->IsLoading());
    auto *popup = qobject_cast<ZorvUIBusyDialog *>(popups.GetTopScreen());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetMessage(), "Fetching");

    screen->doInit();
    opener.join();
    EXPECT_TRUE(screen->m_loadDoneAtInit);
    EXPECT_TRUE(screen->IsLoaded());
    EXPECT_FALSE(screen->IsLoading());
    EXPECT_TRUE(screen->IsInitialized());
    // The popup is gone; the message from the pool reached it queued.
    EXPECT_EQ(popups.TotalScreens(), 0);
    EXPECT_EQ(popup->GetMessage(), "Fetching");
    QCoreApplication::sendPostedEvents(popup);
    EXPECT_EQ(popup->GetMessage(), "almost there");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A reload makes the screen wait for Init again; deleting it waits for
    // the load, which must be under way (a load not yet begun would run
    // the base class's Load).
    gate.done = false;
    screen->ReloadInBackground();
    EXPECT_FALSE(screen->IsInitialized());
    gate.started.acquire();
    gate.started.release();
    opener = gate.OpenLater();
    stack.PopScreen(screen, false, false);
    delete screen;
    opener.join();
    EXPECT_TRUE(gate.doneAtExit);
    MThreadPool::globalInstance()->waitForDone();
}

TEST(ZorvScreenType, CopiesOnlyScreens)
{
    MainWindowGuard guard;
    ZorvScreenType base(static_cast<ZorvScreenStack *>(nullptr), "base", false);
    auto *button = new InputProbe(&base, "button", 1);
    Q_UNUSED(button);
    ZorvScreenType copy(static_cast<ZorvScreenStack *>(nullptr), "copy", true);
    copy.SetDeleting(true);
    copy.CopyFrom(&base);
    EXPECT_FALSE(copy.IsFullscreen());
    EXPECT_FALSE(copy.IsDeleting());
    // The copied widget is there and has the focus.
    ASSERT_NE(copy.GetFocusWidget(), nullptr);
    EXPECT_EQ(copy.GetFocusWidget()->objectName(), "button");

    ZorvUIType plain(nullptr, "plain");
    ZorvScreenType other(static_cast<ZorvScreenStack *>(nullptr), "other", true);
    DebugLogCapture log;
    other.CopyFrom(&plain);
    other.CreateCopy(&plain);
    const QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("ERROR, bad parsing")) << out.constData();
    EXPECT_TRUE(out.contains("CreateCopy called on screentype - bad."));
    EXPECT_TRUE(other.IsFullscreen());
    EXPECT_TRUE(plain.GetAllChildren()->isEmpty());
}

TEST(ScreenLoadCompletionEvent, CarriesItsId)
{
    ScreenLoadCompletionEvent event("library");
    EXPECT_EQ(event.GetId(), "library");
    EXPECT_EQ(event.type(), ScreenLoadCompletionEvent::kEventType);
    EXPECT_GT(static_cast<int>(event.type()), static_cast<int>(QEvent::User));
}

} // namespace

#include "test_zorvscreentype.moc"
