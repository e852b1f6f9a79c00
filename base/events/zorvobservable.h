#ifndef ZORVOBSERVABLE_H
#define ZORVOBSERVABLE_H

#include <QSet>

#include "zorvbaseexp.h"

class QMutex;
class QObject;
class ZorvEvent;

// Hands events to any number of listener objects: each listener gets a
// copy of its own, posted to its event queue, so it is handled on the
// listener's thread. Listeners are not owned; one removes itself before it
// goes away.
class ZBASE_PUBLIC ZorvObservable
{
  public:
    ZorvObservable(void);
    virtual ~ZorvObservable();

    ZorvObservable(const ZorvObservable &) = delete;
    ZorvObservable &operator=(const ZorvObservable &) = delete;

    void addListener(QObject *listener);
    // Also drops every event still queued for the listener, from any sender.
    void removeListener(QObject *listener);
    void dispatch(const ZorvEvent &event);

    // Read without the lock: the answer may be stale when acted on.
    bool hasListeners(void) const { return !m_listeners.isEmpty(); }

  private:
    QMutex         *m_lock {nullptr};
    QSet<QObject *> m_listeners;
};

#endif // ZORVOBSERVABLE_H
