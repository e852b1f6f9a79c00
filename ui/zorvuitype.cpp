#include "zorvuitype.h"

#include <QBrush>
#include <QDomElement>
#include <QEvent>
#include <QFont>
#include <QPen>
#include <QRandomGenerator>

#include "xmlparsebase.h"
#include "zorvfontproperties.h"
#include "zorvmainwindow.h"
#include "zorvpainter.h"
#include "zorvuigroup.h"

ZorvUIType::ZorvUIType(QObject *parent, const QString &name)
    : QObject(parent),
      m_fonts(new FontMap())
{
    setObjectName(name);

    // Screens hang off their stack, which is no widget: they are roots.
    m_parent = qobject_cast<ZorvUIType *>(parent);
    if (m_parent != nullptr)
        m_parent->AddChild(this);

    // Only tells widgets apart in debugging output.
    auto *random = QRandomGenerator::global();
    m_borderColor = QColor(random->bounded(255), random->bounded(255),
                           random->bounded(255));
}

ZorvUIType::~ZorvUIType()
{
    delete m_fonts;
    qDeleteAll(m_animations);
}

void ZorvUIType::customEvent(QEvent * /*event*/)
{
}

// ---- Tree ----------------------------------------------------------------

void ZorvUIType::AddChild(ZorvUIType *child)
{
    if (child != nullptr)
        m_childrenList.push_back(child);
}

ZorvUIType *ZorvUIType::GetChild(const QString &name) const
{
    // Parenting order, not draw order; groups are looked into, other
    // widgets keep their insides to themselves.
    for (QObject *object : children())
    {
        if (object->objectName() == name)
            return qobject_cast<ZorvUIType *>(object);

        auto *group = qobject_cast<ZorvUIGroup *>(object);
        if (group != nullptr)
        {
            ZorvUIType *found = group->GetChild(name);
            if (found != nullptr)
                return found;
        }
    }
    return nullptr;
}

void ZorvUIType::DeleteChild(const QString &name)
{
    for (auto it = m_childrenList.begin(); it != m_childrenList.end(); ++it)
    {
        if ((*it)->objectName() == name)
        {
            ZorvUIType *child = *it;
            m_childrenList.erase(it);
            delete child;
            return;
        }
    }
}

void ZorvUIType::DeleteChild(ZorvUIType *child)
{
    if (child == nullptr)
        return;
    if (m_childrenList.removeOne(child))
        delete child;
}

void ZorvUIType::DeleteAllChildren(void)
{
    QList<ZorvUIType *> children;
    children.swap(m_childrenList);
    qDeleteAll(children);
}

bool ZorvUIType::MoveChildToTop(ZorvUIType *child)
{
    if (child == nullptr || !m_childrenList.removeOne(child))
        return false;
    m_childrenList.append(child);
    child->SetRedraw();
    return true;
}

bool ZorvUIType::MoveToTop(void)
{
    return m_parent != nullptr && m_parent->MoveChildToTop(this);
}

ZorvUIType *ZorvUIType::GetChildAt(const QPoint &p, bool recursive,
                                   bool focusable) const
{
    if (!GetArea().contains(p) || !m_visible || !m_enabled ||
        m_childrenList.isEmpty())
        return nullptr;

    QPoint local = p - GetArea().toQRect().topLeft();

    // Topmost first.
    for (auto it = m_childrenList.crbegin(); it != m_childrenList.crend(); ++it)
    {
        ZorvUIType *child = *it;
        if (child == nullptr || !child->GetArea().contains(local))
            continue;

        ZorvUIType *found = child;
        if (recursive && focusable && !child->CanTakeFocus())
            found = child->GetChildAt(local, recursive, focusable);

        if (found != nullptr && (!focusable || found->CanTakeFocus()))
            return found;
    }
    return nullptr;
}

void ZorvUIType::Reset(void)
{
    for (ZorvUIType *child : qAsConst(m_childrenList))
        child->Reset();
}

void ZorvUIType::LoadNow(void)
{
    for (ZorvUIType *child : qAsConst(m_childrenList))
        child->LoadNow();
}

bool ZorvUIType::IsDeferredLoading(bool recurse) const
{
    if (m_deferload)
        return true;
    if (recurse && m_parent != nullptr)
        return m_parent->IsDeferredLoading(true);
    return false;
}

// ---- Geometry --------------------------------------------------------------

ZorvRect ZorvUIType::ParentArea(void) const
{
    if (m_parent != nullptr)
        return m_parent->GetFullArea();
    return ZorvRect(GetZorvMainWindow()->GetUIScreenRect());
}

void ZorvUIType::SetPosition(int x, int y)
{
    SetPosition(ZorvPoint(x, y));
}

void ZorvUIType::SetPosition(const ZorvPoint &point)
{
    ZorvPoint pos(point);
    pos.CalculatePoint(ParentArea());

    if (m_area.x() == pos.x() && m_area.y() == pos.y())
        return;

    m_dirtyRegion = QRegion(m_area.toQRect());
    m_area.moveTopLeft(pos);
    RecalculateArea(false);
    SetRedraw();
}

ZorvPoint ZorvUIType::GetPosition(void) const
{
    return m_area.topLeft();
}

void ZorvUIType::SetSize(const QSize &size)
{
    if (size == m_area.size())
        return;

    m_dirtyRegion = QRegion(m_area.toQRect());
    m_area.setSize(size);
    RecalculateArea(true);
    if (m_parent != nullptr)
        m_parent->ExpandArea(m_area);
    SetRedraw();
}

void ZorvUIType::SetArea(const ZorvRect &rect)
{
    if (rect == m_area)
        return;

    m_dirtyRegion = QRegion(m_area.toQRect());
    m_area = rect;
    RecalculateArea(true);
    if (m_parent != nullptr)
        m_parent->ExpandArea(m_area);
    SetRedraw();
}

void ZorvUIType::ExpandArea(const ZorvRect &rect)
{
    // Only the size counts: a child's offset does not grow its parent.
    QSize childSize = rect.size();
    QSize size = m_area.size();
    if (childSize == size)
        return;

    SetSize(size.expandedTo(childSize));
    SetRedraw();
}

void ZorvUIType::RecalculateArea(bool recurse)
{
    m_area.CalculateArea(ParentArea());
    if (recurse)
    {
        for (ZorvUIType *child : qAsConst(m_childrenList))
            child->RecalculateArea(true);
    }
}

ZorvRect ZorvUIType::GetArea(void) const
{
    if (m_vanished || m_minArea.isValid())
        return m_minArea;
    return m_area;
}

ZorvRect ZorvUIType::GetFullArea(void) const
{
    return m_area;
}

bool ZorvUIType::ContainsPoint(const QPoint &point) const
{
    return m_area.contains(point);
}

int ZorvUIType::NormX(int width)
{
    return GetZorvMainWindow()->NormX(width);
}

int ZorvUIType::NormY(int height)
{
    return GetZorvMainWindow()->NormY(height);
}

// ---- Minimum areas ---------------------------------------------------------

void ZorvUIType::SetMinSize(const ZorvPoint &size)
{
    ZorvPoint point(size);
    if (m_parent != nullptr)
        point.CalculatePoint(m_parent->GetFullArea());
    m_minSize = point;
    SetRedraw();
}

QSize ZorvUIType::GetMinSize(void) const
{
    if (!m_minSize.isValid())
        return m_area.size();
    return {m_minSize.x(), m_minSize.y()};
}

void ZorvUIType::FitMinArea(ZorvRect &rect) const
{
    QRect r = rect.toQRect();
    const QRect area = m_area.toQRect();

    QPoint centre = r.center();
    QSize size = r.isNull() ? GetMinSize() : r.size().expandedTo(GetMinSize());
    r.setSize(size);
    r.moveCenter(centre);

    // Pulling in from the far edges leaves the rectangle one past the
    // area's last column or row; the near edges line up exactly.
    if (r.x() + r.width() > area.x() + area.width())
        r.moveRight(area.x() + area.width());
    if (r.y() + r.height() > area.y() + area.height())
        r.moveBottom(area.y() + area.height());
    if (r.x() < area.x())
    {
        r.moveLeft(area.x());
        if (r.width() > area.width())
            r.setWidth(area.width());
    }
    if (r.y() < area.y())
    {
        r.moveTop(area.y());
        if (r.height() > area.height())
            r.setHeight(area.height());
    }

    rect.setRect(r.x(), r.y(), r.width(), r.height());
}

void ZorvUIType::SetMinArea(const ZorvRect &rect)
{
    if (!m_initiator || !m_minSize.isValid())
        return;

    bool vanishNow = m_vanish && rect.isNull();
    ZorvRect bounded(rect);
    if (vanishNow)
    {
        bounded.moveLeft(0);
        bounded.moveTop(0);
    }
    else
    {
        FitMinArea(bounded);
    }

    m_minArea = bounded;
    m_vanished = vanishNow;

    if (m_parent != nullptr)
        m_parent->SetMinAreaParent(m_minArea, m_area, this);
}

void ZorvUIType::SetMinAreaParent(ZorvRect actual_area, ZorvRect allowed_area,
                                  ZorvUIType *calling_child)
{
    if (!m_minSize.isValid())
        return;

    QRect actual = actual_area.toQRect();
    QRect allowed = allowed_area.toQRect();
    if (calling_child->m_vanished)
    {
        actual.moveTopLeft(QPoint(0, 0));
        allowed.moveTopLeft(QPoint(0, 0));
    }

    const QRect area = m_area.toQRect();
    const QPoint origin = area.topLeft();
    actual.translate(origin);
    allowed.translate(origin);

    for (ZorvUIType *child : qAsConst(m_childrenList))
    {
        if (child == calling_child || !child->m_initiator || child->m_vanished)
            continue;
        actual |= child->GetArea().toQRect().translated(origin);
        allowed |= child->m_area.toQRect().translated(origin);
    }

    actual = actual.intersected(area);
    allowed = allowed.intersected(area);

    int dx = 0;
    int dy = 0;
    int dw = 0;
    int dh = 0;
    if (m_vanish && actual.width() == 0 && actual.height() == 0)
    {
        m_vanished = true;
    }
    else
    {
        m_vanished = false;
        if (calling_child->m_vanished)
        {
            dx = area.x() - actual.x();
            dy = area.y() - actual.y();
            dw = actual.width() - area.width();
            dh = actual.height() - area.height();
        }
        else
        {
            dx = allowed.x() - actual.x();
            dy = allowed.y() - actual.y();
            dw = actual.width() - allowed.width();
            dh = actual.height() - allowed.height();
        }
    }

    for (ZorvUIType *child : qAsConst(m_childrenList))
    {
        if (child == calling_child)
            continue;
        if (!child->m_initiator)
        {
            if (m_vanished)
                child->VanishSibling();
            else
                child->AdjustMinArea(dx, dy, dw, dh);
        }
        actual |= child->GetArea().toQRect().translated(origin);
    }

    if (m_vanished)
    {
        m_minArea.setRect(0, 0, 0, 0);
        actual = QRect(0, 0, 0, 0);
    }
    else
    {
        // Width and height include the offset: button lists that measure
        // templates by their minimum area take it off again.
        QSize size = actual.size().expandedTo(GetMinSize());
        m_minArea.setRect(actual.x(), actual.y(), actual.x() + size.width(),
                          actual.y() + size.height());
    }

    if (m_parent != nullptr)
        m_parent->SetMinAreaParent(ZorvRect(actual), m_area, this);
}

void ZorvUIType::AdjustMinArea(int delta_x, int delta_y, int delta_w, int delta_h)
{
    if (!m_minSize.isValid())
        return;

    ZorvRect rect(m_area.x() - delta_x, m_area.y() - delta_y,
                  m_area.width() + delta_w, m_area.height() + delta_h);
    if (!rect.isNull() || !m_vanish)
        FitMinArea(rect);

    m_minArea = rect;
    m_vanished = false;

    for (ZorvUIType *child : qAsConst(m_childrenList))
    {
        if (!child->m_initiator)
            child->AdjustMinArea(delta_x, delta_y, delta_w, delta_h);
    }
}

void ZorvUIType::VanishSibling(void)
{
    if (!m_minSize.isValid() || !m_vanish)
        return;

    m_minArea.moveLeft(0);
    m_minArea.moveTop(0);
    m_minArea.setWidth(0);
    m_minArea.setHeight(0);
    m_vanished = true;

    for (ZorvUIType *child : qAsConst(m_childrenList))
    {
        if (!child->m_initiator)
            child->VanishSibling();
    }
}

// ---- Redraw ----------------------------------------------------------------

void ZorvUIType::SetRedraw(void)
{
    if (m_area.width() == 0 || m_area.height() == 0)
        return;

    m_needsRedraw = true;
    if (m_dirtyRegion.isEmpty())
        m_dirtyRegion = QRegion(m_area.toQRect());
    else
        m_dirtyRegion = m_dirtyRegion.united(QRegion(m_area.toQRect()));

    if (m_parent != nullptr)
        m_parent->SetChildNeedsRedraw(this);
}

void ZorvUIType::SetChildNeedsRedraw(ZorvUIType *child)
{
    QRegion childRegion = child->GetDirtyArea();
    if (childRegion.isEmpty())
        return;

    childRegion.translate(m_area.x(), m_area.y());
    childRegion = childRegion.intersected(m_area.toQRect());

    m_needsRedraw = true;
    if (m_dirtyRegion.isEmpty())
        m_dirtyRegion = childRegion;
    else
        m_dirtyRegion = m_dirtyRegion.united(childRegion);

    if (m_parent != nullptr)
        m_parent->SetChildNeedsRedraw(this);
}

void ZorvUIType::ResetNeedsRedraw(void)
{
    m_needsRedraw = false;
    for (ZorvUIType *child : qAsConst(m_childrenList))
        child->ResetNeedsRedraw();
}

// ---- Drawing ---------------------------------------------------------------

ZorvPainter *ZorvUIType::GetPainter(void)
{
    if (m_painter != nullptr)
        return m_painter;
    if (m_parent != nullptr)
        return m_parent->GetPainter();
    return GetZorvPainter();
}

void ZorvUIType::DrawSelf(ZorvPainter * /*p*/, int /*xoffset*/, int /*yoffset*/,
                          int /*alphaMod*/, QRect /*clipRect*/)
{
}

void ZorvUIType::Draw(ZorvPainter *p, int xoffset, int yoffset, int alphaMod,
                      QRect clipRect)
{
    // Whatever the clip covers is painted now, shown or not.
    m_dirtyRegion -= QRegion(clipRect);

    if (!m_visible || m_vanished)
        return;

    QRect realArea = m_area.toQRect();
    realArea.translate(xoffset, yoffset);
    if (!realArea.intersects(clipRect))
        return;

    p->PushTransformation(m_effects, m_effects.GetCentre(m_area, xoffset, yoffset));

    DrawSelf(p, xoffset, yoffset, alphaMod, clipRect);

    for (ZorvUIType *child : qAsConst(m_childrenList))
    {
        child->Draw(p, xoffset + m_area.x(), yoffset + m_area.y(),
                    CalcAlpha(alphaMod), clipRect);
    }

    if (p->ShowBorders())
    {
        static const QBrush kNoBrush(Qt::NoBrush);
        p->DrawRect(realArea, kNoBrush, QPen(m_borderColor), 255);

        if (p->ShowTypeNames())
        {
            ZorvFontProperties font;
            font.SetFace(QFont("Droid Sans", -1, -1, false));
            font.SetColor(m_borderColor);
            font.SetPointSize(8);
            p->DrawText(realArea, objectName(), 0, font, 255, realArea);
        }
    }

    p->PopTransformation();
}

// ---- Effects and pulses ----------------------------------------------------

void ZorvUIType::SetAlpha(int newalpha)
{
    if (m_effects.m_alpha == newalpha)
        return;
    m_effects.m_alpha = newalpha;
    SetRedraw();
}

int ZorvUIType::CalcAlpha(int alphamod) const
{
    // Whole products stay whole: 255 of 255 is never 254.
    return static_cast<int>(static_cast<long double>(m_effects.m_alpha) *
                            alphamod / 255.0L);
}

void ZorvUIType::SetZoom(float zoom)
{
    SetHorizontalZoom(zoom);
    SetVerticalZoom(zoom);
}

void ZorvUIType::SetHorizontalZoom(float zoom)
{
    m_effects.m_hzoom = zoom;
    SetRedraw();
}

void ZorvUIType::SetVerticalZoom(float zoom)
{
    m_effects.m_vzoom = zoom;
    SetRedraw();
}

void ZorvUIType::SetAngle(float angle)
{
    m_effects.m_angle = angle;
    SetRedraw();
}

void ZorvUIType::AdjustAlpha(int mode, int alphachange, int minalpha, int maxalpha)
{
    ZorvPainter *painter = GetPainter();
    if (painter == nullptr || !painter->SupportsAlpha())
        return;

    m_alphaChangeMode = mode;
    m_alphaChange = alphachange;
    m_alphaMin = minalpha;
    m_alphaMax = maxalpha;

    if (m_effects.m_alpha > m_alphaMax)
        m_effects.m_alpha = m_alphaMax;
    if (m_effects.m_alpha < m_alphaMin)
        m_effects.m_alpha = m_alphaMin;
}

void ZorvUIType::MoveTo(QPoint destXY, QPoint speedXY)
{
    ZorvPainter *painter = GetPainter();
    if (painter == nullptr || !painter->SupportsAnimation())
        return;
    if (destXY.x() == m_area.x() && destXY.y() == m_area.y())
        return;

    m_moving = true;
    m_xyDestination = destXY;
    m_xySpeed = speedXY;
}

void ZorvUIType::Pulse(void)
{
    if (!m_visible || m_vanished)
        return;

    HandleMovementPulse();
    HandleAlphaPulse();

    for (ZorvUIAnimation *animation : qAsConst(m_animations))
        animation->AdvanceByDrawInterval();

    for (ZorvUIType *child : qAsConst(m_childrenList))
        child->Pulse();
}

void ZorvUIType::HandleMovementPulse(void)
{
    ZorvPainter *painter = GetPainter();
    if (painter == nullptr || !painter->SupportsAnimation() || !m_moving)
        return;

    QPoint cur(m_area.x(), m_area.y());
    m_dirtyRegion = QRegion(m_area.toQRect());

    int dx = m_xyDestination.x() - cur.x();
    int dy = m_xyDestination.y() - cur.y();
    cur += m_xySpeed;

    // The last step may overshoot: the speed stops, the position is kept.
    if ((dx > 0 && cur.x() >= m_xyDestination.x()) ||
        (dx < 0 && cur.x() <= m_xyDestination.x()) || dx == 0)
        m_xySpeed.setX(0);
    if ((dy > 0 && cur.y() >= m_xyDestination.y()) ||
        (dy < 0 && cur.y() <= m_xyDestination.y()) || dy == 0)
        m_xySpeed.setY(0);

    // Moved before the redraw is marked, so the new place is repainted
    // too: otherwise the last step would never be drawn where it ends.
    m_area.moveTopLeft(ZorvPoint(cur));
    SetRedraw();

    if (m_xySpeed.x() == 0 && m_xySpeed.y() == 0)
    {
        m_moving = false;
        emit FinishedMoving();
    }
}

void ZorvUIType::HandleAlphaPulse(void)
{
    ZorvPainter *painter = GetPainter();
    if (painter == nullptr || !painter->SupportsAlpha() ||
        !painter->SupportsAnimation() || m_alphaChangeMode == 0)
        return;

    // Wide sum: a theme may ask for any change.
    long long alpha = static_cast<long long>(m_effects.m_alpha) + m_alphaChange;
    if (alpha > m_alphaMax)
        alpha = m_alphaMax;
    if (alpha < m_alphaMin)
        alpha = m_alphaMin;
    m_effects.m_alpha = static_cast<int>(alpha);

    if (m_effects.m_alpha == m_alphaMax || m_effects.m_alpha == m_alphaMin)
    {
        if (m_alphaChangeMode == 2)
        {
            m_alphaChange = -m_alphaChange;
        }
        else
        {
            m_alphaChangeMode = 0;
            m_alphaChange = 0;
            emit FinishedFading();
        }
    }

    SetRedraw();
}

void ZorvUIType::ActivateAnimations(ZorvUIAnimation::Trigger trigger)
{
    for (ZorvUIAnimation *animation : qAsConst(m_animations))
    {
        if (animation->GetTrigger() == trigger)
            animation->Restart();
    }
    for (ZorvUIType *child : qAsConst(m_childrenList))
        child->ActivateAnimations(trigger);
}

// ---- Visibility, enablement, focus -----------------------------------------

void ZorvUIType::SetVisible(bool visible)
{
    // Dependencies that say "hide" win over any caller that says "show".
    if (visible == m_visible || (visible && m_isDependDefault))
        return;

    m_visible = visible;
    SetRedraw();

    if (m_visible)
        emit Showing();
    else
        emit Hiding();
}

bool ZorvUIType::IsVisible(bool recurse) const
{
    if (recurse && m_parent != nullptr && !m_parent->IsVisible(true))
        return false;
    return m_visible;
}

void ZorvUIType::Hide(void)
{
    SetVisible(false);
}

void ZorvUIType::Show(void)
{
    SetVisible(true);
}

void ZorvUIType::SetEnabled(bool enable)
{
    m_enabled = enable;
    if (enable)
        emit Enabling();
    else
        emit Disabling();
}

bool ZorvUIType::TakeFocus(void)
{
    if (!m_canHaveFocus || m_hasFocus)
        return false;

    m_hasFocus = true;
    Refresh();
    emit TakingFocus();
    return true;
}

void ZorvUIType::LoseFocus(void)
{
    if (!m_canHaveFocus || !m_hasFocus)
        return;

    emit LosingFocus();
    m_hasFocus = false;
    Refresh();
}

void ZorvUIType::Refresh(void)
{
    SetRedraw();
}

void ZorvUIType::AddFocusableChildrenToList(QMultiMap<int, ZorvUIType *> &focusList)
{
    // A multi-map puts the newest entry first among equal keys: with the
    // children walked last to first, equal focus orders come out in draw
    // order, each widget after its own children.
    if (m_canHaveFocus)
        focusList.insert(m_focusOrder, this);

    for (auto it = m_childrenList.crbegin(); it != m_childrenList.crend(); ++it)
        (*it)->AddFocusableChildrenToList(focusList);
}

bool ZorvUIType::keyPressEvent(QKeyEvent * /*event*/)
{
    return false;
}

bool ZorvUIType::gestureEvent(ZorvGestureEvent * /*event*/)
{
    return false;
}

void ZorvUIType::mediaEvent(ZorvMediaEvent * /*event*/)
{
}

// ---- Fonts and theme data --------------------------------------------------

ZorvFontProperties *ZorvUIType::GetFont(const QString &text) const
{
    ZorvFontProperties *font = m_fonts->GetFont(text);
    if (font == nullptr && m_parent != nullptr)
        return m_parent->GetFont(text);
    return font;
}

bool ZorvUIType::AddFont(const QString &text, ZorvFontProperties *fontProp)
{
    return m_fonts->AddFont(text, fontProp);
}

void ZorvUIType::SetXMLLocation(const QString &filename, int where)
{
    m_xmlLocation = QString("%1:%2").arg(filename).arg(where);
}

bool ZorvUIType::ParseElement(const QString & /*filename*/, QDomElement &element,
                              bool /*showWarnings*/)
{
    const QString tag = element.tagName();

    if (tag == "position")
    {
        SetPosition(XMLParseBase::parsePoint(element));
    }
    else if (tag == "area")
    {
        SetArea(XMLParseBase::parseRect(element));
    }
    else if (tag == "minsize")
    {
        if (element.hasAttribute("initiator"))
            m_enableInitiator = XMLParseBase::parseBool(element.attribute("initiator"));
        if (element.hasAttribute("vanish"))
            m_vanish = XMLParseBase::parseBool(element.attribute("vanish"));
        SetMinSize(XMLParseBase::parsePoint(element));
    }
    else if (tag == "alpha")
    {
        m_effects.m_alpha = XMLParseBase::getFirstText(element).toInt();
        m_alphaChangeMode = 0;
    }
    else if (tag == "alphapulse")
    {
        m_alphaChangeMode = 2;
        m_alphaMin = element.attribute("min", "0").toInt();
        m_effects.m_alpha = m_alphaMax = element.attribute("max", "255").toInt();

        if (m_alphaMax > 255)
            m_effects.m_alpha = m_alphaMax = 255;
        if (m_alphaMin < 0)
            m_alphaMin = 0;

        m_alphaChange = element.attribute("change", "5").toInt();
    }
    else if (tag == "focusorder")
    {
        SetFocusOrder(XMLParseBase::getFirstText(element).toInt());
    }
    else if (tag == "loadondemand")
    {
        SetDeferLoad(XMLParseBase::parseBool(element));
    }
    else if (tag == "helptext")
    {
        m_helptext = XMLParseBase::getFirstText(element);
    }
    else if (tag == "animation")
    {
        ZorvUIAnimation::ParseElement(element, this);
    }
    else
    {
        return false;
    }
    return true;
}

void ZorvUIType::CopyFrom(ZorvUIType *base)
{
    m_xmlLocation = base->m_xmlLocation;
    m_visible = base->m_visible;
    m_enabled = base->m_enabled;
    m_canHaveFocus = base->m_canHaveFocus;
    m_focusOrder = base->m_focusOrder;

    m_area = base->m_area;
    RecalculateArea(true);

    m_enableInitiator = base->m_enableInitiator;
    m_minSize = base->m_minSize;
    m_vanish = base->m_vanish;
    m_vanished = false;

    m_effects = base->m_effects;
    m_alphaChangeMode = base->m_alphaChangeMode;
    m_alphaChange = base->m_alphaChange;
    m_alphaMin = base->m_alphaMin;
    m_alphaMax = base->m_alphaMax;
    m_moving = base->m_moving;
    m_xyDestination = base->m_xyDestination;
    m_xySpeed = base->m_xySpeed;
    m_deferload = base->m_deferload;

    for (ZorvUIAnimation *animation : qAsConst(base->m_animations))
    {
        auto *copy = new ZorvUIAnimation(this, ZorvUIAnimation::AboutToShow,
                                         ZorvUIAnimation::Alpha);
        copy->CopyFrom(animation);
        m_animations.push_back(copy);
    }

    for (ZorvUIType *baseChild : qAsConst(base->m_childrenList))
    {
        ZorvUIType *child = GetChild(baseChild->objectName());
        if (child != nullptr)
            child->CopyFrom(baseChild);
        else
            baseChild->CreateCopy(this);
    }

    m_dependsMap = base->m_dependsMap;

    SetMinArea(base->m_minArea);
}

void ZorvUIType::CreateCopy(ZorvUIType * /*parent*/)
{
    // Each concrete widget class makes copies of its own kind.
}

void ZorvUIType::Finalize(void)
{
}

// ---- Dependencies ----------------------------------------------------------

void ZorvUIType::SetDependsMap(const QMap<QString, QString> &dependsMap)
{
    m_dependsMap = dependsMap;
}

void ZorvUIType::SetReverseDependence(ZorvUIType *dependee, bool reverse)
{
    m_reverseDepend.insert(dependee, reverse);
}

void ZorvUIType::ConnectDependants(bool recurse)
{
    for (auto entry = m_dependsMap.cbegin(); entry != m_dependsMap.cend(); ++entry)
    {
        // "&" binds the parts, "|" the names inside a part; the operator
        // after a part's last name is the or that joins it to the next.
        QStringList names;
        QList<int> operators;
        const QStringList parts = entry.value().split('&');
        for (const QString &part : parts)
        {
            const QStringList partNames = part.split('|');
            for (int i = 0; i < partNames.size(); ++i)
            {
                names.append(partNames[i]);
                operators.append(i + 1 < partNames.size() ? 1 : 2);
            }
        }

        ZorvUIType *dependant = GetChild(entry.key());
        if (dependant == nullptr)
            continue;

        dependant->m_dependOperator = operators;
        dependant->m_dependsValue.clear();

        for (QString name : qAsConst(names))
        {
            bool reverse = name.startsWith('!');
            if (reverse)
                name.remove(0, 1);

            ZorvUIType *dependee = GetChild(name);
            if (dependee != nullptr)
            {
                connect(dependee, &ZorvUIType::DependChanged, dependant,
                        qOverload<bool>(&ZorvUIType::UpdateDependState));
                dependant->SetReverseDependence(dependee, reverse);
                dependant->m_dependsValue.append(qMakePair(dependee, false));
                dependant->UpdateDependState(dependee, true);
            }
            else
            {
                // A name that matches nothing is default for good.
                dependant->m_dependsValue.append(
                    qMakePair(static_cast<ZorvUIType *>(nullptr), !reverse));
                dependant->UpdateDependState(nullptr, reverse);
            }
        }
    }

    if (recurse)
    {
        for (ZorvUIType *child : qAsConst(m_childrenList))
            child->ConnectDependants(true);
    }
}

void ZorvUIType::UpdateDependState(bool isDefault)
{
    UpdateDependState(qobject_cast<ZorvUIType *>(sender()), isDefault);
}

void ZorvUIType::UpdateDependState(ZorvUIType *dependee, bool isDefault)
{
    if (m_dependsValue.isEmpty())
        return;

    if (dependee != nullptr)
    {
        bool reverse = m_reverseDepend.value(dependee, false);
        for (auto &value : m_dependsValue)
        {
            if (value.first == dependee)
            {
                value.second = reverse ? !isDefault : isDefault;
                break;
            }
        }
    }

    bool result = m_dependsValue[0].second;
    for (int i = 1; i < m_dependsValue.size(); ++i)
    {
        if (m_dependOperator.value(i - 1) == 1)
            result = result && m_dependsValue[i].second;
        else
            result = result || m_dependsValue[i].second;
    }

    m_isDependDefault = result;
    SetVisible(!result);
}
