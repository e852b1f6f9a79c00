#include "zorvuibusydialog.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace
{
const QEvent::Type kMessageEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());
} // namespace

ZorvUIBusyDialog::ZorvUIBusyDialog(const QString &message,
                                   ZorvScreenStack *parent, const QString &name)
    : ZorvScreenType(parent, name, false),
      m_origMessage(message),
      m_message(message)
{
}

bool ZorvUIBusyDialog::Create(void)
{
    return true;
}

void ZorvUIBusyDialog::Reset(void)
{
    {
        QMutexLocker locker(&m_newMessageLock);
        m_haveNewMessage = false;
    }
    m_message = m_origMessage;
    ZorvScreenType::Reset();
}

void ZorvUIBusyDialog::SetMessage(const QString &message)
{
    QMutexLocker locker(&m_newMessageLock);
    m_newMessage = message;
    m_newMessage.detach();
    // One event carries however many changes came before it was handled.
    if (!m_haveNewMessage)
        QCoreApplication::postEvent(this, new QEvent(kMessageEventType));
    m_haveNewMessage = true;
}

void ZorvUIBusyDialog::customEvent(QEvent *event)
{
    if (event->type() != kMessageEventType)
    {
        ZorvScreenType::customEvent(event);
        return;
    }

    QMutexLocker locker(&m_newMessageLock);
    if (!m_haveNewMessage)
        return;
    m_message = m_newMessage;
    m_haveNewMessage = false;
    SetRedraw();
}
