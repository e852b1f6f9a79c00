#ifndef ZORVUIANIMATION_H
#define ZORVUIANIMATION_H

#include <QVariant>
#include <QVariantAnimation>

#include "uieffects.h"
#include "zorvuiexp.h"

class QDomElement;
class ZorvUIType;

// One animated property of one widget. Qt interpolates the values, but the
// clock is the frame: the widget advances it by one draw interval per
// drawn frame, so it keeps step with the screen and stops while hidden.
class ZUI_PUBLIC ZorvUIAnimation : public QVariantAnimation
{
  public:
    enum Trigger { AboutToHide = 0, AboutToShow };
    enum Type { Alpha = 0, Position, Zoom, HorizontalZoom, VerticalZoom, Angle };

    ZorvUIAnimation(ZorvUIType *parent, Trigger trigger, Type type);

    Trigger GetTrigger(void) const { return m_trigger; }
    void SetLooped(bool looped) { m_looped = looped; }
    void SetReversible(bool reversible) { m_reversible = reversible; }
    void Restart(void);
    void AdvanceByDrawInterval(void);
    void CopyFrom(const ZorvUIAnimation *animation);

    // Unknown names keep the defaults: a linear curve, the middle.
    void SetEasingCurve(const QString &curve);
    void SetCentre(const QString &centre);

    // The theme element "animation" of a widget and its "section"s.
    static void ParseElement(const QDomElement &element, ZorvUIType *parent);
    static void ParseSection(const QDomElement &element, ZorvUIType *parent,
                             Trigger trigger);

  protected:
    void updateCurrentValue(const QVariant &value) override;

  private:
    ZorvUIType *m_parent {nullptr};
    Type m_type {Alpha};
    Trigger m_trigger {AboutToShow};
    UIEffects::Centre m_centre {UIEffects::Middle};
    QVariant m_value;
    bool m_active {false};
    bool m_looped {false};
    bool m_reversible {false};
};

#endif // ZORVUIANIMATION_H
