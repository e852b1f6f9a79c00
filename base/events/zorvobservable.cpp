#include "events/zorvobservable.h"

#include <QCoreApplication>
#include <QMutex>

#include "events/zorvevent.h"

// Taken while the library loads, before any program code runs, in this
// order. Receivers compare against these, never against numbers.
QEvent::Type ZorvEvent::ZorvEventMessage =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::ZorvUserMessage =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kUpdateTvProgressEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kExitToMainMenuEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kZorvPostShowEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kEnableDrawingEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kDisableDrawingEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kPushDisableDrawingEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kPopDisableDrawingEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kLockInputDevicesEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kUnlockInputDevicesEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kUpdateBrowseInfoEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kDisableUDPListenerEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ZorvEvent::kEnableUDPListenerEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type ExternalKeycodeEvent::kEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());

ZorvObservable::ZorvObservable(void)
    : m_lock(new QMutex())
{
}

ZorvObservable::~ZorvObservable()
{
    {
        QMutexLocker locker(m_lock);
        m_listeners.clear();
    }
    delete m_lock;
    m_lock = nullptr;
}

void ZorvObservable::addListener(QObject *listener)
{
    if (!listener)
        return;
    QMutexLocker locker(m_lock);
    m_listeners.insert(listener);
}

void ZorvObservable::removeListener(QObject *listener)
{
    if (!listener)
        return;
    {
        QMutexLocker locker(m_lock);
        m_listeners.remove(listener);
    }
    QCoreApplication::removePostedEvents(listener);
}

void ZorvObservable::dispatch(const ZorvEvent &event)
{
    QMutexLocker locker(m_lock);
    for (QObject *listener : qAsConst(m_listeners))
        QCoreApplication::postEvent(listener, event.clone());
}
