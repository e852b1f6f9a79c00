#ifndef ZORVPAINTER_H
#define ZORVPAINTER_H

#include <QPointF>
#include <QRect>
#include <QString>

#include "zorvuiexp.h"

class QBrush;
class QPen;
class UIEffects;
class ZorvFontProperties;
class ZorvImage;

// What the widget tree asks of a painter. Concrete painters (Qt, OpenGL,
// Direct3D) answer the capability questions and draw; the drawing calls
// here do nothing so that a painter needs to override only what it draws.
class ZUI_PUBLIC ZorvPainter
{
  public:
    ZorvPainter() = default;
    virtual ~ZorvPainter() = default;
    ZorvPainter(const ZorvPainter &) = delete;
    ZorvPainter &operator=(const ZorvPainter &) = delete;

    virtual bool SupportsAnimation(void) = 0;
    virtual bool SupportsAlpha(void) = 0;

    virtual void PushTransformation(const UIEffects &effects, QPointF centre);
    virtual void PopTransformation(void);

    virtual void DrawRect(const QRect &area, const QBrush &fillBrush,
                          const QPen &linePen, int alpha);
    virtual void DrawText(const QRect &area, const QString &msg, int flags,
                          const ZorvFontProperties &font, int alpha,
                          const QRect &boundRect);

    // A new image of this painter's kind; the caller holds its one
    // reference.
    ZorvImage *GetFormatImage(void);

    // Debugging aids: outline every widget, and name it too.
    bool ShowBorders(void) const { return m_showBorders; }
    bool ShowTypeNames(void) const { return m_showTypeNames; }
    void SetDebugMode(bool showBorders, bool showTypeNames);

  protected:
    // Painters that attach data of their own to images make their own
    // kind; the plain kind suits painters that draw QImages directly.
    virtual ZorvImage *GetFormatImagePriv(void);

  private:
    bool m_showBorders {false};
    bool m_showTypeNames {false};
};

#endif // ZORVPAINTER_H
