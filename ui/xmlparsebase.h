#ifndef XMLPARSEBASE_H
#define XMLPARSEBASE_H

#include <QBrush>
#include <QColor>
#include <QMap>
#include <QSize>
#include <QString>

#include "zorvrect.h"
#include "zorvuiexp.h"

class QDomElement;
class ZorvScreenType;
class ZorvUIType;

// Reads theme files. The value parsers turn the text of elements and
// attributes into values and report nothing: text that does not read gives
// the neutral value of its kind. The widget factory turns elements into
// widgets, and the loaders find theme files along the theme search path,
// fill a screen from the window of a file and keep the base theme in the
// global object store. Problems are logged per element and skip only that
// element, so the rest of a window still loads. UI thread only.
class ZUI_PUBLIC XMLParseBase
{
  public:
    static QString getFirstText(const QDomElement &element);

    static bool parseBool(const QString &text);
    static bool parseBool(const QDomElement &element);

    static ZorvPoint parsePoint(const QString &text, bool normalize = true);
    static ZorvPoint parsePoint(const QDomElement &element, bool normalize = true);

    static QSize parseSize(const QString &text, bool normalize = true);
    static QSize parseSize(const QDomElement &element, bool normalize = true);

    static ZorvRect parseRect(const QString &text, bool normalize = true);
    static ZorvRect parseRect(const QDomElement &element, bool normalize = true);

    static int parseAlignment(const QString &text);
    static int parseAlignment(const QDomElement &element);

    static QBrush parseGradient(const QDomElement &element);
    static QString parseText(QDomElement &element);

    // The hidden widget that holds what base files define at their top
    // level; other definitions inherit from it, screens copy its windows.
    static ZorvUIType *GetGlobalObjectStore(void);
    // Empties the store and forgets which base files were loaded.
    static void ClearGlobalObjectStore(void);

    static void ParseChildren(const QString &filename, QDomElement &element,
                              ZorvUIType *parent, bool showWarnings);
    static ZorvUIType *ParseUIType(const QString &filename,
                                   QDomElement &element, const QString &type,
                                   ZorvUIType *parent, ZorvScreenType *screen,
                                   bool showWarnings,
                                   QMap<QString, QString> &parentDependsMap);

    static bool LoadWindowFromXML(const QString &xmlfile,
                                  const QString &windowname,
                                  ZorvUIType *parent);
    static bool WindowExists(const QString &xmlfile, const QString &windowname);
    static bool LoadBaseTheme(void);
    static bool LoadBaseTheme(const QString &baseTheme);
    static bool CopyWindowFromBase(const QString &windowname,
                                   ZorvScreenType *win);

    // Reads one file: in window mode the window of that name is parsed
    // into parent, otherwise every definition of the file goes into it.
    static bool doLoad(const QString &windowname, ZorvUIType *parent,
                       const QString &filename, bool onlyLoadWindows,
                       bool showWarnings);
};

// A colour from a theme: the classic X11 names first (their values, not
// the SVG ones), then whatever Qt's own colour parser makes of the text.
// Safe from any thread.
ZUI_PUBLIC QColor createColor(const QString &color);

#endif // XMLPARSEBASE_H
