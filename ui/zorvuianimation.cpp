#include "zorvuianimation.h"

#include "zorvmainwindow.h"
#include "zorvuitype.h"

ZorvUIAnimation::ZorvUIAnimation(ZorvUIType *parent, Trigger trigger, Type type)
    : m_parent(parent), m_type(type), m_trigger(trigger)
{
}

void ZorvUIAnimation::Restart(void)
{
    m_active = true;
    setCurrentTime(0);
}

void ZorvUIAnimation::AdvanceByDrawInterval(void)
{
    if (!m_active)
        return;

    int interval = GetZorvMainWindow()->GetDrawInterval();
    bool forward = direction() == Forward;
    setCurrentTime(currentTime() + (forward ? interval : -interval));

    if (currentValue() == endValue())
    {
        if (forward)
        {
            if (m_reversible)
                setDirection(Backward);
            else if (!m_looped)
                m_active = false;
        }
    }
    else if (currentValue() == startValue() && !forward)
    {
        if (m_reversible)
            setDirection(Forward);
        else if (!m_looped)
            m_active = false;
    }
}

void ZorvUIAnimation::CopyFrom(const ZorvUIAnimation *animation)
{
    m_type = animation->m_type;
    m_value = animation->m_value;
    m_trigger = animation->m_trigger;
    m_looped = animation->m_looped;
    m_reversible = animation->m_reversible;
    m_centre = animation->m_centre;
    setStartValue(animation->startValue());
    setEndValue(animation->endValue());
    setEasingCurve(animation->easingCurve());
    setDuration(animation->duration());
    if (m_looped)
        setLoopCount(-1);
}

void ZorvUIAnimation::updateCurrentValue(const QVariant &value)
{
    if (!m_active)
        return;

    m_value = value;
    if (m_parent == nullptr)
        return;

    m_parent->SetCentre(m_centre);
    switch (m_type)
    {
        case Position:
            m_parent->SetPosition(ZorvPoint(value.toPoint()));
            break;
        case Alpha:
            m_parent->SetAlpha(value.toInt());
            break;
        case Zoom:
            m_parent->SetZoom(value.toFloat());
            break;
        case HorizontalZoom:
            m_parent->SetHorizontalZoom(value.toFloat());
            break;
        case VerticalZoom:
            m_parent->SetVerticalZoom(value.toFloat());
            break;
        case Angle:
            m_parent->SetAngle(value.toFloat());
            break;
    }
}
