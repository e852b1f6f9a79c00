#ifndef ZORVDBPARAMS_H
#define ZORVDBPARAMS_H

#include <QString>

#include "zorvbaseexp.h"

// Where the database server is and how to reach it. Plain value type: the
// settings database keeps the process copy and every connection its own.
class ZBASE_PUBLIC DatabaseParams
{
  public:
    DatabaseParams(void) { LoadDefaults(); }

    void LoadDefaults(void);
    // False, with one log line naming the first empty field, when host,
    // user, password or database name is empty.
    bool IsValid(const QString &source = QString("Unknown")) const;

    bool operator==(const DatabaseParams &other) const;
    bool operator!=(const DatabaseParams &other) const
    {
        return !(*this == other);
    }

    QString hostName;               // empty: no database configured
    bool    pingHost {true};
    int     port {3306};            // 0: the driver's default
    QString userName;
    QString password;
    QString databaseName;
    QString driverType;
    bool    localHostNameEnabled {false};
    QString localHostName;
    bool    wakeEnabled {false};
    int     wakeReconnectWait {0};  // seconds
    int     wakeRetryCount {5};
    QString wakeCommand;
    bool    forceSave {false};
    QString serverVersion;
    QString serverBranch;
    QString serverProtocol;
    QString serverBinary;
    QString serverSchema;
};

#endif // ZORVDBPARAMS_H
