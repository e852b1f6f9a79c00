#ifndef HANDOVERMUTEX_H
#define HANDOVERMUTEX_H

// A recursive lock that knows its owner and depth, so that a holder can
// hand it to another thread for a while and take it back at the same
// depth: the recorder controller gives its state lock to the event loop
// while it waits for the loop to go idle, and gives up every level it
// holds while it joins a thread that may need the lock to finish.

#include <QMutex>
#include <QThread>

#include <atomic>

#include "zorvtvexp.h"

class ZTV_PUBLIC HandOverMutex
{
  public:
    HandOverMutex(void) = default;
    HandOverMutex(const HandOverMutex &) = delete;
    HandOverMutex &operator=(const HandOverMutex &) = delete;

    void lock(void);
    // Takes a level only when that needs no wait.
    bool tryLock(void);
    // Gives up one level; the lock is free once the outermost level goes.
    void unlock(void);

    bool IsHeldByCurrentThread(void) const;
    // Levels the calling thread holds; 0 when it does not hold the lock.
    int Depth(void) const;

    // Gives up every level the calling thread holds and answers how many
    // that was (0, and nothing happens, when it held none).
    int ReleaseAll(void);
    // Takes the lock again at the depth ReleaseAll answered.
    void Reacquire(int depth);

  private:
    QMutex                     m_mutex;
    std::atomic<Qt::HANDLE>    m_owner {nullptr};
    // Written only by the owner.
    int                        m_depth {0};
};

// Scoped holding of one level.
class ZTV_PUBLIC HandOverMutexLocker
{
  public:
    explicit HandOverMutexLocker(HandOverMutex *mutex) : m_mutex(mutex)
    {
        m_mutex->lock();
    }
    ~HandOverMutexLocker() { m_mutex->unlock(); }
    HandOverMutexLocker(const HandOverMutexLocker &) = delete;
    HandOverMutexLocker &operator=(const HandOverMutexLocker &) = delete;

  private:
    HandOverMutex *m_mutex;
};

#endif // HANDOVERMUTEX_H
