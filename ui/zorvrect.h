#ifndef ZORVRECT_H
#define ZORVRECT_H

#include <QPoint>
#include <QRect>
#include <QString>

#include "zorvuiexp.h"

class ZorvPoint;

// A theme rectangle: the QRect part holds the last resolved pixels, the
// members keep what a theme wrote (percentages, offsets, distances from the
// far edge) so the rectangle can be resolved again against a new parent.
class ZUI_PUBLIC ZorvRect : public QRect
{
  public:
    ZorvRect(void) { Init(); }
    ZorvRect(int x, int y, int width, int height)
        : QRect(x, y, width, height) { Init(); }
    explicit ZorvRect(const QRect &rect) : QRect(rect) { Init(); }
    ZorvRect(const QString &sX, const QString &sY,
             const QString &sWidth, const QString &sHeight);

    bool operator==(const ZorvRect &other) const;
    bool operator!=(const ZorvRect &other) const { return !(*this == other); }

    void Init(void);
    void Reset(void);
    void CalculateArea(const ZorvRect &parentArea);
    void NormRect(void);

    void setRect(const QString &sX, const QString &sY,
                 const QString &sWidth, const QString &sHeight);
    void setRect(int x, int y, int width, int height)
        { QRect::setRect(x, y, width, height); }

    void setX(const QString &sX);
    void setY(const QString &sY);
    void setWidth(const QString &sWidth);
    void setHeight(const QString &sHeight);
    void moveLeft(const QString &sX);
    void moveTop(const QString &sY);
    void setX(int x) { QRect::setX(x); }
    void setY(int y) { QRect::setY(y); }
    void setWidth(int width) { QRect::setWidth(width); }
    void setHeight(int height) { QRect::setHeight(height); }
    void moveLeft(int x) { QRect::moveLeft(x); }
    void moveTop(int y) { QRect::moveTop(y); }

    QString getX(void) const;
    QString getY(void) const;
    QString getWidth(void) const;
    QString getHeight(void) const;

    ZorvPoint topLeft(void) const;
    void moveTopLeft(const ZorvPoint &point);

    QString toString(bool details = false) const;
    QRect toQRect(void) const { return {x(), y(), width(), height()}; }

    static bool parsePosition(float &percent, int &offset, int &absolute,
                              const QString &value, bool allowNegative);

  private:
    void SetCoordinate(float &percent, int &offset, const QString &text,
                       bool allowNegative, void (QRect::*apply)(int));

    float m_percentWidth {0.0F};
    float m_percentHeight {0.0F};
    float m_percentX {0.0F};
    float m_percentY {0.0F};
    int m_offsetWidth {0};
    int m_offsetHeight {0};
    int m_offsetX {0};
    int m_offsetY {0};
    bool m_needsUpdate {true};
    QRect m_parentArea;
};

// A theme point: resolved pixels in the QPoint part, the written form
// beside them. Negative values are plain coordinates here.
class ZUI_PUBLIC ZorvPoint : public QPoint
{
  public:
    ZorvPoint(void) { Init(); m_valid = false; }
    ZorvPoint(int x, int y) : QPoint(x, y) { Init(); }
    explicit ZorvPoint(const QPoint &point) : QPoint(point) { Init(); }
    ZorvPoint(const QString &sX, const QString &sY);

    void Init(void);
    bool isValid(void) const { return m_valid; }
    void CalculatePoint(const ZorvRect &parentArea);
    void NormPoint(void);

    void setX(const QString &sX);
    void setY(const QString &sY);
    void setX(int x) { QPoint::setX(x); }
    void setY(int y) { QPoint::setY(y); }

    QString getX(void) const;
    QString getY(void) const;

    QString toString(bool details = false) const;
    QPoint toQPoint(void) const { return {x(), y()}; }

    static bool parsePosition(float &percent, int &offset, int &absolute,
                              const QString &value);

  private:
    float m_percentX {0.0F};
    float m_percentY {0.0F};
    int m_offsetX {0};
    int m_offsetY {0};
    bool m_needsUpdate {true};
    QRect m_parentArea;
    bool m_valid {true};
};

#endif // ZORVRECT_H
