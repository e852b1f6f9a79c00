#ifndef BLANKSAFE_P_H
#define BLANKSAFE_P_H

#include <QString>
#include <QVariant>

// The text columns of rules, recordings and their history are NOT NULL:
// an empty or null value goes in as ''.
inline QVariant BlankSafe(const QString &text)
{
    return text.isEmpty() ? QVariant(QString("")) : QVariant(text);
}

#endif // BLANKSAFE_P_H
