#include "xmlparsebase.h"

#include <QDomElement>
#include <QGradient>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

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

QColor createColor(const QString &color)
{
    static QMutex s_lock;
    static QHash<QString, QColor> *s_colors = nullptr;

    {
        QMutexLocker locker(&s_lock);
        if (s_colors == nullptr)
        {
            // Lives until the process ends: other threads may still ask.
            s_colors = new QHash<QString, QColor>();
            s_colors->reserve(kX11ColorCount);
            for (int i = 0; i < kX11ColorCount; ++i)
            {
                const X11ColorEntry &entry = kX11Colors[i];
                s_colors->insert(QString::fromLatin1(entry.name),
                                 QColor(entry.red, entry.green, entry.blue));
            }
        }
        auto it = s_colors->constFind(color.toLower());
        if (it != s_colors->constEnd())
            return *it;
    }
    return QColor(color);
}
