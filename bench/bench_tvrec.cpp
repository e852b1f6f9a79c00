// The recorder controller's hand-over: a caller asks for a state change
// and waits, its state lock handed to the event loop, until the loop has
// carried it out and gone idle. Against a bare round trip between two
// threads over a QMutex and a QWaitCondition, the least such a hand-over
// can cost. Each "X_Zorv" result is printed as a ratio.

#include <benchmark/benchmark.h>

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "threads/mthread.h"
#include "tvrec.h"
#include "benchratio.h"

namespace {

// A controller whose event loop runs without a card behind it.
class HandOverRec : public TVRec
{
  public:
    explicit HandOverRec(uint cardid) : TVRec(cardid) {}

    void StartLoop(void)
    {
        HandOverMutexLocker lock(&m_stateLock);
        {
            QMutexLocker sleep(&m_sleepLock);
            m_eventLoopActive = true;
        }
        m_eventThread->start(QThread::InheritPriority);
        WaitForEventThreadSleep();
    }

    void HandOver(TVState state)
    {
        HandOverMutexLocker lock(&m_stateLock);
        ChangeState(state);
        WaitForEventThreadSleep();
    }
};

void BM_HandOver_Zorv(benchmark::State &state)
{
    HandOverRec rec(9999);
    rec.StartLoop();
    for (auto _ : state)
    {
        rec.HandOver(kState_WatchingLiveTV);
        rec.HandOver(kState_None);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// One request and its answer between two threads.
class RoundTrip : public QThread
{
  public:
    void run(void) override
    {
        QMutexLocker locker(&m_lock);
        while (!m_stop)
        {
            if (m_request)
            {
                m_request = false;
                m_idle = true;
                m_idleCond.wakeAll();
            }
            m_requestCond.wait(&m_lock);
        }
    }
    void Ask(void)
    {
        QMutexLocker locker(&m_lock);
        m_request = true;
        m_idle = false;
        m_requestCond.wakeAll();
        while (!m_idle)
            m_idleCond.wait(&m_lock);
    }
    void Stop(void)
    {
        QMutexLocker locker(&m_lock);
        m_stop = true;
        m_requestCond.wakeAll();
    }

  private:
    QMutex         m_lock;
    QWaitCondition m_requestCond;
    QWaitCondition m_idleCond;
    bool           m_request {false};
    bool           m_idle {false};
    bool           m_stop {false};
};

void BM_HandOver_QWaitCondition(benchmark::State &state)
{
    RoundTrip peer;
    peer.start();
    for (auto _ : state)
    {
        peer.Ask();
        peer.Ask();
    }
    peer.Stop();
    peer.wait();
    state.SetItemsProcessed(state.iterations() * 2);
}

} // namespace

BENCHMARK(BM_HandOver_Zorv)->UseRealTime();
BENCHMARK(BM_HandOver_QWaitCondition)->UseRealTime();

int main(int argc, char **argv)
{
    verboseMask = 0;
    // No card rows are read: the controller's input groups stay empty.
    GetZorvDB()->IgnoreDatabase(true);
    IdleThread idle;
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
