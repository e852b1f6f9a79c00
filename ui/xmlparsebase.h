#ifndef XMLPARSEBASE_H
#define XMLPARSEBASE_H

#include <QBrush>
#include <QColor>
#include <QSize>
#include <QString>

#include "zorvrect.h"
#include "zorvuiexp.h"

class QDomElement;

// Turns the text of theme elements and attributes into values. Nothing
// here reports a problem: text that does not read gives the neutral value
// of its kind, so one bad value never stops a window from loading.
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
};

// A colour from a theme: the classic X11 names first (their values, not
// the SVG ones), then whatever Qt's own colour parser makes of the text.
// Safe from any thread.
ZUI_PUBLIC QColor createColor(const QString &color);

#endif // XMLPARSEBASE_H
