#ifndef REFERENCECOUNTER_H
#define REFERENCECOUNTER_H

#include <QAtomicInt>
#include <QString>

#include "zorvbaseexp.h"

// Base of objects that several holders share and release instead of
// deleting. The creator holds the first reference; the DecrRef that brings
// the count to zero deletes the object.
class ZBASE_PUBLIC ReferenceCounter
{
  public:
    explicit ReferenceCounter(const QString &debugName = QString(),
                              bool logDebug = false);

    virtual int IncrRef(void);
    virtual int DecrRef(void);

    // Holders give their reference back with DecrRef; deleting directly is
    // only right for the sole holder (count 1).
    virtual ~ReferenceCounter(void);

    void PrintDebug(void) const {}

    ReferenceCounter(const ReferenceCounter &) = delete;
    ReferenceCounter &operator=(const ReferenceCounter &) = delete;

  protected:
    // What the DecrRef that brings the count to zero does: deletes the
    // object. A class that keeps its objects for reuse takes them back
    // here instead, and hands them out again after ResetReferences.
    virtual void LastReferenceGone(void) { delete this; }
    // A reused object starts over with its new creator's one reference.
    void ResetReferences(void) { m_referenceCount.storeRelease(1); }

  private:
    bool       m_logDebug {false};
    QAtomicInt m_referenceCount {1};
};

// Gives back one reference, already held by its creator, when the scope ends.
class ZBASE_PUBLIC ReferenceLocker
{
  public:
    explicit ReferenceLocker(ReferenceCounter *counter) : m_counter(counter) {}
    ~ReferenceLocker(void)
    {
        if (m_counter)
            m_counter->DecrRef();
    }
    ReferenceLocker(const ReferenceLocker &) = delete;
    ReferenceLocker &operator=(const ReferenceLocker &) = delete;

  private:
    ReferenceCounter *m_counter {nullptr};
};

#endif // REFERENCECOUNTER_H
