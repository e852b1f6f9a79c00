#include "zorvrect.h"

#include <algorithm>
#include <cmath>

#include <QTextStream>

#include "zorvmainwindow.h"

namespace
{
// Theme numbers are outside input. Coordinates are kept far beyond any
// screen but well inside int, so that the sums QRect forms from them
// cannot overflow.
const int kCoordinateLimit = 1 << 24;

int Bounded(double value)
{
    if (std::isnan(value))
        return 0;
    value = std::max(-static_cast<double>(kCoordinateLimit),
                     std::min(value, static_cast<double>(kCoordinateLimit)));
    return static_cast<int>(value);
}

// trunc(share × length) + offset, with the share taken in single precision
// as themes have always been resolved.
int Resolve(float share, int length, int offset)
{
    return Bounded(std::trunc(static_cast<double>(share * length)) + offset);
}

// One coordinate back as a theme would write it: the percentage or the
// pixels without the offset, then the offset with its sign.
QString CoordText(float percent, int pixels, int offset)
{
    QString text;
    if (percent > 0.0F)
        text = QString("%1%").arg(qRound(percent * 100));
    else
        text = QString::number(pixels - offset);
    if (offset != 0)
    {
        if (offset > 0)
            text += "+";
        text += QString::number(offset);
    }
    return text;
}
// The parent a resolution runs against: false when the same parent was
// used last and nothing changed since, or when the parent is not a valid
// rectangle (then the next valid one still resolves).
bool TakeParent(const ZorvRect &parentArea, QRect &stored, bool needsUpdate,
                QRect &parent)
{
    parent = parentArea.toQRect();
    if ((parent == stored && !needsUpdate) || !parent.isValid())
        return false;
    stored = parent;
    return true;
}

// The top-left corner: percentages of the parent plus their offsets, the
// parent's own position left out; plain coordinates stay.
QPoint ResolveCorner(QPoint corner, float percentX, int offsetX, float percentY,
                     int offsetY, const QRect &parent)
{
    if (percentX > 0.0F)
        corner.setX(Resolve(percentX, parent.width(), offsetX));
    if (percentY > 0.0F)
        corner.setY(Resolve(percentY, parent.height(), offsetY));
    return corner;
}

} // namespace

ZorvRect::ZorvRect(const QString &sX, const QString &sY,
                   const QString &sWidth, const QString &sHeight)
{
    Init();
    setRect(sX, sY, sWidth, sHeight);
}

void ZorvRect::Init(void)
{
    m_needsUpdate = true;
    m_percentWidth = m_percentHeight = m_percentX = m_percentY = 0.0F;
    m_offsetWidth = m_offsetHeight = m_offsetX = m_offsetY = 0;
}

void ZorvRect::Reset(void)
{
    m_parentArea = QRect(0, 0, 0, 0);
}

bool ZorvRect::operator==(const ZorvRect &other) const
{
    return m_percentWidth == other.m_percentWidth &&
           m_percentHeight == other.m_percentHeight &&
           m_percentX == other.m_percentX &&
           m_percentY == other.m_percentY &&
           m_offsetWidth == other.m_offsetWidth &&
           m_offsetHeight == other.m_offsetHeight &&
           m_offsetX == other.m_offsetX &&
           m_offsetY == other.m_offsetY &&
           static_cast<const QRect &>(*this) == static_cast<const QRect &>(other);
}

void ZorvRect::CalculateArea(const ZorvRect &parentArea)
{
    QRect parent;
    if (!TakeParent(parentArea, m_parentArea, m_needsUpdate, parent))
        return;

    QPoint corner = ResolveCorner(QRect::topLeft(), m_percentX, m_offsetX,
                                  m_percentY, m_offsetY, parent);
    int X = corner.x();
    int Y = corner.y();
    int w = width();
    int h = height();

    // A percentage width is a share of the room right of the rectangle.
    if (m_percentWidth > 0.0F)
        w = Resolve(m_percentWidth, parent.width() - X, m_offsetWidth);
    else if (m_offsetWidth != 0)
        w = Bounded(static_cast<double>(parent.width()) - X + m_offsetWidth);

    if (m_percentHeight > 0.0F)
        h = Resolve(m_percentHeight, parent.height() - Y, m_offsetHeight);
    else if (m_offsetHeight != 0)
        h = Bounded(static_cast<double>(parent.height()) - Y + m_offsetHeight);

    QRect::setRect(X, Y, w, h);
    m_needsUpdate = false;
}

void ZorvRect::NormRect(void)
{
    ZorvMainWindow *window = GetZorvMainWindow();

    if (m_percentWidth == 0.0F)
        QRect::setWidth(window->NormX(width()));
    if (m_percentHeight == 0.0F)
        QRect::setHeight(window->NormY(height()));

    int X = (m_percentX == 0.0F) ? window->NormX(x()) : 0;
    int Y = (m_percentY == 0.0F) ? window->NormY(y()) : 0;

    m_offsetX = window->NormX(m_offsetX);
    m_offsetY = window->NormY(m_offsetY);
    m_offsetWidth = window->NormX(m_offsetWidth);
    m_offsetHeight = window->NormY(m_offsetHeight);

    QRect::moveTopLeft(QPoint(X, Y));
}

bool ZorvRect::parsePosition(float &percent, int &offset, int &absolute,
                             const QString &value, bool allowNegative)
{
    percent = 0.0F;
    offset = 0;
    absolute = 0;

    if (value.isEmpty())
        return true;

    QString text = value;
    QTextStream is(&text);
    int number = 0;
    is >> number;
    if (is.status() != QTextStream::Ok)
        return true;
    number = Bounded(number);

    is.skipWhiteSpace();
    QChar next;
    is >> next;
    if (next == '%')
    {
        percent = static_cast<float>(number) / 100.0F;
        int extra = 0;
        is >> extra;
        if (is.status() == QTextStream::Ok)
            offset = Bounded(extra);
        return false;
    }

    if (allowNegative && number < 0)
    {
        offset = number;
        return false;
    }

    absolute = number;
    return true;
}

void ZorvRect::SetCoordinate(float &percent, int &offset, const QString &text,
                             bool allowNegative, void (QRect::*apply)(int))
{
    // A relative form waits for the next resolution; pixels apply now.
    int absolute = 0;
    if (parsePosition(percent, offset, absolute, text, allowNegative))
        (this->*apply)(absolute);
    else
        m_needsUpdate = true;
}

void ZorvRect::setX(const QString &sX)
{
    SetCoordinate(m_percentX, m_offsetX, sX, false, &QRect::setX);
}

void ZorvRect::setY(const QString &sY)
{
    SetCoordinate(m_percentY, m_offsetY, sY, false, &QRect::setY);
}

void ZorvRect::setWidth(const QString &sWidth)
{
    SetCoordinate(m_percentWidth, m_offsetWidth, sWidth, true, &QRect::setWidth);
}

void ZorvRect::setHeight(const QString &sHeight)
{
    SetCoordinate(m_percentHeight, m_offsetHeight, sHeight, true, &QRect::setHeight);
}

void ZorvRect::moveLeft(const QString &sX)
{
    SetCoordinate(m_percentX, m_offsetX, sX, false, &QRect::moveLeft);
}

void ZorvRect::moveTop(const QString &sY)
{
    SetCoordinate(m_percentY, m_offsetY, sY, false, &QRect::moveTop);
}

void ZorvRect::setRect(const QString &sX, const QString &sY,
                       const QString &sWidth, const QString &sHeight)
{
    setX(sX);
    setY(sY);
    setWidth(sWidth);
    setHeight(sHeight);
}

QString ZorvRect::getX(void) const
{
    return CoordText(m_percentX, x(), m_offsetX);
}

QString ZorvRect::getY(void) const
{
    return CoordText(m_percentY, y(), m_offsetY);
}

QString ZorvRect::getWidth(void) const
{
    return CoordText(m_percentWidth, width(), m_offsetWidth);
}

QString ZorvRect::getHeight(void) const
{
    return CoordText(m_percentHeight, height(), m_offsetHeight);
}

ZorvPoint ZorvRect::topLeft(void) const
{
    ZorvPoint point;
    point.setX(getX());
    point.setY(getY());
    return point;
}

void ZorvRect::moveTopLeft(const ZorvPoint &point)
{
    moveLeft(point.getX());
    moveTop(point.getY());
}

QString ZorvRect::toString(bool details) const
{
    QString text = QString("(%1,%2,%3,%4)")
                       .arg(x()).arg(y()).arg(width()).arg(height());
    if (details)
        text += QString(" [%1,%2,%3,%4]")
                    .arg(getX(), getY(), getWidth(), getHeight());
    return text;
}

ZorvPoint::ZorvPoint(const QString &sX, const QString &sY)
{
    Init();
    setX(sX);
    setY(sY);
}

void ZorvPoint::Init(void)
{
    m_needsUpdate = true;
    m_valid = true;
    m_percentX = m_percentY = 0.0F;
    m_offsetX = m_offsetY = 0;
}

void ZorvPoint::CalculatePoint(const ZorvRect &parentArea)
{
    QRect parent;
    if (!TakeParent(parentArea, m_parentArea, m_needsUpdate, parent))
        return;

    QPoint corner = ResolveCorner(toQPoint(), m_percentX, m_offsetX,
                                  m_percentY, m_offsetY, parent);
    QPoint::setX(corner.x());
    QPoint::setY(corner.y());
    m_needsUpdate = false;
    m_valid = true;
}

void ZorvPoint::NormPoint(void)
{
    ZorvMainWindow *window = GetZorvMainWindow();

    if (m_percentX == 0.0F)
        QPoint::setX(window->NormX(x()));
    if (m_percentY == 0.0F)
        QPoint::setY(window->NormY(y()));

    m_offsetX = window->NormX(m_offsetX);
    m_offsetY = window->NormY(m_offsetY);
}

bool ZorvPoint::parsePosition(float &percent, int &offset, int &absolute,
                              const QString &value)
{
    return ZorvRect::parsePosition(percent, offset, absolute, value, false);
}

void ZorvPoint::setX(const QString &sX)
{
    int absolute = 0;
    if (parsePosition(m_percentX, m_offsetX, absolute, sX))
        QPoint::setX(absolute);
    else
        m_needsUpdate = true;
}

void ZorvPoint::setY(const QString &sY)
{
    int absolute = 0;
    if (parsePosition(m_percentY, m_offsetY, absolute, sY))
        QPoint::setY(absolute);
    else
        m_needsUpdate = true;
}

QString ZorvPoint::getX(void) const
{
    return CoordText(m_percentX, x(), m_offsetX);
}

QString ZorvPoint::getY(void) const
{
    return CoordText(m_percentY, y(), m_offsetY);
}

QString ZorvPoint::toString(bool details) const
{
    QString text = QString("(%1,%2)").arg(x()).arg(y());
    if (details)
        text += QString(" [%1,%2]").arg(getX(), getY());
    return text;
}
