#include "events/zorvevent.h"

// The type numbers themselves are taken in zorvobservable.cpp, in one unit,
// so that their order of registration is fixed.

ZorvEvent::ZorvEvent(const QString &message)
    : QEvent(ZorvEventMessage), m_message(message),
      m_extradata(QStringLiteral("empty"))
{
}

ZorvEvent::ZorvEvent(Type type, const QString &message)
    : QEvent(type), m_message(message), m_extradata(QStringLiteral("empty"))
{
}

ZorvEvent::~ZorvEvent() = default;

ZorvEvent *ZorvEvent::clone(void) const
{
    return new ZorvEvent(m_message, m_extradata);
}

ExternalKeycodeEvent::~ExternalKeycodeEvent() = default;

ZorvInfoMapEvent::~ZorvInfoMapEvent() = default;

ZorvInfoMapEvent *ZorvInfoMapEvent::clone(void) const
{
    return new ZorvInfoMapEvent(Message(), m_infoMap);
}

UpdateBrowseInfoEvent::~UpdateBrowseInfoEvent() = default;
