#include "zorvfontproperties.h"

#include <QDomElement>
#include <QFontInfo>

#include "logging/zorvlogging.h"
#include "themelocation_p.h"
#include "xmlparsebase.h"
#include "zorvmainwindow.h"
#include "zorvuihelper.h"
#include "zorvuitype.h"

#define LOC QString("ZorvFontProperties: ")

QMap<QString, fontProp> globalFontMap;

namespace
{

// Theme words, or their digits, to QFont values.
int WeightFromText(const QString &text)
{
    static const QMap<QString, int> kWeights {
        {"ultralight", 1}, {"1", 1},   {"light", 25},      {"2", 25},
        {"normal", 50},    {"3", 50},  {"demibold", 63},   {"4", 63},
        {"bold", 75},      {"5", 75},  {"black", 87},      {"6", 87},
        {"ultrablack", 99}, {"7", 99},
    };
    return kWeights.value(text, 50);
}

int StretchFromText(const QString &text)
{
    static const QMap<QString, int> kStretches {
        {"ultracondensed", 50}, {"1", 50},  {"extracondensed", 62}, {"2", 62},
        {"condensed", 75},      {"3", 75},  {"semicondensed", 87},  {"4", 87},
        {"unstretched", 100},   {"5", 100}, {"semiexpanded", 112},  {"6", 112},
        {"expanded", 125},      {"7", 125}, {"extraexpanded", 150}, {"8", 150},
        {"ultraexpanded", 200}, {"9", 200},
    };
    return kStretches.value(text, 100);
}

// Far beyond any screen; keeps the pixel arithmetic of absurd theme sizes
// inside int.
int ClampedPixels(float pixels)
{
    const float kMaxPixels = 1000000.0F;
    return static_cast<int>(qBound(-kMaxPixels, pixels, kMaxPixels));
}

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
    m_relativeSize = size / static_cast<float>(GetZorvUI()->GetBaseSize().height());
    int pixels = GetZorvMainWindow()->NormY(ClampedPixels(size + 0.5F));
    m_face.setPixelSize(qMax(pixels, 1));
}

void ZorvFontProperties::SetPointSize(uint points)
{
    // Points are taken at 100 pixels per inch.
    SetPixelSize(static_cast<float>(points / 72.0 * 100.0));
}

void ZorvFontProperties::Rescale(int height)
{
    int pixels = ClampedPixels(m_relativeSize * height);
    m_face.setPixelSize(qMax(pixels, 1));
}

void ZorvFontProperties::Rescale(void)
{
    Rescale(GetZorvMainWindow()->GetUIScreenRect().height());
}

void ZorvFontProperties::AdjustStretch(int stretch)
{
    // Always from the font's own stretch, so a new global value does not
    // compound with the last one.
    int newStretch = static_cast<int>(m_stretch * (stretch / 100.0F) + 0.5F);
    if (newStretch <= 0)
        newStretch = 1;
    m_face.setStretch(newStretch);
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

ZorvFontProperties *ZorvFontProperties::ParseFromXml(const QString &filename,
                                                     const QDomElement &element,
                                                     ZorvUIType *parent,
                                                     bool addToGlobal,
                                                     bool showWarnings)
{
    auto fail = [&](ZorvFontProperties *font, const QString &problem)
    {
        LOG(VB_GENERAL, LOG_ERR,
            LOC + ThemeLocationText(problem, filename, element));
        delete font;
        return nullptr;
    };

    auto *newFont = new ZorvFontProperties();
    // One hash at the end instead of one per setting.
    newFont->Freeze();

    if (element.tagName() == "font")
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("File %1: Use of 'font' is deprecated in favour of "
                    "'fontdef'").arg(filename));
    }

    QString name = element.attribute("name", "");
    if (name.isEmpty())
        return fail(newFont, "Font requires a name");

    bool fromBase = false;
    QString base = element.attribute("from", "");
    if (!base.isEmpty())
    {
        ZorvFontProperties *baseFont = nullptr;
        if (parent != nullptr)
            baseFont = parent->GetFont(base);
        if (baseFont == nullptr)
            baseFont = GetGlobalFontMap()->GetFont(base);
        if (baseFont == nullptr)
        {
            return fail(newFont, QString("Specified base font '%1' does not "
                                         "exist.").arg(base));
        }
        *newFont = *baseFont;
        fromBase = true;
    }

    QString face = element.attribute("face", "");
    if (!face.isEmpty())
        newFont->m_face.setFamily(face);
    else if (!fromBase)
        return fail(newFont, "Font needs a face");

    if (addToGlobal && GetGlobalFontMap()->Contains(name))
    {
        // The first definition of a global name stays.
        if (showWarnings)
        {
            ZorvFontProperties *existing = GetGlobalFontMap()->GetFont(name);
            QString problem =
                QString("Attempting to define '%1'\n\t\t\twith face '%2', but "
                        "it already exists with face '%3'")
                    .arg(name, QFontInfo(newFont->m_face).family(),
                         existing ? QFontInfo(existing->face()).family()
                                  : QString());
            LOG(VB_GENERAL, LOG_WARNING,
                LOC + ThemeLocationText(problem, filename, element));
        }
        delete newFont;
        return nullptr;
    }

    QString hint = element.attribute("stylehint", "");
    if (!hint.isEmpty())
        newFont->m_face.setStyleHint(static_cast<QFont::StyleHint>(hint.toInt()));

    int size = -1;
    int pixelsize = -1;
    for (QDomNode child = element.firstChild(); !child.isNull();
         child = child.nextSibling())
    {
        QDomElement info = child.toElement();
        if (info.isNull())
            continue;

        const QString tag = info.tagName();
        const QString text = XMLParseBase::getFirstText(info);
        if (tag == "size")
        {
            size = text.toInt();
        }
        else if (tag == "pixelsize")
        {
            pixelsize = text.toInt();
        }
        else if (tag == "color")
        {
            QColor color;
            color.setNamedColor(text);
            newFont->m_brush = QBrush(color);
        }
        else if (tag == "gradient")
        {
            newFont->m_brush = XMLParseBase::parseGradient(info);
        }
        else if (tag == "shadowcolor")
        {
            newFont->m_shadowColor = QColor(text);
        }
        else if (tag == "shadowoffset")
        {
            newFont->m_hasShadow = true;
            ZorvPoint offset = XMLParseBase::parsePoint(info, true);
            newFont->m_shadowOffset = QPoint(offset.x(), offset.y());
        }
        else if (tag == "shadowalpha")
        {
            newFont->m_shadowAlpha = text.toInt();
        }
        else if (tag == "outlinecolor")
        {
            newFont->m_outlineColor = QColor(text);
        }
        else if (tag == "outlinesize")
        {
            newFont->m_hasOutline = true;
            newFont->m_outlineSize = text.toInt();
        }
        else if (tag == "outlinealpha")
        {
            newFont->m_outlineAlpha = text.toInt();
        }
        else if (tag == "italics")
        {
            newFont->m_face.setItalic(XMLParseBase::parseBool(info));
        }
        else if (tag == "letterspacing")
        {
            newFont->m_face.setLetterSpacing(QFont::AbsoluteSpacing, text.toInt());
        }
        else if (tag == "wordspacing")
        {
            newFont->m_face.setWordSpacing(text.toInt());
        }
        else if (tag == "decoration")
        {
            // Items are compared untrimmed: "underline, strikeout" only
            // underlines, as themes have always seen it.
            const QStringList values = text.toLower().split(',');
            for (const QString &value : values)
            {
                if (value == "underline")
                    newFont->m_face.setUnderline(true);
                else if (value == "overline")
                    newFont->m_face.setOverline(true);
                else if (value == "strikeout")
                    newFont->m_face.setStrikeOut(true);
            }
        }
        else if (tag == "weight")
        {
            newFont->m_face.setWeight(WeightFromText(text.toLower()));
        }
        else if (tag == "stretch")
        {
            newFont->m_stretch = StretchFromText(text.toLower());
            newFont->m_face.setStretch(newFont->m_stretch);
        }
        else
        {
            return fail(newFont, QString("Unknown tag in font '%1'").arg(name));
        }
    }

    if (size > 0 || pixelsize > 0 || fromBase)
    {
        // A derived font with neither keeps the sizes of its base.
        if (pixelsize > 0)
            newFont->SetPixelSize(pixelsize);
        else if (size > 0)
            newFont->SetPointSize(static_cast<uint>(size));
    }
    else
    {
        return fail(newFont, "Font size must be greater than 0.");
    }

    newFont->Unfreeze();

    QFontInfo fi(newFont->m_face);
    if (newFont->m_face.family() != fi.family())
    {
        QString problem = QString("Failed to load '%1', got '%2' instead")
                              .arg(newFont->m_face.family(), fi.family());
        LOG(VB_GENERAL, LOG_ERR,
            LOC + ThemeLocationText(problem, filename, element));
    }
    else
    {
        LOG(VB_GUI, LOG_DEBUG, LOC + ThemeLocationText(
                QString("loaded '%1'").arg(fi.family()), filename, element));
    }

    if (addToGlobal)
        GetGlobalFontMap()->AddFont(name, newFont);

    return newFont;
}

bool FontMap::AddFont(const QString &text, ZorvFontProperties *font)
{
    if (font == nullptr || text.isEmpty())
        return false;

    if (m_fonts.contains(text))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Already have a font: %1").arg(text));
        return false;
    }

    m_fonts.insert(text, *font);

    fontProp oldProp;
    oldProp.face = font->face();
    oldProp.color = font->color();
    if (font->hasShadow())
    {
        int alpha = 0;
        font->GetShadow(oldProp.shadowOffset, oldProp.dropColor, alpha);
    }
    globalFontMap[text] = oldProp;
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

void FontMap::Clear(void)
{
    m_fonts.clear();
    globalFontMap.clear();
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
