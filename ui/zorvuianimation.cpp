#include "zorvuianimation.h"

#include <QDomElement>
#include <QEasingCurve>
#include <QMetaEnum>

#include "xmlparsebase.h"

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

void ZorvUIAnimation::SetEasingCurve(const QString &curve)
{
    // Qt's own enumerator names; its custom curve is no theme's business.
    bool ok = false;
    const int type = QMetaEnum::fromType<QEasingCurve::Type>()
                         .keyToValue(curve.toLatin1().constData(), &ok);
    if (ok && type >= QEasingCurve::Linear && type < QEasingCurve::Custom)
        setEasingCurve(static_cast<QEasingCurve::Type>(type));
}

void ZorvUIAnimation::SetCentre(const QString &centre)
{
    static const char *const kNames[] = {
        "topleft", "top", "topright",
        "left", "middle", "right",
        "bottomleft", "bottom", "bottomright"};
    for (int i = 0; i < 9; ++i)
    {
        if (centre == kNames[i])
        {
            m_centre = static_cast<UIEffects::Centre>(i);
            return;
        }
    }
    m_centre = UIEffects::Middle;
}

void ZorvUIAnimation::ParseElement(const QDomElement &element,
                                   ZorvUIType *parent)
{
    Trigger trigger = element.attribute("trigger", "AboutToShow") == "AboutToHide"
                          ? AboutToHide : AboutToShow;

    for (QDomElement section = element.firstChildElement("section");
         !section.isNull(); section = section.nextSiblingElement("section"))
        ParseSection(section, parent, trigger);
}

namespace
{
// A point of a "position" animation: -1 keeps the widget's own coordinate
// as it is now, percentages are shares of the widget's own area.
QPoint ParseAnimationPoint(const QString &text, const ZorvUIType *parent)
{
    const ZorvPoint written = XMLParseBase::parsePoint(text, false);
    ZorvPoint point = XMLParseBase::parsePoint(text);
    const ZorvRect area = parent->GetArea();
    if (written.x() == -1)
        point.setX(area.x());
    if (written.y() == -1)
        point.setY(area.y());
    point.CalculatePoint(area);
    return point.toQPoint();
}
} // namespace

void ZorvUIAnimation::ParseSection(const QDomElement &element,
                                   ZorvUIType *parent, Trigger trigger)
{
    const int sectionDuration = element.attribute("duration", "500").toInt();
    const QString centre = element.attribute("centre", "Middle");

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
    {
        const QString durationText = child.attribute("duration");
        const int duration = durationText.isEmpty() ? sectionDuration
                                                    : durationText.toInt();
        const bool looped = XMLParseBase::parseBool(child.attribute("looped", "false"));
        const bool reversible =
            XMLParseBase::parseBool(child.attribute("reversible", "false"));
        const QString curve = child.attribute("easingcurve", "Linear");

        const QString tag = child.tagName();
        Type type = Alpha;
        QVariant start;
        QVariant end;
        if (tag == "alpha")
        {
            type = Alpha;
            start = child.attribute("start", "0").toInt();
            end = child.attribute("end", "0").toInt();
        }
        else if (tag == "position")
        {
            type = Position;
            start = ParseAnimationPoint(child.attribute("start", "0,0"), parent);
            end = ParseAnimationPoint(child.attribute("end", "0,0"), parent);
        }
        else if (tag == "angle")
        {
            type = Angle;
            start = child.attribute("start", "0").toFloat();
            end = child.attribute("end", "0").toFloat();
        }
        else if (tag == "zoom" || tag == "horizontalzoom" || tag == "verticalzoom")
        {
            type = tag == "zoom" ? Zoom
                 : tag == "horizontalzoom" ? HorizontalZoom : VerticalZoom;
            // 100 is the widget's own size.
            start = child.attribute("start", "0").toDouble() / 100.0;
            end = child.attribute("end", "0").toDouble() / 100.0;
        }
        else
        {
            continue;
        }

        auto *animation = new ZorvUIAnimation(parent, trigger, type);
        animation->setStartValue(start);
        animation->setEndValue(end);
        animation->setDuration(duration);
        animation->SetEasingCurve(curve);
        animation->SetCentre(centre);
        animation->SetLooped(looped);
        animation->SetReversible(reversible);
        if (looped)
            animation->setLoopCount(-1);
        parent->GetAnimations()->append(animation);
    }
}
