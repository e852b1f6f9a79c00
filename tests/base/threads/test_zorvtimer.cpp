// The stopwatch and the signaling timer thread.

#include <atomic>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include "threads/zorvsignalingtimer.h"
#include "threads/zorvtimer.h"

namespace {

class TimeoutCounter : public QObject
{
    Q_OBJECT

  public:
    int                        m_count {0};
    std::atomic<QThread *>     m_slotThread {nullptr};

    // Runs the event loop until count timeouts arrived (bounded).
    bool WaitFor(int count, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_count < count && clock.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return m_count >= count;
    }

  public slots:
    void onTimeout(void)
    {
        m_count++;
        m_slotThread = QThread::currentThread();
    }
};

QStringList g_qtMessages;

void RecordQtMessage(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_qtMessages << msg;
}

} // namespace

TEST(ZorvTimer, IdleTimerReadsZero)
{
    ZorvTimer timer(ZorvTimer::kStartIdle);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.elapsed(), 0);
    timer.addMSecs(500);
    EXPECT_EQ(timer.elapsed(), 0);   // not reported while stopped
    EXPECT_EQ(timer.restart(), 0);
    EXPECT_TRUE(timer.isRunning());
    EXPECT_LT(timer.elapsed(), 500); // the added 500 went with the restart
}

TEST(ZorvTimer, AddedMillisecondsUntilStartOrRestart)
{
    ZorvTimer timer(ZorvTimer::kStartTicking);
    EXPECT_TRUE(timer.isRunning());
    timer.addMSecs(500);
    EXPECT_GE(timer.elapsed(), 500);
    int taken = timer.restart();
    EXPECT_GE(taken, 500);
    EXPECT_LT(timer.elapsed(), 500);

    timer.addMSecs(500);
    timer.start();
    EXPECT_LT(timer.elapsed(), 500);

    timer.addMSecs(-100000);
    EXPECT_LT(timer.elapsed(), 0);

    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.elapsed(), 0);
}

TEST(ZorvSignalingTimer, NonPositiveIntervalStartsNothing)
{
    TimeoutCounter owner;
    ZorvSignalingTimer timer(&owner, SLOT(onTimeout()));
    timer.stop();   // before any start: nothing to do
    for (int ms : {0, -5})
    {
        timer.start(ms);
        EXPECT_FALSE(timer.isActive());
        EXPECT_FALSE(timer.isRunning());
    }
}

TEST(ZorvSignalingTimer, TimeoutsReachTheOwnersThread)
{
    auto *owner = new TimeoutCounter;
    // The owner is the timer's parent and deletes it.
    auto *timer = new ZorvSignalingTimer(owner, SLOT(onTimeout()));
    timer->start(20);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isRunning());
    ASSERT_TRUE(owner->WaitFor(2));
    EXPECT_EQ(owner->m_slotThread.load(), QThread::currentThread());

    // A second start changes the interval of the running loop only.
    timer->start(250);
    EXPECT_TRUE(timer->isActive());
    int seen = owner->m_count;
    ASSERT_TRUE(owner->WaitFor(seen + 2));

    timer->stop();
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(timer->isFinished());

    // A stopped timer starts again on the same thread object.
    timer->start(20);
    seen = owner->m_count;
    ASSERT_TRUE(owner->WaitFor(seen + 1));
    delete owner;   // destroys the running timer, which joins its thread
}

TEST(ZorvSignalingTimer, StopFromItsOwnThreadDoesNotWait)
{
    g_qtMessages.clear();
    QtMessageHandler previous = qInstallMessageHandler(RecordQtMessage);

    TimeoutCounter owner;
    ZorvSignalingTimer timer(&owner, SLOT(onTimeout()));
    std::atomic<bool> stopped {false};
    // Direct: runs on the timer's thread as it emits.
    QObject::connect(&timer, &ZorvSignalingTimer::timeout, &timer,
                     [&timer, &stopped] {
                         timer.stop();
                         stopped = true;
                     }, Qt::DirectConnection);
    timer.start(10);

    QElapsedTimer clock;
    clock.start();
    while (!timer.isFinished() && clock.elapsed() < 10000)
        QThread::msleep(5);
    qInstallMessageHandler(previous);

    EXPECT_TRUE(stopped);
    EXPECT_TRUE(timer.isFinished());
    EXPECT_FALSE(timer.isActive());
    for (const QString &msg : qAsConst(g_qtMessages))
        EXPECT_FALSE(msg.contains("wait on itself")) << msg.toStdString();
}

TEST(ZorvSignalingTimer, DestroyingARunningTimerJoinsIt)
{
    TimeoutCounter owner;
    QThread *inner = nullptr;
    {
        ZorvSignalingTimer timer(&owner, SLOT(onTimeout()));
        timer.start(1000000);
        inner = timer.qthread();
        EXPECT_TRUE(inner->isRunning());
        EXPECT_EQ(inner->objectName(), QString("SignalingTimer"));
    }
    // Nothing left behind that could still post to the owner.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.m_count, 0);
}

#include "test_zorvtimer.moc"
