#ifndef ZORVEVENT_H
#define ZORVEVENT_H

#include <QEvent>
#include <QMap>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"

// A message with a list of extra texts: the common form of backend
// messages and of everything an observable hands to its listeners.
// Nothing changes after construction, so any thread may read a posted one.
class ZBASE_PUBLIC ZorvEvent : public QEvent
{
  public:
    // Out of line: the "empty" literal inlined into another library would
    // be exported from it.
    explicit ZorvEvent(const QString &message);
    ZorvEvent(const QString &message, const QStringList &extradata)
        : QEvent(ZorvEventMessage), m_message(message),
          m_extradata(extradata) {}
    ZorvEvent(const QString &message, const QString &extradata)
        : QEvent(ZorvEventMessage), m_message(message),
          m_extradata(extradata) {}
    explicit ZorvEvent(Type type) : QEvent(type) {}
    ZorvEvent(Type type, const QString &message);
    ZorvEvent(Type type, const QString &message, const QStringList &extradata)
        : QEvent(type), m_message(message), m_extradata(extradata) {}

    ~ZorvEvent() override;

    const QString &Message(void) const { return m_message; }
    // Out-of-range positions give an empty text.
    QString ExtraData(int idx = 0) const { return m_extradata.value(idx); }
    const QStringList &ExtraDataList(void) const { return m_extradata; }
    int ExtraDataCount(void) const { return m_extradata.size(); }

    // A message event with the same texts, whatever this event's type;
    // the caller owns it.
    virtual ZorvEvent *clone(void) const;

    // Taken from the toolkit's user range when the library loads.
    static Type ZorvEventMessage;
    static Type ZorvUserMessage;
    static Type kUpdateTvProgressEventType;
    static Type kExitToMainMenuEventType;
    static Type kZorvPostShowEventType;
    static Type kEnableDrawingEventType;
    static Type kDisableDrawingEventType;
    static Type kPushDisableDrawingEventType;
    static Type kPopDisableDrawingEventType;
    static Type kLockInputDevicesEventType;
    static Type kUnlockInputDevicesEventType;
    static Type kUpdateBrowseInfoEventType;
    static Type kDisableUDPListenerEventType;
    static Type kEnableUDPListenerEventType;

  private:
    QString     m_message;
    QStringList m_extradata;
};

// A message event that also carries a text map, such as the variables of
// a received UPnP event. Always of the message type, like its clones.
class ZBASE_PUBLIC ZorvInfoMapEvent : public ZorvEvent
{
  public:
    ZorvInfoMapEvent(const QString &message,
                     const QMap<QString, QString> &infoMap)
        : ZorvEvent(message), m_infoMap(infoMap) {}
    ~ZorvInfoMapEvent() override;

    const QMap<QString, QString> *GetInfoMap(void) const { return &m_infoMap; }
    QMap<QString, QString> *GetInfoMap(void) { return &m_infoMap; }

    ZorvInfoMapEvent *clone(void) const override;

  private:
    QMap<QString, QString> m_infoMap;
};

// A key press that reached the program from outside (the LCD panel).
class ZBASE_PUBLIC ExternalKeycodeEvent : public QEvent
{
  public:
    explicit ExternalKeycodeEvent(int key)
        : QEvent(kEventType), m_keycode(key) {}
    ~ExternalKeycodeEvent() override;

    int getKeycode(void) const { return m_keycode; }

    static Type kEventType;

  private:
    int m_keycode;
};

// Fresh channel-browse information for the TV controller's display.
class ZBASE_PUBLIC UpdateBrowseInfoEvent : public QEvent
{
  public:
    explicit UpdateBrowseInfoEvent(const QMap<QString, QString> &infoMap)
        : QEvent(ZorvEvent::kUpdateBrowseInfoEventType), im(infoMap) {}
    ~UpdateBrowseInfoEvent() override;

    QMap<QString, QString> im;
};

#endif // ZORVEVENT_H
