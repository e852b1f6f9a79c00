#include "zorvfontproperties.h"

#include <cmath>

#include "logging/zorvlogging.h"
#include "zorvmainwindow.h"

namespace
{
// The theme's base height until themes can say otherwise.
const int kDefaultBaseHeight = 600;
} // namespace

ZorvFontProperties::ZorvFontProperties(void)
{
    CalcHash();
}

void ZorvFontProperties::SetFace(const QFont &face)
{
    m_face = face;
    CalcHash();
}

void ZorvFontProperties::SetColor(const QColor &color)
{
    m_brush.setColor(color);
    CalcHash();
}

void ZorvFontProperties::SetShadow(bool on, const QPoint &offset,
                                   const QColor &color, int alpha)
{
    m_hasShadow = on;
    m_shadowOffset = offset;
    m_shadowColor = color;
    m_shadowAlpha = alpha;
    CalcHash();
}

void ZorvFontProperties::SetOutline(bool on, const QColor &color, int size,
                                    int alpha)
{
    m_hasOutline = on;
    m_outlineColor = color;
    m_outlineSize = size;
    m_outlineAlpha = alpha;
    CalcHash();
}

void ZorvFontProperties::SetPixelSize(float size)
{
    m_relativeSize = size / static_cast<float>(kDefaultBaseHeight);
    int pixels = GetZorvMainWindow()->NormY(static_cast<int>(size + 0.5F));
    m_face.setPixelSize(qMax(pixels, 1));
}

void ZorvFontProperties::SetPointSize(uint points)
{
    // Points are taken at 100 pixels per inch.
    SetPixelSize(static_cast<float>(points / 72.0 * 100.0));
}

void ZorvFontProperties::Rescale(int height)
{
    int pixels = static_cast<int>(m_relativeSize * height);
    m_face.setPixelSize(qMax(pixels, 1));
}

void ZorvFontProperties::Rescale(void)
{
    Rescale(GetZorvMainWindow()->GetUIScreenRect().height());
}

void ZorvFontProperties::Unfreeze(void)
{
    m_bFreeze = false;
    CalcHash();
}

void ZorvFontProperties::GetShadow(QPoint &offset, QColor &color, int &alpha) const
{
    offset = m_shadowOffset;
    color = m_shadowColor;
    alpha = m_shadowAlpha;
}

void ZorvFontProperties::GetOutline(QColor &color, int &size, int &alpha) const
{
    color = m_outlineColor;
    size = m_outlineSize;
    alpha = m_outlineAlpha;
}

void ZorvFontProperties::CalcHash(void)
{
    if (m_bFreeze)
        return;

    m_hash = QString("%1%2%3%4").arg(m_face.toString(), m_brush.color().name())
                 .arg(static_cast<int>(m_hasShadow))
                 .arg(static_cast<int>(m_hasOutline));
    if (m_hasShadow)
        m_hash += QString("%1%2%3%4").arg(m_shadowOffset.x())
                      .arg(m_shadowOffset.y()).arg(m_shadowColor.name())
                      .arg(m_shadowAlpha);
    if (m_hasOutline)
        m_hash += QString("%1%2%3").arg(m_outlineColor.name())
                      .arg(m_outlineSize).arg(m_outlineAlpha);

    // Room inside the text image so that outline and shadow fit.
    m_drawingOffset = QPoint(0, 0);
    if (m_hasOutline)
        m_drawingOffset = QPoint(m_outlineSize, m_outlineSize);
    if (m_hasShadow && !m_hasOutline)
    {
        if (m_shadowOffset.x() < 0)
            m_drawingOffset.setX(-m_shadowOffset.x());
        if (m_shadowOffset.y() < 0)
            m_drawingOffset.setY(-m_shadowOffset.y());
    }
    if (m_hasShadow && m_hasOutline)
    {
        if (m_shadowOffset.x() < -m_outlineSize)
            m_drawingOffset.setX(-m_shadowOffset.x());
        if (m_shadowOffset.y() < -m_outlineSize)
            m_drawingOffset.setY(-m_shadowOffset.y());
    }
}

bool FontMap::AddFont(const QString &text, ZorvFontProperties *fontProp)
{
    if (fontProp == nullptr || text.isEmpty())
        return false;

    if (m_fonts.contains(text))
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("ZorvFontProperties: Already have a font: %1").arg(text));
        return false;
    }

    m_fonts.insert(text, *fontProp);
    return true;
}

ZorvFontProperties *FontMap::GetFont(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    auto it = m_fonts.find(text);
    if (it == m_fonts.end())
        return nullptr;
    return &(*it);
}

void FontMap::Rescale(int height)
{
    if (height <= 0)
        height = GetZorvMainWindow()->GetUIScreenRect().height();
    for (auto &font : m_fonts)
        font.Rescale(height);
}

FontMap *FontMap::GetGlobalFontMap(void)
{
    static auto *s_globalFontMap = new FontMap();
    return s_globalFontMap;
}

FontMap *GetGlobalFontMap(void)
{
    return FontMap::GetGlobalFontMap();
}
