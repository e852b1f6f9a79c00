#ifndef THEMELOCATION_P_H
#define THEMELOCATION_P_H

#include <QDomElement>
#include <QString>

// A problem in a theme file, with where it is: the file, the element's
// line, its name and its tag. One pass of arguments, so that text from the
// theme cannot pose as a placeholder.
inline QString ThemeLocationText(const QString &problem, const QString &filename,
                                 const QDomElement &element)
{
    return QString("%1\n\t\t\tLocation: %2 @ %3\n\t\t\tName: '%4'\tType: '%5'")
        .arg(problem, filename, QString::number(element.lineNumber()),
             element.attribute("name", ""), element.tagName());
}

#endif // THEMELOCATION_P_H
