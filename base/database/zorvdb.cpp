#include "database/zorvdb.h"

#include <QAtomicPointer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QStringList>
#include <QSqlError>

#include <atomic>

#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "database/zorvdbparams.h"
#include "hooks/programstate.h"
#include "logging/zorvlogging.h"
#include "threads/mthread.h"

namespace
{
const QString kSentinelValue { "<settings_sentinel_value>" };
const QString kClearSettingValue { "<clear_setting_value>" };

QMutex                  s_dbLock;
QAtomicPointer<ZorvDB>  s_zorvdb;

// A driver connection belongs to the thread that opened it, so threads
// that end, pool workers between tasks and threads in their event loop let
// go of theirs. The thread layer sits below this one and calls back through
// these hooks; a thread ending after the settings database is gone has
// nothing left to close.
void closeThreadConnections(void)
{
    if (ZorvDB *db = s_zorvdb.loadAcquire())
        db->GetDBManager()->CloseDatabases();
}

void purgeIdleThreadConnections(void)
{
    if (ZorvDB *db = s_zorvdb.loadAcquire())
        db->GetDBManager()->PurgeIdleConnections(false);
}

QObject *makePurgeHandler(void)
{
    return new DBPurgeHandler();
}

void registerThreadHooks(void)
{
    MThread::AddThreadEndHook(closeThreadConnections);
    MThread::AddTaskEndHook(purgeIdleThreadConnections);
    MThread::AddEventLoopCompanion(makePurgeHandler);
}
}

struct SingleSetting
{
    QString key;
    QString value;
    QString host;
};

class ZorvDBPrivate
{
  public:
    ZorvDBPrivate(void) { m_settingsCache.reserve(61); }
    ~ZorvDBPrivate(void)
    {
        LOG(VB_DATABASE, LOG_INFO, "Destroying ZorvDBPrivate");
    }

    DatabaseParams   m_dbParams;
    QString          m_localhostname;
    MDBManager       m_dbmanager;
    std::atomic<bool> m_ignoreDatabase {false};
    std::atomic<bool> m_suppressDBMessages {true};

    mutable QReadWriteLock  m_settingsCacheLock;
    std::atomic<bool>       m_useSettingsCache {false};
    QHash<QString, QString> m_settingsCache;
    QHash<QString, QString> m_overriddenSettings;

    // Saves arrive from any thread while no database is usable; the queue
    // keeps their order under a lock of its own.
    QMutex               m_delayedSettingsLock;
    QList<SingleSetting> m_delayedSettings;

    std::atomic<bool> m_haveDBConnection {false};
    std::atomic<bool> m_haveSchema {false};

    // m_settingsCacheLock held for writing.
    void putOverrides(void)
    {
        for (auto it = m_overriddenSettings.cbegin();
             it != m_overriddenSettings.cend(); ++it)
        {
            QString hostKey = m_localhostname + ' ' + it.key();
            hostKey.squeeze();
            m_settingsCache[it.key()] = it.value();
            m_settingsCache[hostKey] = it.value();
        }
    }

    // Stores value under key unless another thread was first.
    void cacheValue(QString key, QString value)
    {
        key.squeeze();
        value.squeeze();
        QWriteLocker locker(&m_settingsCacheLock);
        if (!m_settingsCache.contains(key))
            m_settingsCache.insert(key, value);
    }
};

ZorvDB *ZorvDB::getZorvDB(void)
{
    ZorvDB *db = s_zorvdb.loadAcquire();
    if (db)
        return db;

    QMutexLocker locker(&s_dbLock);
    db = s_zorvdb.loadAcquire();
    if (!db)
    {
        registerThreadHooks();
        db = new ZorvDB();
        s_zorvdb.storeRelease(db);
    }
    return db;
}

void ZorvDB::destroyZorvDB(void)
{
    QMutexLocker locker(&s_dbLock);
    ZorvDB *db = s_zorvdb.fetchAndStoreOrdered(nullptr);
    delete db;
}

ZorvDB *GetZorvDB(void)
{
    return ZorvDB::getZorvDB();
}

void DestroyZorvDB(void)
{
    ZorvDB::destroyZorvDB();
}

ZorvDB::ZorvDB(void) : d(new ZorvDBPrivate())
{
}

ZorvDB::~ZorvDB(void)
{
    delete d;
}

MDBManager *ZorvDB::GetDBManager(void)
{
    return &d->m_dbmanager;
}

QString ZorvDB::DBErrorMessage(const QSqlError &err)
{
    if (err.type() == QSqlError::NoError)
        return "No error type from QSqlError?  Strange...";

    return QString("Driver error was [%1/%2]:\n%3\nDatabase error was:\n%4\n")
        .arg(err.type())
        .arg(err.nativeErrorCode())
        .arg(err.driverText())
        .arg(err.databaseText());
}

QString ZorvDB::toCommaList(const QMap<QString, QVariant> &bindings,
                           uint indent, uint maxColumn)
{
    if (bindings.isEmpty())
        return QString();

    QString str = QString(int(indent), ' ');
    uint col = indent;
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
    {
        QString val;
        if (MSqlHidesValue(bindings, it.key()))
            val = kMSqlHiddenValue;
        else if (it.value().isNull())
            val = "NULL";
        else if (it.value().type() == QVariant::String)
            val = it.value().toString().isNull()
                ? "NULL" : "\"" + it.value().toString() + "\"";
        else
            val = it.value().toString();
        QString item = it.key() + "=" + val + ",";

        if (col > indent && col + uint(item.length()) > maxColumn)
        {
            str += "\n" + QString(int(indent), ' ');
            col = indent;
        }
        if (col > indent)
        {
            str += " ";
            col++;
        }
        str += item;
        col += uint(item.length());
    }
    str.chop(1);
    return str + "\n";
}

QString ZorvDB::GetError(const QString &where, const MSqlQuery &query)
{
    QString str = QString("DB Error (%1):\n").arg(where);
    str += "Query was:\n";
    str += query.executedQuery() + '\n';
    QString tmp = toCommaList(query.boundValues(), 0, 80);
    if (!tmp.isEmpty())
        str += "Bindings were:\n" + tmp;
    str += DBErrorMessage(query.lastError());
    return str;
}

void ZorvDB::DBError(const QString &where, const MSqlQuery &query)
{
    LOG(VB_GENERAL, LOG_ERR, GetError(where, query));
}

DatabaseParams ZorvDB::GetDatabaseParams(void) const
{
    QReadLocker locker(&d->m_settingsCacheLock);
    return d->m_dbParams;
}

void ZorvDB::SetDatabaseParams(const DatabaseParams &params)
{
    QWriteLocker locker(&d->m_settingsCacheLock);
    d->m_dbParams = params;
}

void ZorvDB::SetLocalHostname(const QString &name)
{
    QString lower = name.toLower();
    {
        QWriteLocker locker(&d->m_settingsCacheLock);
        if (d->m_localhostname == lower)
            return;
        d->m_localhostname = lower;
    }
    ClearSettingsCache();
}

QString ZorvDB::GetHostName(void) const
{
    QReadLocker locker(&d->m_settingsCacheLock);
    return d->m_localhostname;
}

void ZorvDB::IgnoreDatabase(bool bIgnore)
{
    d->m_ignoreDatabase = bIgnore;
}

bool ZorvDB::IsDatabaseIgnored(void) const
{
    return d->m_ignoreDatabase;
}

void ZorvDB::SetSuppressDBMessages(bool bUpdate)
{
    d->m_suppressDBMessages = bUpdate;
}

bool ZorvDB::SuppressDBMessages(void) const
{
    return d->m_suppressDBMessages;
}

void ZorvDB::SetHaveDBConnection(bool connected)
{
    d->m_haveDBConnection = connected;
}

void ZorvDB::SetHaveSchema(bool schema)
{
    d->m_haveSchema = schema;
}

bool ZorvDB::HaveSchema(void) const
{
    return d->m_haveSchema;
}

bool ZorvDB::HaveValidDatabase(void) const
{
    return d->m_haveDBConnection && d->m_haveSchema;
}

QString ZorvDB::GetSetting(const QString &key, const QString &defaultval)
{
    QString lkey = key.toLower();
    QString host;
    {
        QReadLocker locker(&d->m_settingsCacheLock);
        if (d->m_useSettingsCache)
        {
            auto it = d->m_settingsCache.constFind(lkey);
            if (it != d->m_settingsCache.constEnd())
                return *it;
        }
        auto it = d->m_overriddenSettings.constFind(lkey);
        if (it != d->m_overriddenSettings.constEnd())
            return *it;
        host = d->m_localhostname;
    }

    if (d->m_ignoreDatabase || !HaveValidDatabase())
        return defaultval;

    QString value = defaultval;
    {
        MSqlQuery query(MSqlQuery::InitCon());
        if (!query.isConnected())
            return defaultval;

        query.prepare("SELECT data FROM settings "
                      "WHERE value = :KEY AND hostname = :HOSTNAME");
        query.bindValue(":KEY", lkey);
        query.bindValue(":HOSTNAME", host);
        if (query.exec() && query.next())
        {
            value = query.value(0).toString();
        }
        else
        {
            query.prepare("SELECT data FROM settings "
                          "WHERE value = :KEY AND hostname IS NULL");
            query.bindValue(":KEY", lkey);
            if (query.exec() && query.next())
                value = query.value(0).toString();
        }
    }

    if (d->m_useSettingsCache && value != kSentinelValue)
        d->cacheValue(lkey, value);
    return value;
}

QString ZorvDB::GetSetting(const QString &key)
{
    QString value = GetSetting(key, kSentinelValue);
    return (value == kSentinelValue) ? QString("") : value;
}

int ZorvDB::GetNumSetting(const QString &key, int defaultval)
{
    return GetSetting(key, QString::number(defaultval)).toInt();
}

int ZorvDB::GetNumSetting(const QString &key)
{
    QString value = GetSetting(key, kSentinelValue);
    return (value == kSentinelValue) ? 0 : value.toInt();
}

double ZorvDB::GetFloatSetting(const QString &key, double defaultval)
{
    return GetSetting(key, QString::number(defaultval, 'g', 6)).toDouble();
}

double ZorvDB::GetFloatSetting(const QString &key)
{
    QString value = GetSetting(key, kSentinelValue);
    return (value == kSentinelValue) ? 0.0 : value.toDouble();
}

QString ZorvDB::GetSettingOnHost(const QString &key, const QString &host,
                                 const QString &defaultval)
{
    QString lkey = key.toLower();
    QString lhost = host.toLower();
    QString cacheKey = lhost + ' ' + lkey;
    {
        QReadLocker locker(&d->m_settingsCacheLock);
        if (d->m_useSettingsCache)
        {
            auto it = d->m_settingsCache.constFind(cacheKey);
            if (it != d->m_settingsCache.constEnd())
                return *it;
        }
        auto it = d->m_overriddenSettings.constFind(cacheKey);
        if (it != d->m_overriddenSettings.constEnd())
            return *it;
    }

    if (d->m_ignoreDatabase)
        return defaultval;

    QString value = defaultval;
    {
        MSqlQuery query(MSqlQuery::InitCon());
        if (!query.isConnected())
        {
            if (!d->m_suppressDBMessages)
            {
                LOG(VB_GENERAL, LOG_ERR,
                    QString("Database not open while trying to load "
                            "setting: %1").arg(lkey));
            }
            return defaultval;
        }

        query.prepare("SELECT data FROM settings "
                      "WHERE value = :VALUE AND hostname = :HOSTNAME");
        query.bindValue(":VALUE", lkey);
        query.bindValue(":HOSTNAME", lhost);
        if (query.exec() && query.next())
            value = query.value(0).toString();
    }

    if (d->m_useSettingsCache && value != kSentinelValue)
        d->cacheValue(cacheKey, value);
    return value;
}

QString ZorvDB::GetSettingOnHost(const QString &key, const QString &host)
{
    QString value = GetSettingOnHost(key, host, kSentinelValue);
    return (value == kSentinelValue) ? QString("") : value;
}

int ZorvDB::GetNumSettingOnHost(const QString &key, const QString &host,
                                int defaultval)
{
    return GetSettingOnHost(key, host, QString::number(defaultval)).toInt();
}

int ZorvDB::GetNumSettingOnHost(const QString &key, const QString &host)
{
    QString value = GetSettingOnHost(key, host, kSentinelValue);
    return (value == kSentinelValue) ? 0 : value.toInt();
}

double ZorvDB::GetFloatSettingOnHost(const QString &key, const QString &host,
                                     double defaultval)
{
    return GetSettingOnHost(key, host, QString::number(defaultval, 'g', 6))
        .toDouble();
}

double ZorvDB::GetFloatSettingOnHost(const QString &key, const QString &host)
{
    QString value = GetSettingOnHost(key, host, kSentinelValue);
    return (value == kSentinelValue) ? 0.0 : value.toDouble();
}

bool ZorvDB::GetSettings(QMap<QString, QVariant> &settings)
{
    // Lower-case key to the caller's entries (keys that differ only in
    // case share one lookup).
    QMap<QString, QList<QString> > pending;
    {
        QReadLocker locker(&d->m_settingsCacheLock);
        const QHash<QString, QString> &known = d->m_useSettingsCache
            ? d->m_settingsCache : d->m_overriddenSettings;
        for (auto it = settings.begin(); it != settings.end(); ++it)
        {
            QString lkey = it.key().toLower();
            auto hit = known.constFind(lkey);
            if (hit != known.constEnd())
                *it = *hit;
            else
                pending[lkey].append(it.key());
        }
    }

    if (pending.isEmpty() || d->m_ignoreDatabase || !HaveValidDatabase())
        return true;

    QString host = GetHostName();
    QStringList placeholders;
    for (int i = 0; i < pending.size(); ++i)
        placeholders << QString(":KEY%1").arg(i);

    MSqlQuery query(MSqlQuery::InitCon());
    // Host rows sort before the global row (NULL sorts last descending).
    query.prepare(QString("SELECT value, data, hostname FROM settings "
                          "WHERE (hostname = :HOSTNAME OR hostname IS NULL) "
                          "AND value IN (%1) ORDER BY hostname DESC")
                      .arg(placeholders.join(", ")));
    query.bindValue(":HOSTNAME", host);
    int i = 0;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it, ++i)
        query.bindValue(placeholders[i], it.key());

    if (!query.exec())
    {
        if (!d->m_suppressDBMessages)
            DBError("GetSettings", query);
        return false;
    }

    // As in GetSetting, a host row wins over the global row.
    QSet<QString> hostFound;
    QSet<QString> found;
    while (query.next())
    {
        QString lkey = query.value(0).toString().toLower();
        auto entry = pending.constFind(lkey);
        if (entry == pending.constEnd())
            continue;
        bool hostRow = !query.value(2).isNull();
        if (!hostRow && hostFound.contains(lkey))
            continue;
        if (hostRow)
            hostFound.insert(lkey);
        found.insert(lkey);
        QString value = query.value(1).toString();
        for (const QString &key : *entry)
            settings[key] = value;
    }

    if (d->m_useSettingsCache)
    {
        for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        {
            QString value = settings.value(it->first()).toString();
            if (value != kSentinelValue)
                d->cacheValue(it.key(), value);
        }
    }
    return true;
}

bool ZorvDB::SaveSetting(const QString &key, int newValue)
{
    return SaveSettingOnHost(key, QString::number(newValue), GetHostName());
}

bool ZorvDB::SaveSetting(const QString &key, const QString &newValue)
{
    return SaveSettingOnHost(key, newValue, GetHostName());
}

bool ZorvDB::SaveSettingOnHost(const QString &key, const QString &newValue,
                               const QString &host)
{
    return SaveSettingOnHost(key, newValue, host, true);
}

bool ZorvDB::SaveSettingOnHost(const QString &key, const QString &newValue,
                               const QString &host, bool queueWhenNoDB)
{
    QString loc = QString("SaveSettingOnHost('%1') ").arg(key);
    if (key.isEmpty())
    {
        LOG(VB_GENERAL, LOG_ERR, loc + "- Illegal null key");
        return false;
    }

    QString value = newValue.isNull() ? QString("") : newValue;
    bool clear = (value == kClearSettingValue);

    auto overrideLocal = [&](void)
    {
        if (host.toLower() != GetHostName())
            return;
        if (clear)
            ClearOverrideSettingForSession(key);
        else
            OverrideSettingForSession(key, value);
    };

    if (d->m_ignoreDatabase)
    {
        overrideLocal();
        return true;
    }

    if (!HaveValidDatabase())
    {
        overrideLocal();
        if (!d->m_suppressDBMessages)
            LOG(VB_GENERAL, LOG_ERR, loc + "- No database yet");
        if (queueWhenNoDB)
        {
            QMutexLocker locker(&d->m_delayedSettingsLock);
            d->m_delayedSettings.append(SingleSetting { key, value, host });
        }
        return false;
    }

    // The table is MyISAM, where a transaction would not help: the row is
    // changed in place and only added when there is none, so a failed
    // write never loses the value stored before.
    bool success = false;
    bool reached = false;
    {
        MSqlQuery query(MSqlQuery::InitCon());
        if (query.isConnected())
        {
            const QString hostMatch = host.isEmpty()
                ? QString("hostname IS NULL") : QString("hostname = :HOSTNAME");
            auto bindHost = [&](void)
            {
                if (!host.isEmpty())
                    query.bindValue(":HOSTNAME", host);
            };

            if (clear)
            {
                query.prepare("DELETE FROM settings WHERE value = :KEY AND " +
                              hostMatch + ";");
                query.bindValue(":KEY", key);
                bindHost();
                reached = success = query.exec();
                if (!success && !d->m_suppressDBMessages)
                    DBError("Clear setting", query);
            }
            else
            {
                query.prepare("UPDATE settings SET data = :DATA "
                              "WHERE value = :KEY AND " + hostMatch + ";");
                query.bindValue(":DATA", value);
                query.bindValue(":KEY", key);
                bindHost();
                reached = success = query.exec();

                // The server counts changed rows only: an unchanged value
                // looks like a missing row, so ask before adding one.
                bool haveRow = success && query.numRowsAffected() > 0;
                if (success && !haveRow)
                {
                    query.prepare("SELECT COUNT(*) FROM settings "
                                  "WHERE value = :KEY AND " + hostMatch + ";");
                    query.bindValue(":KEY", key);
                    bindHost();
                    success = query.exec() && query.next();
                    haveRow = success && query.value(0).toInt() > 0;
                }

                if (success && !haveRow)
                {
                    if (host.isEmpty())
                    {
                        query.prepare("INSERT INTO settings (value,data ) "
                                      "VALUES ( :VALUE, :DATA );");
                    }
                    else
                    {
                        query.prepare("INSERT INTO settings "
                                      "(value,data,hostname) VALUES "
                                      "( :VALUE, :DATA, :HOSTNAME );");
                        query.bindValue(":HOSTNAME", host);
                    }
                    query.bindValue(":VALUE", key);
                    query.bindValue(":DATA", value);
                    success = query.exec();
                }

                if (!success && !d->m_suppressDBMessages)
                    DBError(loc + "- query failure: ", query);
            }
        }
    }

    if (!reached)
        LOG(VB_GENERAL, LOG_ERR, loc + "- database not open");

    ClearSettingsCache(host + ' ' + key);
    return success;
}

bool ZorvDB::ClearSetting(const QString &key)
{
    return ClearSettingOnHost(key, GetHostName());
}

bool ZorvDB::ClearSettingOnHost(const QString &key, const QString &host)
{
    return SaveSettingOnHost(key, kClearSettingValue, host);
}

void ZorvDB::OverrideSettingForSession(const QString &key,
                                       const QString &value)
{
    QString lkey = key.toLower();
    if (lkey == "dbschemaver")
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("ERROR: Refusing to allow override for '%1'.").arg(key));
        return;
    }

    QString val = value;
    lkey.squeeze();
    val.squeeze();

    QWriteLocker locker(&d->m_settingsCacheLock);
    QString hostKey = d->m_localhostname + ' ' + lkey;
    hostKey.squeeze();
    d->m_overriddenSettings[lkey] = val;
    d->m_settingsCache[lkey] = val;
    d->m_settingsCache[hostKey] = val;
}

void ZorvDB::ClearOverrideSettingForSession(const QString &key)
{
    QString lkey = key.toLower();
    QWriteLocker locker(&d->m_settingsCacheLock);
    d->m_overriddenSettings.remove(lkey);
    d->m_settingsCache.remove(lkey);
    d->m_settingsCache.remove(d->m_localhostname + ' ' + lkey);
}

void ZorvDB::ClearSettingsCache(const QString &key)
{
    QWriteLocker locker(&d->m_settingsCacheLock);

    if (key.isEmpty())
    {
        LOG(VB_DATABASE, LOG_INFO, "Clearing Settings Cache.");
        d->m_settingsCache.clear();
        d->m_settingsCache.reserve(61);
        d->putOverrides();
        return;
    }

    auto clearOne = [this](const QString &k)
    {
        if (!d->m_settingsCache.contains(k))
            return;
        if (d->m_overriddenSettings.contains(k))
        {
            LOG(VB_DATABASE, LOG_INFO,
                QString("Clearing Cache of overridden '%1' ignored.").arg(k));
            return;
        }
        d->m_settingsCache.remove(k);
        LOG(VB_DATABASE, LOG_INFO,
            QString("Clearing Settings Cache for '%1'.").arg(k));
    };

    QString lkey = key.toLower();
    clearOne(lkey);
    QString rest = lkey.section(' ', 1);
    if (!rest.isEmpty())
        clearOne(rest);
}

void ZorvDB::ActivateSettingsCache(bool activate)
{
    LOG(VB_DATABASE, LOG_INFO, activate ? "Enabling Settings Cache."
                                        : "Disabling Settings Cache.");
    d->m_useSettingsCache = activate;
    ClearSettingsCache();
}

bool ZorvDB::WriteDelayedSettings(void)
{
    if (!HaveValidDatabase())
        return false;

    if (!ProgramState::OnUIThread())
        return false;

    // Only the records present now: a save that fails while they are
    // written (the database went away again) must not be taken twice.
    QList<SingleSetting> batch;
    {
        QMutexLocker locker(&d->m_delayedSettingsLock);
        batch.swap(d->m_delayedSettings);
    }

    QList<SingleSetting> failed;
    for (const SingleSetting &s : qAsConst(batch))
    {
        if (!SaveSettingOnHost(s.key, s.value, s.host, false))
            failed.append(s);
    }

    if (!failed.isEmpty())
    {
        // Back in front of whatever arrived meanwhile, in their order.
        QMutexLocker locker(&d->m_delayedSettingsLock);
        d->m_delayedSettings = failed + d->m_delayedSettings;
    }
    return true;
}

void ZorvDB::GetResolutionSetting(const QString &type, int &width,
                                  int &height, double &forced_aspect,
                                  double &refresh_rate, int index)
{
    QString sRes    = QString("%1Resolution").arg(type);
    QString sRR     = QString("%1RefreshRate").arg(type);
    QString sAspect = QString("%1ForceAspect").arg(type);
    QString sWidth  = QString("%1Width").arg(type);
    QString sHeight = QString("%1Height").arg(type);
    if (index >= 0)
    {
        sRes    += QString::number(index);
        sRR     += QString::number(index);
        sAspect += QString::number(index);
        sWidth  += QString::number(index);
        sHeight += QString::number(index);
    }

    QString res = GetSetting(sRes);
    if (!res.isEmpty())
    {
        QStringList parts = res.split('x');
        if (parts.size() != 2)
            return;
        bool okW = false;
        bool okH = false;
        int w = parts[0].toInt(&okW);
        int h = parts[1].toInt(&okH);
        if (!okW || !okH)
            return;
        width = w;
        height = h;
        refresh_rate = GetFloatSetting(sRR);
        forced_aspect = GetFloatSetting(sAspect);
        return;
    }

    int w = GetNumSetting(sWidth, width);
    if (w)
        width = w;
    int h = GetNumSetting(sHeight, height);
    if (h)
        height = h;
    refresh_rate = 0.0;
    forced_aspect = 0.0;
}

void ZorvDB::GetResolutionSetting(const QString &type, int &width,
                                  int &height, int index)
{
    double scratchAspect = 0.0;
    double scratchRate = 0.0;
    GetResolutionSetting(type, width, height, scratchAspect, scratchRate,
                         index);
}
