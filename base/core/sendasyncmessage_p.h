#ifndef SENDASYNCMESSAGE_P_H
#define SENDASYNCMESSAGE_P_H

#include <QRunnable>
#include <QString>
#include <QStringList>

class ZorvCoreContext;

// Sends "MESSAGE", the message and its extra data to the master backend
// from a pool thread, so that the caller never waits on the network. The
// reply is not looked at.
class SendAsyncMessage : public QRunnable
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

#endif // SENDASYNCMESSAGE_P_H
