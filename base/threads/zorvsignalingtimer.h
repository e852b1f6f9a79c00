#ifndef ZORVSIGNALINGTIMER_H
#define ZORVSIGNALINGTIMER_H

#include <atomic>

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include "threads/mthread.h"
#include "zorvbaseexp.h"

// A thread that emits timeout() after every interval. The signal reaches
// the owner's slot queued, so the periodic work runs on the owner's thread.
class ZBASE_PUBLIC ZorvSignalingTimer : public QObject, public MThread
{
    Q_OBJECT

  public:
    // slot is the owner's slot as SLOT() gives it.
    ZorvSignalingTimer(QObject *parent, const char *slot);
    ~ZorvSignalingTimer() override;

    virtual void stop(void);
    virtual void start(int msec);
    virtual bool blockSignals(bool block)
    {
        return QObject::blockSignals(block);
    }

    bool isActive(void) const { return m_keepRunning; }

  signals:
    void timeout(void);

  protected:
    void run(void) override;

    QMutex               m_lock;
    QWaitCondition       m_wake;
    // Read and written partly outside m_lock (start and the loop), hence
    // atomic.
    std::atomic<bool>    m_keepRunning {false};
    std::atomic<bool>    m_threadActive {false};
    std::atomic<qint64>  m_intervalMs {0};
};

#endif // ZORVSIGNALINGTIMER_H
