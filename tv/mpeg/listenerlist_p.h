#ifndef LISTENERLIST_P_H
#define LISTENERLIST_P_H

#include <QVector>

// Listener lists of the stream data: a listener is called once however
// often it registers, and null registrations are ignored.
template <typename Listener>
inline void AddUniqueListener(QVector<Listener *> &list, Listener *listener)
{
    if (listener && !list.contains(listener))
        list.append(listener);
}

#endif // LISTENERLIST_P_H
