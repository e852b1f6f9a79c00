#include "xmlparsebase.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QDomElement>
#include <QGradient>

#include "x11colortable_p.h"
#include "zorvmainwindow.h"

QString XMLParseBase::getFirstText(const QDomElement &element)
{
    for (QDomNode node = element.firstChild(); !node.isNull();
         node = node.nextSibling())
    {
        QDomText text = node.toText();
        if (!text.isNull())
            return text.data();
    }
    return {};
}

bool XMLParseBase::parseBool(const QString &text)
{
    QString s = text.toLower();
    if (s == "yes" || s == "true")
        return true;
    return s.toInt() != 0;
}

bool XMLParseBase::parseBool(const QDomElement &element)
{
    return parseBool(getFirstText(element));
}

ZorvPoint XMLParseBase::parsePoint(const QString &text, bool normalize)
{
    ZorvPoint point;
    QStringList values = text.split(',', Qt::SkipEmptyParts);
    if (values.size() == 2)
        point = ZorvPoint(values[0], values[1]);
    if (normalize)
        point.NormPoint();
    return point;
}

ZorvPoint XMLParseBase::parsePoint(const QDomElement &element, bool normalize)
{
    return parsePoint(getFirstText(element), normalize);
}

QSize XMLParseBase::parseSize(const QString &text, bool normalize)
{
    QSize size;
    QStringList values = text.split(',');
    if (values.size() >= 2)
    {
        bool okWidth = false;
        bool okHeight = false;
        int width = values[0].toInt(&okWidth);
        int height = values[1].toInt(&okHeight);
        if (okWidth && okHeight)
        {
            if (width == -1 || height == -1)
            {
                // The whole UI is already in screen pixels.
                size = GetZorvMainWindow()->GetUIScreenRect().size();
                normalize = false;
            }
            else
            {
                size = QSize(width, height);
            }
        }
    }
    if (normalize)
        size = GetZorvMainWindow()->NormSize(size);
    return size;
}

QSize XMLParseBase::parseSize(const QDomElement &element, bool normalize)
{
    return parseSize(getFirstText(element), normalize);
}

ZorvRect XMLParseBase::parseRect(const QString &text, bool normalize)
{
    ZorvRect rect(0, 0, 0, 0);
    QStringList values = text.split(',', Qt::SkipEmptyParts);
    if (values.size() == 4)
        rect = ZorvRect(values[0], values[1], values[2], values[3]);
    if (normalize)
        rect.NormRect();
    return rect;
}

ZorvRect XMLParseBase::parseRect(const QDomElement &element, bool normalize)
{
    return parseRect(getFirstText(element), normalize);
}

int XMLParseBase::parseAlignment(const QString &text)
{
    const int kHorizontal = Qt::AlignHorizontal_Mask;
    const int kVertical = Qt::AlignVertical_Mask;
    int alignment = Qt::AlignLeft | Qt::AlignTop;

    const QStringList words = text.split(',');
    for (const QString &raw : words)
    {
        QString word = raw.trimmed().toLower();
        if (word == "center" || word == "allcenter")
        {
            // Both axes are settled; later words are not read.
            alignment &= ~(kHorizontal | kVertical);
            alignment |= Qt::AlignCenter;
            break;
        }
        if (word == "justify" || word == "left" || word == "hcenter" ||
            word == "right")
        {
            alignment &= ~kHorizontal;
            if (word == "justify")
                alignment |= Qt::AlignJustify;
            else if (word == "left")
                alignment |= Qt::AlignLeft;
            else if (word == "hcenter")
                alignment |= Qt::AlignHCenter;
            else
                alignment |= Qt::AlignRight;
        }
        else if (word == "top" || word == "vcenter" || word == "bottom")
        {
            alignment &= ~kVertical;
            if (word == "top")
                alignment |= Qt::AlignTop;
            else if (word == "vcenter")
                alignment |= Qt::AlignVCenter;
            else
                alignment |= Qt::AlignBottom;
        }
    }
    return alignment;
}

int XMLParseBase::parseAlignment(const QDomElement &element)
{
    return parseAlignment(getFirstText(element));
}

QBrush XMLParseBase::parseGradient(const QDomElement &element)
{
    QGradientStops stops;
    QString start = element.attribute("start");
    QString end = element.attribute("end");
    int alpha = element.attribute("alpha", "255").toInt();

    if (!start.isEmpty())
    {
        QColor color(start);
        color.setAlpha(alpha);
        stops.append({0.0, color});
    }

    for (QDomElement child = element.firstChildElement("stop"); !child.isNull();
         child = child.nextSiblingElement("stop"))
    {
        double position = child.attribute("position", "0").toDouble();
        QColor color(child.attribute("color", ""));
        int stopAlpha = child.attribute("alpha", "-1").toInt();
        color.setAlpha(stopAlpha < 0 ? alpha : stopAlpha);
        stops.append({position / 100.0, color});
    }

    if (!end.isEmpty())
    {
        QColor color(end);
        color.setAlpha(alpha);
        stops.append({1.0, color});
    }

    QString direction = element.attribute("direction", "vertical");
    QGradient gradient;
    if (direction == "radial")
        gradient = QRadialGradient(0.5, 0.5, 0.5, 0.5, 0.5);
    else if (direction == "vertical")
        gradient = QLinearGradient(0.5, 0.0, 0.5, 1.0);
    else if (direction == "diagonal")
        gradient = QLinearGradient(0.0, 0.0, 1.0, 1.0);
    else
        gradient = QLinearGradient(0.0, 0.5, 1.0, 0.5);

    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setStops(stops);
    return QBrush(gradient);
}

QString XMLParseBase::parseText(QDomElement &element)
{
    QString text = getFirstText(element);

    // The source's own line structure is layout of the XML file; a theme
    // asks for a line break with "\n" (or the marker itself).
    text.replace("\\n", QString("<newline>"));
    QStringList lines = text.split('\n');
    for (QString &line : lines)
        line = line.trimmed();
    text = lines.join(" ");
    text.replace("<newline>", QString("\n"));
    return text;
}

namespace
{
// Compares a name as written (any case) with a table name (lower case);
// negative, zero or positive like strcmp.
int CompareName(const QString &name, const char *tableName)
{
    const QChar *c = name.constData();
    const int length = name.size();
    for (int i = 0;; ++i)
    {
        const auto table = static_cast<unsigned char>(tableName[i]);
        if (i == length)
            return table == 0 ? 0 : -1;
        if (table == 0)
            return 1;
        ushort mine = c[i].unicode();
        if (mine >= 'A' && mine <= 'Z')
            mine += 'a' - 'A';
        else if (mine >= 0x80)
            mine = c[i].toLower().unicode();
        if (mine != table)
            return mine < table ? -1 : 1;
    }
}

// The table's names sorted, each once.
std::vector<const X11ColorEntry *> *SortedX11Colors(void)
{
    auto *sorted = new std::vector<const X11ColorEntry *>();
    sorted->reserve(kX11ColorCount);
    for (int i = 0; i < kX11ColorCount; ++i)
        sorted->push_back(&kX11Colors[i]);
    auto less = [](const X11ColorEntry *a, const X11ColorEntry *b)
        { return std::strcmp(a->name, b->name) < 0; };
    auto same = [](const X11ColorEntry *a, const X11ColorEntry *b)
        { return std::strcmp(a->name, b->name) == 0; };
    std::stable_sort(sorted->begin(), sorted->end(), less);
    sorted->erase(std::unique(sorted->begin(), sorted->end(), same), sorted->end());
    return sorted;
}
} // namespace

QColor createColor(const QString &color)
{
    // Built once, by whichever thread asks first, and never changed after:
    // readers need no lock. Kept until the process ends, since other
    // threads may still ask while it exits.
    static const std::vector<const X11ColorEntry *> *s_colors = SortedX11Colors();

    auto it = std::lower_bound(s_colors->cbegin(), s_colors->cend(), color,
        [](const X11ColorEntry *entry, const QString &name)
        { return CompareName(name, entry->name) > 0; });
    if (it != s_colors->cend() && CompareName(color, (*it)->name) == 0)
        return {(*it)->red, (*it)->green, (*it)->blue};
    return QColor(color);
}
