#ifndef LOGGINGITEM_P_H
#define LOGGINGITEM_P_H

// The thread tables that log items and the logger thread share.

#include <QByteArray>
#include <QHash>
#include <QMutex>

// Thread names and second thread ids, keyed by thread id.
extern QMutex                        logThreadNameMutex;
extern QHash<qulonglong, QByteArray> logThreadNameHash;
extern QMutex                        logThreadTidMutex;
extern QHash<qulonglong, qlonglong>  logThreadTidHash;

#endif // LOGGINGITEM_P_H
