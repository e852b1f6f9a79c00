#ifndef ZORVUIBUSYDIALOG_H
#define ZORVUIBUSYDIALOG_H

#include <QMutex>
#include <QString>

#include "zorvscreentype.h"

// A popup that tells the user to wait while a screen loads. Until the
// themed dialogs arrive it needs no theme window: Create always succeeds
// and the message is kept for whoever draws it. Loading threads may change
// the message; the change is applied on the UI thread.
class ZUI_PUBLIC ZorvUIBusyDialog : public ZorvScreenType
{
    Q_OBJECT

  public:
    ZorvUIBusyDialog(const QString &message, ZorvScreenStack *parent,
                     const QString &name);

    bool Create(void) override;
    void Reset(void) override;

    // Any thread.
    void SetMessage(const QString &message);
    // UI thread: the message as last applied.
    QString GetMessage(void) const { return m_message; }

  protected:
    void customEvent(QEvent *event) override;

  private:
    QString m_origMessage;
    QString m_message;

    QMutex  m_newMessageLock;
    QString m_newMessage;
    bool    m_haveNewMessage {false};
};

#endif // ZORVUIBUSYDIALOG_H
