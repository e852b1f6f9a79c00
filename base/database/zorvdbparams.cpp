#include "database/zorvdbparams.h"

#include "logging/zorvlogging.h"

void DatabaseParams::LoadDefaults(void)
{
    hostName             = "localhost";
    pingHost             = true;
    port                 = 3306;
    userName             = "zorvtv";
    password             = "qabnex";
    databaseName         = "zorvconverg";
    driverType           = "QMYSQL";
    localHostNameEnabled = false;
    localHostName        = "my-unique-identifier-goes-here";
    wakeEnabled          = false;
    wakeReconnectWait    = 0;
    wakeRetryCount       = 5;
    wakeCommand          = "echo 'WOLsqlServerCommand not set'";
    forceSave            = false;
    serverVersion.clear();
    serverBranch.clear();
    serverProtocol.clear();
    serverBinary.clear();
    serverSchema.clear();
}

bool DatabaseParams::IsValid(const QString &source) const
{
    struct Check { const QString *value; const char *key; };
    const Check checks[] = {
        { &hostName,     "DBHostName" },
        { &userName,     "DBUserName" },
        { &password,     "DBPassword" },
        { &databaseName, "DBName" },
    };
    for (const auto &check : checks)
    {
        if (check.value->isEmpty())
        {
            LOG(VB_GENERAL, LOG_ERR, QString(check.key) +
                QString(" is not set in %1").arg(source));
            return false;
        }
    }
    return true;
}

bool DatabaseParams::operator==(const DatabaseParams &other) const
{
    if (hostName != other.hostName || pingHost != other.pingHost ||
        port != other.port || userName != other.userName ||
        password != other.password || databaseName != other.databaseName ||
        driverType != other.driverType ||
        localHostNameEnabled != other.localHostNameEnabled ||
        wakeEnabled != other.wakeEnabled)
        return false;

    if (localHostNameEnabled && localHostName != other.localHostName)
        return false;

    if (wakeEnabled &&
        (wakeReconnectWait != other.wakeReconnectWait ||
         wakeRetryCount != other.wakeRetryCount ||
         wakeCommand != other.wakeCommand))
        return false;

    return true;
}
