#include "core/sendasyncmessage_p.h"

#include "core/zorvcorecontext.h"

SendAsyncMessage::SendAsyncMessage(const QString &msg,
                                   const QStringList &extra,
                                   ZorvCoreContext *context)
    : m_message(msg), m_extraData(extra), m_context(context)
{
}

SendAsyncMessage::SendAsyncMessage(const QString &msg,
                                   ZorvCoreContext *context)
    : m_message(msg), m_context(context)
{
}

void SendAsyncMessage::run(void)
{
    ZorvCoreContext *context = m_context ? m_context : gCoreContext;
    if (!context)
        return;

    QStringList strlist("MESSAGE");
    strlist << m_message;
    strlist << m_extraData;
    context->SendReceiveStringList(strlist, false);
}
