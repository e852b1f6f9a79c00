#include "zorvgestureevent.h"

QEvent::Type ZorvGestureEvent::kEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());

ZorvGestureEvent::ZorvGestureEvent(Gesture gesture, QPoint position,
                                   Qt::MouseButton button)
    : QEvent(kEventType), m_gesture(gesture), m_position(position),
      m_button(button)
{
}
