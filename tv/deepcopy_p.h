#ifndef DEEPCOPY_P_H
#define DEEPCOPY_P_H

#include <QString>

// A copy that shares no storage with the original, for values handed to
// another thread; a null text stays null.
inline QString DeepCopy(const QString &text)
{
    if (text.isNull())
        return QString();
    QString copy = text;
    copy.detach();
    return copy;
}

#endif // DEEPCOPY_P_H
