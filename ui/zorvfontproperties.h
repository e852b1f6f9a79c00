#ifndef ZORVFONTPROPERTIES_H
#define ZORVFONTPROPERTIES_H

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMap>
#include <QPoint>
#include <QString>

#include "zorvuiexp.h"

class QDomElement;
class ZorvUIType;

// A named theme font: the face with its fill, shadow and outline, a size
// kept relative to the theme's base height, and a hash that identifies the
// look for the painters' text caches. A plain value: maps keep copies.
class ZUI_PUBLIC ZorvFontProperties
{
  public:
    ZorvFontProperties(void);

    void SetFace(const QFont &face);
    void SetColor(const QColor &color);
    void SetShadow(bool on, const QPoint &offset, const QColor &color, int alpha);
    void SetOutline(bool on, const QColor &color, int size, int alpha);

    void SetRelativeSize(float size) { m_relativeSize = size; }
    void SetPixelSize(float size);
    void SetPointSize(uint points);
    void Rescale(int height);
    void Rescale(void);
    void AdjustStretch(int stretch);

    void Freeze(void) { m_bFreeze = true; }
    void Unfreeze(void);

    QFont face(void) const { return m_face; }
    QFont *GetFace(void) { return &m_face; }
    QColor color(void) const { return m_brush.color(); }
    QBrush GetBrush(void) const { return m_brush; }
    QString GetHash(void) const { return m_hash; }
    bool hasShadow(void) const { return m_hasShadow; }
    bool hasOutline(void) const { return m_hasOutline; }
    float GetRelativeSize(void) const { return m_relativeSize; }
    void GetShadow(QPoint &offset, QColor &color, int &alpha) const;
    void GetOutline(QColor &color, int &size, int &alpha) const;
    void GetOffset(QPoint &offset) const { offset = m_drawingOffset; }

    // A "fontdef" (or the older "font") element of a theme file. The
    // caller owns the result and deletes it; with addToGlobal the global
    // map has taken a copy already. Null when the definition is unusable,
    // or silently when a global font of that name exists.
    static ZorvFontProperties *ParseFromXml(const QString &filename,
                                            const QDomElement &element,
                                            ZorvUIType *parent = nullptr,
                                            bool addToGlobal = false,
                                            bool showWarnings = true);

  private:
    void CalcHash(void);

    QFont m_face;
    QBrush m_brush {Qt::white};
    bool m_hasShadow {false};
    QPoint m_shadowOffset;
    QColor m_shadowColor;
    int m_shadowAlpha {255};
    bool m_hasOutline {false};
    QColor m_outlineColor;
    int m_outlineSize {0};
    int m_outlineAlpha {255};
    QPoint m_drawingOffset;
    float m_relativeSize {0.05F};
    QString m_hash;
    bool m_bFreeze {false};
    int m_stretch {100};
};

// Named fonts by value: the global map of the base theme and one per widget.
class ZUI_PUBLIC FontMap
{
  public:
    bool AddFont(const QString &text, ZorvFontProperties *font);
    ZorvFontProperties *GetFont(const QString &text);
    bool Contains(const QString &text) const { return m_fonts.contains(text); }
    void Clear(void);
    void Rescale(int height = -1);

    static FontMap *GetGlobalFontMap(void);

  private:
    QMap<QString, ZorvFontProperties> m_fonts;
};

ZUI_PUBLIC FontMap *GetGlobalFontMap(void);

// The older widget toolkit's view of a theme font.
struct fontProp
{
    QFont face;
    QPoint shadowOffset;
    QColor color;
    QColor dropColor;
};

// Every font any map takes is also entered here, by name, so that the older
// widgets find the theme's fonts; a later one of the same name replaces an
// earlier one.
ZUI_PUBLIC extern QMap<QString, fontProp> globalFontMap;

#endif // ZORVFONTPROPERTIES_H
