#ifndef SENDASYNCMESSAGE_H
#define SENDASYNCMESSAGE_H

#include <QRunnable>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"

class ZorvCoreContext;

// Sends "MESSAGE", the message and its extra data to the master backend
// from a pool thread, so that the caller never waits on the network. The
// reply is not looked at.
class ZBASE_PUBLIC SendAsyncMessage : public QRunnable
{
  public:
    // A null context means gCoreContext at the time the message is sent.
    SendAsyncMessage(const QString &msg, const QStringList &extra,
                     ZorvCoreContext *context = nullptr);
    explicit SendAsyncMessage(const QString &msg,
                              ZorvCoreContext *context = nullptr);

    void run(void) override;

  private:
    QString          m_message;
    QStringList      m_extraData;
    ZorvCoreContext *m_context {nullptr};
};

#endif // SENDASYNCMESSAGE_H
