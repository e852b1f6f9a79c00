#include "xmlparsebase.h"

#include <algorithm>
#include <typeinfo>
#include <cstring>
#include <vector>

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QGradient>
#include <QPointer>
#include <QStringList>

#include "logging/zorvlogging.h"
#include "themelocation_p.h"
#include "x11colortable_p.h"
#include "zorvfontproperties.h"
#include "zorvmainwindow.h"
#include "zorvscreentype.h"
#include "zorvuibutton.h"
#include "zorvuibuttonlist.h"
#include "zorvuibuttontree.h"
#include "zorvuicheckbox.h"
#include "zorvuiclock.h"
#include "zorvuieditbar.h"
#include "zorvuigroup.h"
#include "zorvuiguidegrid.h"
#include "zorvuihelper.h"
#include "zorvuiimage.h"
#include "zorvuiprogressbar.h"
#include "zorvuiscrollbar.h"
#include "zorvuishape.h"
#include "zorvuispinbox.h"
#include "zorvuistatetype.h"
#include "zorvuitext.h"
#include "zorvuitextedit.h"
#include "zorvuivideo.h"
#include "zorvuiwebbrowser.h"

#define LOC QString("XMLParseBase: ")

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

// ---- Widget factory --------------------------------------------------------

namespace
{

ZorvUIType *s_globalObjectStore = nullptr;
// Base files loaded into the store, by the name they were asked for.
QStringList s_loadedBaseFiles;
// Base files being read right now: an include of one of them is a cycle.
QStringList s_loadingBaseFiles;

using WidgetMaker = ZorvUIType *(*)(ZorvUIType *parent, const QString &name);

template <class Widget>
ZorvUIType *MakeWidget(ZorvUIType *parent, const QString &name)
{
    return new Widget(parent, name);
}

struct WidgetType
{
    const char *m_name;
    WidgetMaker m_make;
};

// The element names that make widgets inside windows and widgets; "window"
// itself only makes a screen at the top of a base file.
const WidgetType kWidgetTypes[] = {
    {"imagetype", MakeWidget<ZorvUIImage>},
    {"textarea", MakeWidget<ZorvUIText>},
    {"group", MakeWidget<ZorvUIGroup>},
    {"textedit", MakeWidget<ZorvUITextEdit>},
    {"button", MakeWidget<ZorvUIButton>},
    {"buttonlist2", MakeWidget<ZorvUIButtonList>},
    {"buttonlist", MakeWidget<ZorvUIButtonList>},
    {"buttontree", MakeWidget<ZorvUIButtonTree>},
    {"spinbox", MakeWidget<ZorvUISpinBox>},
    {"checkbox", MakeWidget<ZorvUICheckBox>},
    {"statetype", MakeWidget<ZorvUIStateType>},
    {"clock", MakeWidget<ZorvUIClock>},
    {"progressbar", MakeWidget<ZorvUIProgressBar>},
    {"scrollbar", MakeWidget<ZorvUIScrollBar>},
    {"webbrowser", MakeWidget<ZorvUIWebBrowser>},
    {"guidegrid", MakeWidget<ZorvUIGuideGrid>},
    {"shape", MakeWidget<ZorvUIShape>},
    {"editbar", MakeWidget<ZorvUIEditBar>},
    {"video", MakeWidget<ZorvUIVideo>},
};

WidgetMaker FindWidgetType(const QString &type)
{
    for (const WidgetType &entry : kWidgetTypes)
    {
        if (type == QLatin1String(entry.m_name))
            return entry.m_make;
    }
    return nullptr;
}

// A window inside a window or widget goes to the factory too, which
// refuses it there as an unknown type.
bool IsWidgetElement(const QString &type)
{
    return type == "window" || FindWidgetType(type) != nullptr;
}

void LogElementProblem(const QString &problem, const QString &filename,
                       const QDomElement &element)
{
    LOG(VB_GENERAL, LOG_ERR, LOC + ThemeLocationText(problem, filename, element));
}

// A "font" or "fontdef" inside a widget: a global font when the widget
// lives in the store's top level, else one of the widget's own.
void ParseFont(const QString &filename, const QDomElement &element,
               ZorvUIType *lookIn, ZorvUIType *addTo, bool showWarnings)
{
    bool global = lookIn != nullptr && lookIn == s_globalObjectStore;
    ZorvFontProperties *font = ZorvFontProperties::ParseFromXml(
        filename, element, lookIn, global, showWarnings);
    if (!global && font != nullptr)
        addTo->AddFont(element.attribute("name"), font);
    delete font;
}

// Copying a widget's own ancestor into it would copy the copy without end.
bool IsAncestorOf(const ZorvUIType *ancestor, const QObject *widget)
{
    for (const QObject *up = widget->parent(); up != nullptr; up = up->parent())
    {
        if (up == ancestor)
            return true;
    }
    return false;
}

} // namespace

ZorvUIType *XMLParseBase::GetGlobalObjectStore(void)
{
    if (s_globalObjectStore == nullptr)
        s_globalObjectStore = new ZorvUIType(nullptr, "global store");
    return s_globalObjectStore;
}

void XMLParseBase::ClearGlobalObjectStore(void)
{
    delete s_globalObjectStore;
    s_globalObjectStore = new ZorvUIType(nullptr, "global store");
    s_loadedBaseFiles.clear();
}

void XMLParseBase::ParseChildren(const QString &filename, QDomElement &element,
                                 ZorvUIType *parent, bool showWarnings)
{
    if (parent == nullptr)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Parent is NULL");
        return;
    }

    QMap<QString, QString> dependsMap;
    for (QDomNode child = element.firstChild(); !child.isNull();
         child = child.nextSibling())
    {
        QDomElement info = child.toElement();
        if (info.isNull())
            continue;

        if (parent->ParseElement(filename, info, showWarnings))
            continue;

        const QString type = info.tagName();
        if (type == "font" || type == "fontdef")
            ParseFont(filename, info, parent, parent, showWarnings);
        else if (IsWidgetElement(type))
            ParseUIType(filename, info, type, parent, nullptr, showWarnings,
                        dependsMap);
        else
            LogElementProblem("Unknown widget type", filename, info);
    }

    parent->SetDependsMap(dependsMap);
    parent->ConnectDependants(true);
    parent->Finalize();
}

ZorvUIType *XMLParseBase::ParseUIType(const QString &filename,
                                      QDomElement &element, const QString &type,
                                      ZorvUIType *parent, ZorvScreenType *screen,
                                      bool showWarnings,
                                      QMap<QString, QString> &parentDependsMap)
{
    const QString name = element.attribute("name", "");
    if (name.isEmpty())
    {
        LogElementProblem("This element requires a name", filename, element);
        return nullptr;
    }

    ZorvUIType *olduitype = nullptr;
    if (parent != nullptr)
    {
        ZorvUIType *existing = parent->GetChild(name);
        if (existing != nullptr)
        {
            // In the store the first definition of a name wins whole.
            if (parent == s_globalObjectStore)
                return nullptr;
            olduitype = existing;
        }
    }

    // Watched: replacing the old widget below may delete the base with it.
    QPointer<ZorvUIType> base;
    const std::type_info *baseType = nullptr;
    const QString inherits = element.attribute("from", "");
    if (!inherits.isEmpty())
    {
        if (parent != nullptr)
            base = parent->GetChild(inherits);
        if (base == nullptr && screen != nullptr)
            base = screen->GetChild(inherits);
        if (base == nullptr)
            base = GetGlobalObjectStore()->GetChild(inherits);
        if (base == nullptr)
        {
            LogElementProblem(QString("Couldn't find object '%1' to inherit "
                                      "'%2' from").arg(inherits, name),
                              filename, element);
            return nullptr;
        }
        baseType = &typeid(*base);
    }

    ZorvUIType *uitype = nullptr;
    if (type == "window")
    {
        if (parent == s_globalObjectStore && parent != nullptr)
            uitype = new ZorvScreenType(parent, name, true);
        else
        {
            LogElementProblem("Unknown widget type.", filename, element);
            return nullptr;
        }
    }
    else
    {
        WidgetMaker make = FindWidgetType(type);
        if (make == nullptr)
        {
            LogElementProblem("Unknown widget type.", filename, element);
            return nullptr;
        }
        uitype = make(parent, name);
    }

    if (uitype == nullptr)
    {
        LogElementProblem("Failed to instantiate widget type.", filename, element);
        return nullptr;
    }

    if (olduitype != nullptr)
    {
        if (typeid(*olduitype) != typeid(*uitype))
        {
            LogElementProblem(QString("Duplicate name: '%1' in parent '%2'")
                                  .arg(name, parent->objectName()),
                              filename, element);
            // Only a direct child goes; one inside a group stays beside
            // the new widget.
            parent->DeleteChild(olduitype);
        }
        else
        {
            // Same class: the definition goes on in the old widget, which
            // keeps its place.
            parent->DeleteChild(uitype);
            uitype = olduitype;
        }
    }

    if (!inherits.isEmpty())
    {
        auto discard = [&](const QString &problem)
        {
            LogElementProblem(problem, filename, element);
            if (parent != nullptr)
                parent->DeleteChild(uitype);
            else
                delete uitype;
            return nullptr;
        };

        if (*baseType != typeid(*uitype))
        {
            return discard(QString("Type of new widget '%1' doesn't match "
                                   "old '%2'").arg(name, inherits));
        }
        // The replaced old widget took the base with it.
        if (base == nullptr)
        {
            return discard(QString("Couldn't find object '%1' to inherit "
                                   "'%2' from").arg(inherits, name));
        }
        if (IsAncestorOf(base, uitype))
        {
            return discard(QString("Object '%1' cannot inherit from '%2', "
                                   "which contains it").arg(name, inherits));
        }
        // A widget redefined from itself has nothing to take over.
        if (base != uitype)
            uitype->CopyFrom(base);
    }

    const QString dependee = element.attribute("depends", "");
    if (!dependee.isEmpty())
        parentDependsMap.insert(name, dependee);

    uitype->SetXMLLocation(filename.section('/', -1), element.lineNumber());

    // Nested widgets name their dependees in this map.
    QMap<QString, QString> dependsMap = uitype->GetDependsMap();

    for (QDomNode child = element.firstChild(); !child.isNull();
         child = child.nextSibling())
    {
        QDomElement info = child.toElement();
        if (info.isNull())
            continue;

        if (uitype->ParseElement(filename, info, showWarnings))
            continue;

        const QString childType = info.tagName();
        if (childType == "font" || childType == "fontdef")
            ParseFont(filename, info, parent, uitype, showWarnings);
        else if (IsWidgetElement(childType))
            ParseUIType(filename, info, childType, uitype, screen,
                        showWarnings, dependsMap);
        else
            LogElementProblem("Unknown widget type.", filename, info);
    }

    uitype->SetDependsMap(dependsMap);
    uitype->Finalize();
    return uitype;
}

// ---- Theme files -----------------------------------------------------------

namespace
{

// Loads a base file from every theme directory that has it; the first
// definition of each name stays, so the current theme's win and the
// default theme only fills gaps.
bool LoadBaseFile(const QString &baseFile)
{
    bool ok = false;
    bool showWarnings = true;

    s_loadingBaseFiles.append(baseFile);
    const QStringList searchpath = GetZorvUI()->GetThemeSearchPath();
    for (const QString &dir : searchpath)
    {
        QString themeFile = dir + baseFile;
        if (XMLParseBase::doLoad(QString(), XMLParseBase::GetGlobalObjectStore(),
                                 themeFile, false, showWarnings))
        {
            LOG(VB_GUI, LOG_INFO, LOC +
                QString("Loaded base theme from '%1'").arg(themeFile));
            // Only the first theme's overlaps are worth a warning.
            showWarnings = false;
            ok = true;
        }
        else
        {
            LOG(VB_GUI | VB_FILE, LOG_WARNING, LOC +
                QString("No theme file '%1'").arg(themeFile));
        }
    }
    s_loadingBaseFiles.removeOne(baseFile);
    return ok;
}

// A missing or unreadable file is no news: the next theme directory may
// have it. A file that is not well-formed is reported.
bool ReadThemeFile(const QString &filename, QDomDocument &doc)
{
    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly))
        return false;

    QString errorMsg;
    int errorLine = 0;
    int errorColumn = 0;
    if (!doc.setContent(&f, false, &errorMsg, &errorLine, &errorColumn))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Location: '%1' @ %2 column: %3\n\t\t\tError: %4")
                .arg(filename, QString::number(errorLine),
                     QString::number(errorColumn), errorMsg));
        return false;
    }
    return true;
}

// Theme files come with downloadable themes: an include stays inside the
// theme directories.
bool LeavesThemeDir(const QString &name)
{
    return name.startsWith('/') || name.split('/').contains("..");
}

} // namespace

bool XMLParseBase::doLoad(const QString &windowname, ZorvUIType *parent,
                          const QString &filename, bool onlyLoadWindows,
                          bool showWarnings)
{
    QDomDocument doc;
    if (!ReadThemeFile(filename, doc))
        return false;

    QDomElement docElem = doc.documentElement();
    for (QDomNode node = docElem.firstChild(); !node.isNull();
         node = node.nextSibling())
    {
        QDomElement e = node.toElement();
        if (e.isNull())
            continue;

        const QString type = e.tagName();
        if (type == "include")
        {
            QString include = getFirstText(e);
            if (!include.isEmpty())
                LoadBaseTheme(include);
            continue;
        }

        if (onlyLoadWindows)
        {
            if (type != "window")
                continue;

            QString name = e.attribute("name", "");
            QString include = e.attribute("include", "");
            if (name.isEmpty())
            {
                LogElementProblem("Window needs a name", filename, e);
                return false;
            }
            if (!include.isEmpty())
                LoadBaseTheme(include);
            if (name == windowname)
            {
                ParseChildren(filename, e, parent, showWarnings);
                return true;
            }
            continue;
        }

        if (type == "font" || type == "fontdef")
        {
            ParseFont(filename, e, parent, parent, showWarnings);
        }
        else if (IsWidgetElement(type))
        {
            QMap<QString, QString> dependsMap;
            ZorvUIType *uitype = ParseUIType(filename, e, type, parent, nullptr,
                                             showWarnings, dependsMap);
            if (uitype != nullptr)
                uitype->ConnectDependants(true);
        }
        else
        {
            LogElementProblem("Unknown widget type", filename, e);
        }
    }

    return !onlyLoadWindows;
}

bool XMLParseBase::LoadWindowFromXML(const QString &xmlfile,
                                     const QString &windowname,
                                     ZorvUIType *parent)
{
    const QStringList searchpath = GetZorvUI()->GetThemeSearchPath();
    for (const QString &dir : searchpath)
    {
        QString themefile = dir + xmlfile;
        LOG(VB_GUI, LOG_INFO, LOC +
            QString("Loading window %1 from %2").arg(windowname, themefile));
        if (doLoad(windowname, parent, themefile, true, true))
            return true;
        LOG(VB_FILE, LOG_ERR, LOC + "No theme file " + themefile);
    }

    LOG(VB_GENERAL, LOG_ERR, LOC + QString("Unable to load window '%1' from '%2'")
            .arg(windowname, xmlfile));
    return false;
}

bool XMLParseBase::WindowExists(const QString &xmlfile, const QString &windowname)
{
    const QStringList searchpath = GetZorvUI()->GetThemeSearchPath();
    for (const QString &dir : searchpath)
    {
        QDomDocument doc;
        if (!ReadThemeFile(dir + xmlfile, doc))
            continue;

        QDomElement docElem = doc.documentElement();
        for (QDomNode node = docElem.firstChild(); !node.isNull();
             node = node.nextSibling())
        {
            QDomElement e = node.toElement();
            if (!e.isNull() && e.tagName() == "window" &&
                e.attribute("name") == windowname)
                return true;
        }
    }
    return false;
}

bool XMLParseBase::LoadBaseTheme(void)
{
    return LoadBaseFile("base.xml");
}

bool XMLParseBase::LoadBaseTheme(const QString &baseTheme)
{
    LOG(VB_GUI, LOG_INFO, LOC +
        QString("Asked to load base file from '%1'").arg(baseTheme));

    if (s_loadedBaseFiles.contains(baseTheme))
    {
        LOG(VB_GUI, LOG_INFO, LOC +
            QString("Base file already loaded '%1'").arg(baseTheme));
        return true;
    }

    if (s_loadingBaseFiles.contains(baseTheme))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Base file '%1' includes itself; not loading it again")
                .arg(baseTheme));
        return false;
    }

    if (LeavesThemeDir(baseTheme))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Base file '%1' is outside the theme directories")
                .arg(baseTheme));
        return false;
    }

    bool ok = LoadBaseFile(baseTheme);
    if (ok)
        s_loadedBaseFiles.append(baseTheme);
    return ok;
}

bool XMLParseBase::CopyWindowFromBase(const QString &windowname,
                                      ZorvScreenType *win)
{
    ZorvUIType *ui = GetGlobalObjectStore()->GetChild(windowname);
    if (ui == nullptr)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Unable to load window '%1' from base").arg(windowname));
        return false;
    }

    auto *st = qobject_cast<ZorvScreenType *>(ui);
    if (st == nullptr)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("UI Object '%1' is not a ScreenType").arg(windowname));
        return false;
    }

    if (win == nullptr)
        return false;
    win->CopyFrom(st);
    return true;
}
