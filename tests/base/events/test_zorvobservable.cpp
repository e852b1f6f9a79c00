// Events and the observable that posts copies of them to listeners.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <memory>
#include <thread>

#include "events/zorvevent.h"
#include "events/zorvobservable.h"

namespace
{
class Listener : public QObject
{
  public:
    bool event(QEvent *e) override
    {
        if (e->type() == ZorvEvent::ZorvEventMessage)
        {
            auto *me = static_cast<ZorvEvent *>(e);
            m_messages << me->Message();
            m_extras << me->ExtraDataList();
            m_events << me;
            m_threads << QThread::currentThread();
            return true;
        }
        return QObject::event(e);
    }
    QStringList             m_messages;
    QList<QStringList>      m_extras;
    QList<const QEvent *>   m_events;
    QList<QThread *>        m_threads;
};
}

TEST(ZorvEvent, ConstructorsFillTypeMessageAndExtras)
{
    struct Case { ZorvEvent ev; QEvent::Type type; QString msg; QStringList extra; };
    const QEvent::Type progress = ZorvEvent::kUpdateTvProgressEventType;
    const Case cases[] = {
        {ZorvEvent("M"), ZorvEvent::ZorvEventMessage, "M", {"empty"}},
        {ZorvEvent("M", QStringList{"a", "b"}), ZorvEvent::ZorvEventMessage, "M", {"a", "b"}},
        {ZorvEvent("M", QString("x")), ZorvEvent::ZorvEventMessage, "M", {"x"}},
        {ZorvEvent(progress), progress, "", {}},
        {ZorvEvent(progress, "M"), progress, "M", {"empty"}},
        {ZorvEvent(progress, "M", QStringList{}), progress, "M", {}},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.ev.type(), c.type);
        EXPECT_EQ(c.ev.Message(), c.msg);
        EXPECT_EQ(c.ev.ExtraDataList(), c.extra);
        EXPECT_EQ(c.ev.ExtraDataCount(), c.extra.size());
    }

    ZorvEvent typed(progress, "P", QStringList{"1", "2"});
    std::unique_ptr<ZorvEvent> copy(typed.clone());
    EXPECT_EQ(copy->type(), ZorvEvent::ZorvEventMessage);
    EXPECT_EQ(copy->Message(), "P");
    EXPECT_EQ(copy->ExtraDataList(), QStringList({"1", "2"}));

    ExternalKeycodeEvent key(0x41);
    EXPECT_EQ(key.type(), ExternalKeycodeEvent::kEventType);
    EXPECT_EQ(key.getKeycode(), 0x41);
}

TEST(ZorvEvent, FifteenTypeNumbersAreDistinctUserTypes)
{
    const QEvent::Type types[] = {
        ZorvEvent::ZorvEventMessage, ZorvEvent::ZorvUserMessage,
        ZorvEvent::kUpdateTvProgressEventType, ZorvEvent::kExitToMainMenuEventType,
        ZorvEvent::kZorvPostShowEventType, ZorvEvent::kEnableDrawingEventType,
        ZorvEvent::kDisableDrawingEventType, ZorvEvent::kPushDisableDrawingEventType,
        ZorvEvent::kPopDisableDrawingEventType, ZorvEvent::kLockInputDevicesEventType,
        ZorvEvent::kUnlockInputDevicesEventType, ZorvEvent::kUpdateBrowseInfoEventType,
        ZorvEvent::kDisableUDPListenerEventType, ZorvEvent::kEnableUDPListenerEventType,
        ExternalKeycodeEvent::kEventType,
    };
    QSet<int> seen;
    for (QEvent::Type t : types)
    {
        EXPECT_GE(int(t), int(QEvent::User));
        EXPECT_LE(int(t), int(QEvent::MaxUser));
        seen.insert(int(t));
    }
    EXPECT_EQ(seen.size(), 15);
}

TEST(ZorvObservable, EachListenerGetsOneCopyOfItsOwn)
{
    ZorvObservable obs;
    EXPECT_FALSE(obs.hasListeners());
    obs.dispatch(ZorvEvent("nobody"));   // no listener: nothing happens

    Listener a;
    Listener b;
    obs.addListener(&a);
    obs.addListener(&a);
    obs.addListener(&b);
    obs.addListener(nullptr);
    EXPECT_TRUE(obs.hasListeners());

    ZorvEvent ev(ZorvEvent::kExitToMainMenuEventType, "HELLO",
                 QStringList{"x"});
    obs.dispatch(ev);
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(a.m_messages, QStringList{"HELLO"});
    EXPECT_EQ(b.m_messages, QStringList{"HELLO"});
    EXPECT_EQ(a.m_extras.value(0), QStringList{"x"});
    ASSERT_EQ(a.m_events.size(), 1);
    ASSERT_EQ(b.m_events.size(), 1);
    EXPECT_NE(a.m_events[0], b.m_events[0]);
    EXPECT_NE(a.m_events[0], static_cast<const QEvent *>(&ev));
    EXPECT_EQ(ev.Message(), "HELLO");   // the caller keeps its event

    obs.removeListener(&a);
    obs.removeListener(&b);
    EXPECT_FALSE(obs.hasListeners());
}

TEST(ZorvObservable, RemoveListenerDropsQueuedCopies)
{
    ZorvObservable obs;
    Listener a;
    Listener b;
    obs.addListener(&a);
    obs.addListener(&b);
    for (int i = 0; i < 3; ++i)
        obs.dispatch(ZorvEvent(QString("E%1").arg(i)));

    obs.removeListener(&a);
    obs.dispatch(ZorvEvent("after"));
    QCoreApplication::sendPostedEvents();

    EXPECT_TRUE(a.m_messages.isEmpty());
    EXPECT_EQ(b.m_messages, QStringList({"E0", "E1", "E2", "after"}));
    obs.removeListener(&b);
}

TEST(ZorvObservable, CopiesAreHandledOnTheListenersThread)
{
    QThread worker;
    worker.start();
    Listener far;
    far.moveToThread(&worker);

    ZorvObservable obs;
    obs.addListener(&far);
    std::thread sender([&] { obs.dispatch(ZorvEvent("CROSS")); });
    sender.join();

    // The worker's event loop delivers it; a blocking call after it in the
    // same queue shows that it has been handled.
    QMetaObject::invokeMethod(&far, [] {}, Qt::BlockingQueuedConnection);
    EXPECT_EQ(far.m_messages, QStringList{"CROSS"});
    EXPECT_EQ(far.m_threads.value(0), &worker);

    obs.removeListener(&far);
    QThread *home = QThread::currentThread();
    QMetaObject::invokeMethod(&far, [&far, home] { far.moveToThread(home); },
                              Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}
