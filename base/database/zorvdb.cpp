#include "database/zorvdb.h"

#include <QAtomicPointer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QSet>
#include <QStringList>
#include <QSqlError>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>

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

namespace
{
// The server compares keys and host names without regard to case, so two
// saves name the same row when these agree.
QString RowId(const SingleSetting &s)
{
    return s.host.toLower() + ' ' + s.key.toLower();
}

// Client-side errors (the 2000 range) mean the connection itself failed,
// not the statement: nothing more will get through it.
bool ConnectionError(const QSqlError &err)
{
    bool ok = false;
    int code = err.nativeErrorCode().toInt(&ok);
    return ok && code >= 2000 && code < 3000;
}

// A connection that was open when the server went away reports the loss
// once (without a retry, since the statement may have run) and reconnects
// on the next statement; two cheap statements tell whether it works.
bool ConnectionWorks(MSqlQuery &query)
{
    return query.isConnected() &&
           (query.exec("SELECT 1") || query.exec("SELECT 1"));
}

qint64 MonotonicMs(void)
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(
        steady_clock::now().time_since_epoch()).count();
}

constexpr qint64 kReturnCheckIntervalMs = 1000;

// Writes rows of the settings table over one shared connection of the
// calling thread. Each statement is prepared on first use and then only
// bound and run again, so a long queue costs one round trip a statement.
// The table is MyISAM, where a transaction would not help: a row is changed
// in place and only added when there is none, so a failed write never
// loses the value stored before.
class SettingsWriter
{
  public:
    enum Result
    {
        kWritten,
        kRefused,     // reached the table, but a statement failed
        kNotReached,  // no connection, or the first statement failed
    };

    explicit SettingsWriter(bool reportErrors)
        : m_reportErrors(reportErrors),
          m_anchor(std::make_unique<MSqlQuery>(MSqlQuery::InitCon()))
    {
    }

    bool Connected(void) const { return m_anchor->isConnected(); }
    bool CheckConnection(void) { return ConnectionWorks(*m_anchor); }
    // Whether the last failure was the connection's, not the statement's.
    bool Lost(void) const { return m_lost; }

    Result Write(const SingleSetting &s, bool clear, const QString &loc)
    {
        m_lost = false;
        if (!Connected())
            return kNotReached;

        const int form = s.host.isEmpty() ? 1 : 0;
        auto bind = [&](MSqlQuery &query, const char *keyName = ":KEY")
        {
            query.bindValue(keyName, s.key);
            if (form == 0)
                query.bindValue(":HOSTNAME", s.host);
        };

        if (clear)
        {
            MSqlQuery &del = Statement(kDelete, form);
            bind(del);
            if (del.exec())
                return kWritten;
            Fail(del, "Clear setting");
            return kNotReached;
        }

        MSqlQuery &update = Statement(kUpdate, form);
        bind(update);
        update.bindValue(":DATA", s.value);
        if (!update.exec())
        {
            Fail(update, loc + "- query failure: ");
            return kNotReached;
        }

        // The server counts changed rows only: an unchanged value looks
        // like a missing row, so ask before adding one.
        if (update.numRowsAffected() > 0)
            return kWritten;
        MSqlQuery &count = Statement(kCount, form);
        bind(count);
        if (!count.exec() || !count.next())
        {
            Fail(count, loc + "- query failure: ");
            return kRefused;
        }
        if (count.value(0).toInt() > 0)
            return kWritten;

        MSqlQuery &insert = Statement(kInsert, form);
        bind(insert, ":VALUE");
        insert.bindValue(":DATA", s.value);
        if (insert.exec())
            return kWritten;
        Fail(insert, loc + "- query failure: ");
        return kRefused;
    }

  private:
    enum Kind { kDelete, kUpdate, kCount, kInsert, kKinds };

    // form 0 names a host, form 1 the global row.
    MSqlQuery &Statement(Kind kind, int form)
    {
        static const char *const kText[kKinds][2] = {
            { "DELETE FROM settings WHERE value = :KEY AND "
              "hostname = :HOSTNAME ;",
              "DELETE FROM settings WHERE value = :KEY AND "
              "hostname is NULL;" },
            { "UPDATE settings SET data = :DATA WHERE value = :KEY AND "
              "hostname = :HOSTNAME ;",
              "UPDATE settings SET data = :DATA WHERE value = :KEY AND "
              "hostname IS NULL;" },
            { "SELECT COUNT(*) FROM settings WHERE value = :KEY AND "
              "hostname = :HOSTNAME ;",
              "SELECT COUNT(*) FROM settings WHERE value = :KEY AND "
              "hostname IS NULL;" },
            { "INSERT INTO settings (value,data,hostname) VALUES "
              "( :VALUE, :DATA, :HOSTNAME );",
              "INSERT INTO settings (value,data ) VALUES ( :VALUE, :DATA );" },
        };

        Prepared &slot = m_statements[kind][form];
        if (!slot.query)
            slot.query = std::make_unique<MSqlQuery>(MSqlQuery::InitCon());
        // A statement the server refused to prepare (it went away) is
        // prepared again on its next use.
        if (!slot.ready)
            slot.ready = slot.query->prepare(kText[kind][form]);
        return *slot.query;
    }

    void Fail(MSqlQuery &query, const QString &where)
    {
        m_lost = ConnectionError(query.lastError());
        if (m_lost)
        {
            for (auto &kind : m_statements)
                for (Prepared &slot : kind)
                    slot.ready = false;
        }
        if (m_reportErrors)
            ZorvDB::DBError(where, query);
    }

    struct Prepared
    {
        std::unique_ptr<MSqlQuery> query;
        bool ready {false};
    };

    bool m_reportErrors {false};
    bool m_lost {false};
    // Holds the connection for the writer's lifetime; the statements share it.
    std::unique_ptr<MSqlQuery> m_anchor;
    std::array<std::array<Prepared, 2>, kKinds> m_statements;
};
}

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

    // Held by a queue flush throughout, and by a direct save while records
    // wait in the queue, so that an older queued value never lands on top
    // of a newer one. Recursive: opening the connection of a save on the
    // UI thread may flush the queue first.
    QRecursiveMutex      m_writeOrderLock;
    // A flush runs further up the UI thread's stack.
    std::atomic<bool>    m_flushing {false};

    std::atomic<bool> m_haveDBConnection {false};
    std::atomic<bool> m_haveSchema {false};

    // The database was usable once, then an open failed: the server went
    // away, and saves and reads look for its return.
    std::atomic<bool>   m_everValid {false};
    std::atomic<bool>   m_lostDatabase {false};
    std::atomic<qint64> m_nextReturnCheckMs {0};
    // The settings database is going: no more flushes on the side.
    std::atomic<bool>   m_closing {false};

    // Records wait in the queue, or a flush has them in hand.
    bool QueuePending(void)
    {
        QMutexLocker locker(&m_delayedSettingsLock);
        return !m_delayedSettings.isEmpty() || m_flushHasRecords;
    }
    bool m_flushHasRecords {false};   // under m_delayedSettingsLock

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
    // The flush still reaches the object through the process-wide pointer.
    if (ZorvDB *current = s_zorvdb.loadAcquire())
        current->FlushAtEnd();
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
    // The program's own word replaces what failed opens taught us.
    d->m_lostDatabase = false;
    d->m_haveDBConnection = connected;
}

void ZorvDB::ConnectionMade(void)
{
    d->m_haveDBConnection = true;
}

void ZorvDB::ConnectionFailed(void)
{
    d->m_haveDBConnection = false;
    if (d->m_everValid)
        d->m_lostDatabase = true;
}

void ZorvDB::ConnectionOpened(void)
{
    if (!HaveValidDatabase())
        return;
    bool returned = d->m_lostDatabase.exchange(false);
    d->m_everValid = true;
    if (d->m_closing)
        return;

    if (ProgramState::OnUIThread())
        WriteDelayedSettings();
    else if (returned)
        PostDelayedWrites();
}

bool ZorvDB::NoticeDatabaseReturn(void)
{
    if (!d->m_lostDatabase || d->m_ignoreDatabase || d->m_closing)
        return false;

    // One thread tries, at most once a second; the others go on queueing.
    qint64 now = MonotonicMs();
    qint64 due = d->m_nextReturnCheckMs.load();
    if (now < due ||
        !d->m_nextReturnCheckMs.compare_exchange_strong(
            due, now + kReturnCheckIntervalMs))
    {
        return false;
    }

    ProbeConnection();
    return HaveValidDatabase();
}

void ZorvDB::ProbeConnection(void)
{
    // Opening the connection sets the flags and writes or posts the queue.
    MSqlQuery query(MSqlQuery::InitCon());
    if (HaveValidDatabase() || !query.isConnected())
        return;

    // This thread's connection stayed open through the loss, so no open
    // ran: a statement that works through it says the server is back.
    if (ConnectionWorks(query) && !HaveValidDatabase())
    {
        d->m_haveDBConnection = true;
        ConnectionOpened();
    }
}

void ZorvDB::PostDelayedWrites(void)
{
    if (!d->QueuePending())
        return;
    // Looked up again when it runs: the object may be gone by then.
    ProgramState::PostToUI([] {
        if (ZorvDB *db = s_zorvdb.loadAcquire())
            db->WriteDelayedSettings();
    });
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

    if (d->m_ignoreDatabase ||
        (!HaveValidDatabase() && !NoticeDatabaseReturn()))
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

    if (pending.isEmpty() || d->m_ignoreDatabase ||
        (!HaveValidDatabase() && !NoticeDatabaseReturn()))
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

    const SingleSetting setting { key, value, host };
    if (!HaveValidDatabase() && !NoticeDatabaseReturn())
    {
        overrideLocal();
        if (!d->m_suppressDBMessages)
            LOG(VB_GENERAL, LOG_ERR, loc + "- No database yet");
        QMutexLocker locker(&d->m_delayedSettingsLock);
        d->m_delayedSettings.append(setting);
        return false;
    }

    // Queued records are older than this save. The UI thread writes them
    // first; elsewhere this save goes first and drops those it replaces.
    bool pending = d->QueuePending();
    if (pending && ProgramState::OnUIThread())
    {
        WriteDelayedSettings();
        pending = d->QueuePending();
    }

    SettingsWriter::Result result = SettingsWriter::kNotReached;
    {
        QMutexLocker order(pending ? &d->m_writeOrderLock : nullptr);
        SettingsWriter writer(!d->m_suppressDBMessages);
        result = writer.Write(setting, clear, loc);

        if (result == SettingsWriter::kWritten && pending)
        {
            const QString id = RowId(setting);
            QMutexLocker locker(&d->m_delayedSettingsLock);
            d->m_delayedSettings.erase(
                std::remove_if(d->m_delayedSettings.begin(),
                               d->m_delayedSettings.end(),
                               [&](const SingleSetting &s)
                               { return RowId(s) == id; }),
                d->m_delayedSettings.end());
        }
        else if (result == SettingsWriter::kNotReached &&
                 (writer.Lost() || !writer.Connected()))
        {
            // The server went away under this save. The first saves of a
            // cut meet the dead connection before any open has failed;
            // they are kept for the server's return like the saves after
            // them, not lost.
            overrideLocal();
            QMutexLocker locker(&d->m_delayedSettingsLock);
            d->m_delayedSettings.append(setting);
        }
    }

    if (result == SettingsWriter::kNotReached)
        LOG(VB_GENERAL, LOG_ERR, loc + "- database not open");

    ClearSettingsCache(host + ' ' + key);
    return result == SettingsWriter::kWritten;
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

    // Opening the flush's connection may report the open back here.
    if (d->m_flushing.exchange(true))
        return false;
    FlushQueue();
    d->m_flushing = false;
    return true;
}

void ZorvDB::FlushQueue(void)
{
    QMutexLocker order(&d->m_writeOrderLock);

    // Only the records present now: saves that arrive meanwhile (the
    // database went away again) queue behind them.
    QList<SingleSetting> batch;
    {
        QMutexLocker locker(&d->m_delayedSettingsLock);
        batch.swap(d->m_delayedSettings);
        d->m_flushHasRecords = !batch.isEmpty();
    }
    if (batch.isEmpty())
        return;

    QList<SingleSetting> kept;
    SettingsWriter writer(!d->m_suppressDBMessages);
    if (writer.CheckConnection())
    {
        // A record that fails keeps its place, and so do the later saves
        // of its row, which must not land before it.
        QSet<QString> held;
        bool lost = false;
        for (const SingleSetting &s : qAsConst(batch))
        {
            const QString id = RowId(s);
            if (lost || held.contains(id))
            {
                kept.append(s);
                continue;
            }

            QString loc = QString("SaveSettingOnHost('%1') ").arg(s.key);
            SettingsWriter::Result result =
                writer.Write(s, s.value == kClearSettingValue, loc);
            if (result == SettingsWriter::kNotReached)
                LOG(VB_GENERAL, LOG_ERR, loc + "- database not open");
            ClearSettingsCache(s.host + ' ' + s.key);

            if (result != SettingsWriter::kWritten)
            {
                kept.append(s);
                held.insert(id);
                lost = writer.Lost();
            }
        }
    }
    else
    {
        kept = batch;
    }

    // Back in front of whatever arrived meanwhile, in their order.
    QMutexLocker locker(&d->m_delayedSettingsLock);
    if (!kept.isEmpty())
        d->m_delayedSettings = kept + d->m_delayedSettings;
    d->m_flushHasRecords = false;
}

void ZorvDB::FlushAtEnd(void)
{
    d->m_closing = true;
    if (!d->QueuePending())
        return;

    if (!d->m_ignoreDatabase)
    {
        if (!HaveValidDatabase())
            ProbeConnection();
        if (HaveValidDatabase())
            FlushQueue();
    }

    QList<SingleSetting> lost;
    {
        QMutexLocker locker(&d->m_delayedSettingsLock);
        lost.swap(d->m_delayedSettings);
    }
    if (lost.isEmpty())
        return;

    // Named whatever the suppression flag says: these values are gone.
    QStringList keys;
    QSet<QString> seen;
    for (const SingleSetting &s : qAsConst(lost))
    {
        if (!seen.contains(RowId(s)))
        {
            seen.insert(RowId(s));
            keys << s.key;
        }
    }
    LOG(VB_GENERAL, LOG_ERR, QString("%1 settings could not be saved: %2")
        .arg(keys.size()).arg(keys.join(", ")));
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
