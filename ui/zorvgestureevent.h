#ifndef ZORVGESTUREEVENT_H
#define ZORVGESTUREEVENT_H

#include <QEvent>
#include <QPoint>

#include "zorvuiexp.h"

// A mouse gesture delivered to screens and widgets: what was done, where,
// and with which button. The stroke kinds the gesture recogniser tells
// apart come with mouse input; a click is what every widget understands.
class ZUI_PUBLIC ZorvGestureEvent : public QEvent
{
  public:
    enum Gesture
    {
        Click = 17,
    };

    ZorvGestureEvent(Gesture gesture, QPoint position,
                     Qt::MouseButton button = Qt::LeftButton);

    Gesture GetGesture(void) const { return m_gesture; }
    QPoint GetPosition(void) const { return m_position; }
    void SetPosition(QPoint position) { m_position = position; }
    Qt::MouseButton GetButton(void) const { return m_button; }

    static QEvent::Type kEventType;

  private:
    Gesture m_gesture;
    QPoint m_position;
    Qt::MouseButton m_button;
};

#endif // ZORVGESTUREEVENT_H
