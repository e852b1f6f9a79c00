#include "audio/outputevent.h"

// Registered when the library loads, in this order.
QEvent::Type OutputEvent::Playing =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type OutputEvent::Buffering =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type OutputEvent::Info =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type OutputEvent::Paused =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type OutputEvent::Stopped =
    static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type OutputEvent::Error =
    static_cast<QEvent::Type>(QEvent::registerEventType());

OutputEvent::OutputEvent(Type type) : ZorvEvent(type)
{
}

OutputEvent::OutputEvent(long s, unsigned long w, int b, int f, int p, int c)
    : ZorvEvent(Info),
      m_elasp(s),
      m_writtenBytes(w),
      m_brate(b),
      m_freq(f),
      m_prec(p),
      m_chan(c)
{
}

OutputEvent::OutputEvent(const QString &e)
    : ZorvEvent(Error), m_errorMsg(new QString(e))
{
}

OutputEvent::OutputEvent(const OutputEvent &o)
    : ZorvEvent(o),
      m_errorMsg(o.m_errorMsg ? new QString(*o.m_errorMsg) : nullptr),
      m_elasp(o.m_elasp),
      m_writtenBytes(o.m_writtenBytes),
      m_brate(o.m_brate),
      m_freq(o.m_freq),
      m_prec(o.m_prec),
      m_chan(o.m_chan)
{
}

OutputEvent::~OutputEvent()
{
    delete m_errorMsg;
}
