#include "database/msqlquery.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "database/mdbmanager.h"
#include "database/msqldatabase.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"

const char kMSqlHiddenValue[] = "********";

namespace
{
// The client library's "server has gone away". A connection that the
// server dropped while idle (a KILL, a restart) is first reported by this
// client as "lost connection during query" (2013) and only then as 2006;
// a 2013 is not retried here, since the statement may already have run.
bool serverGone(const QSqlError &err)
{
    return err.nativeErrorCode() == "2006";
}

bool namesSecret(const QString &text)
{
    return text.contains("pass", Qt::CaseInsensitive) ||
           text.contains("pwd", Qt::CaseInsensitive) ||
           text.contains("secret", Qt::CaseInsensitive);
}
}

bool MSqlHidesValue(const MSqlBindings &values, const QString &name)
{
    if (namesSecret(name))
        return true;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
    {
        if (it.key() != name && namesSecret(it.value().toString()))
            return true;
    }
    return false;
}

MSqlQuery::MSqlQuery(const _MSqlQueryInfo &qi)
    : m_query(std::make_unique<QSqlQuery>(QString(), qi.qsqldb)),
      m_db(qi.db),
      m_returnConnection(qi.returnConnection)
{
    m_isConnected = m_db && m_db->isOpen();
}

MSqlQuery::~MSqlQuery(void)
{
    if (m_returnConnection && m_db)
    {
        MDBManager *dbmanager = GetZorvDB()->GetDBManager();
        if (dbmanager)
            dbmanager->pushConnection(m_db);
    }
}

_MSqlQueryInfo MSqlQuery::InitCon(ConnectionReuse reuse)
{
    MSqlDatabase *db = GetZorvDB()->GetDBManager()->popConnection(
        reuse == kSharedConnection);

    _MSqlQueryInfo qi;
    if (db->db().hostName().isEmpty())
    {
        // No database configured: the query gets no connection.
        GetZorvDB()->GetDBManager()->pushConnection(db);
        qi.returnConnection = false;
        return qi;
    }

    qi.db = db;
    qi.qsqldb = db->db();
    db->TouchAndReopen();
    return qi;
}

static _MSqlQueryInfo staticInfo(MSqlDatabase *db)
{
    _MSqlQueryInfo qi;
    qi.returnConnection = false;
    if (db)
    {
        qi.db = db;
        qi.qsqldb = db->db();
        db->TouchAndReopen();
    }
    return qi;
}

_MSqlQueryInfo MSqlQuery::SchedCon(void)
{
    return staticInfo(GetZorvDB()->GetDBManager()->getSchedCon());
}

_MSqlQueryInfo MSqlQuery::DDCon(void)
{
    return staticInfo(GetZorvDB()->GetDBManager()->getDDCon());
}

bool MSqlQuery::testDBConnection(void)
{
    MDBManager *mgr = GetZorvDB()->GetDBManager();
    MSqlDatabase *db = mgr->popConnection(true);
    bool isOpen = db->isOpen();
    mgr->pushConnection(db);
    return isOpen;
}

bool MSqlQuery::prepare(const QString &query)
{
    if (!m_db)
        return false;

    m_lastPreparedQuery = query;

    if (!m_db->isOpen() && !Reconnect())
    {
        LOG(VB_GENERAL, LOG_INFO, "MySQL server disconnected");
        return false;
    }

    bool ok = m_query->prepare(query);
    if (!ok && serverGone(m_query->lastError()) && Reconnect())
        ok = true;

    if (!ok && !GetZorvDB()->SuppressDBMessages())
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Error preparing query: %1").arg(query));
        LOG(VB_GENERAL, LOG_ERR,
            ZorvDB::DBErrorMessage(m_query->lastError()));
    }
    return ok;
}

void MSqlQuery::bindValue(const QString &placeholder, const QVariant &val)
{
    m_query->bindValue(placeholder, val, QSql::In);
}

void MSqlQuery::bindValues(const MSqlBindings &bindings)
{
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        bindValue(it.key(), it.value());
}

bool MSqlQuery::execPrepared(void)
{
    bool result = m_query->exec();
    if (!result && serverGone(m_query->lastError()) && Reconnect())
        result = m_query->exec();
    return result;
}

bool MSqlQuery::exec(void)
{
    if (!m_db)
        return false;

    if (m_lastPreparedQuery.isEmpty())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "MSqlQuery::exec(void) called without a prepared query.");
        return false;
    }

    if (!m_db->isOpen() && !Reconnect())
    {
        LOG(VB_GENERAL, LOG_INFO, "MySQL server disconnected");
        return false;
    }

    bool result = execPrepared();

    if (!result)
    {
        QString err = ZorvDB::GetError("MSqlQuery", *this);

        MSqlBindings tmp = m_query->boundValues();
        bool hasNullStrings = false;
        for (auto it = tmp.begin(); it != tmp.end(); ++it)
        {
            if (it->type() != QVariant::String)
                continue;
            if (it->isNull() || it->toString().isNull())
            {
                hasNullStrings = true;
                *it = QVariant(QString(""));
            }
        }
        if (hasNullStrings)
        {
            bindValues(tmp);
            result = m_query->exec();
            if (result)
            {
                LOG(VB_GENERAL, LOG_ERR,
                    "Original query failed, but resend with empty strings "
                    "in place of NULL strings worked. \n" + err);
            }
        }
    }

    logExec(result, m_query->lastQuery(), true);
    return result;
}

bool MSqlQuery::exec(const QString &query)
{
    if (!m_db)
        return false;

    if (!m_db->isOpen() && !Reconnect())
    {
        LOG(VB_GENERAL, LOG_INFO, "MySQL server disconnected");
        return false;
    }

    bool result = m_query->exec(query);
    if (!result && serverGone(m_query->lastError()) && Reconnect())
        result = m_query->exec(query);

    logExec(result, query, false);
    return result;
}

void MSqlQuery::logExec(bool result, const QString &text,
                        bool substitute) const
{
    Q_UNUSED(result);
    if (!VERBOSE_LEVEL_CHECK(VB_DATABASE, LOG_DEBUG))
        return;

    QString str = text;
    if (substitute)
    {
        if (str.startsWith("INSERT INTO logging "))
            return;
        MSqlBindings bound = m_query->boundValues();
        for (auto it = bound.cbegin(); it != bound.cend(); ++it)
        {
            QString val = MSqlHidesValue(bound, it.key())
                ? QString(kMSqlHiddenValue) : it.value().toString();
            str.replace(it.key(), '\'' + val + '\'');
        }
    }

    QString rows;
    if (str.trimmed().startsWith("SELECT", Qt::CaseInsensitive))
        rows = QString(" <<<< Returns %1 row(s)").arg(m_query->size());

    LOG(VB_DATABASE, LOG_DEBUG, QString("MSqlQuery::exec(%1) %2%3")
        .arg(m_db->GetConnectionName(), str, rows));
}

bool MSqlQuery::seekDebug(const char *type, bool result, int where,
                          bool relative) const
{
    if (!result || !VERBOSE_LEVEL_CHECK(VB_DATABASE, LOG_DEBUG))
        return result;

    QSqlRecord rec = m_query->record();
    MSqlBindings columns;
    for (int i = 0; i < rec.count(); ++i)
        columns.insert(rec.fieldName(i), m_query->value(i));
    // A row read with a password key bound hides all it holds.
    bool secretStatement = false;
    MSqlBindings bound = m_query->boundValues();
    for (auto it = bound.cbegin(); it != bound.cend() && !secretStatement; ++it)
        secretStatement = namesSecret(it.value().toString());
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
    {
        QString name = rec.fieldName(i);
        bool hide = secretStatement || MSqlHidesValue(columns, name);
        fields << name + " = " +
                  (hide ? QString(kMSqlHiddenValue)
                        : m_query->value(i).toString());
    }
    QString row = fields.join(", ");
    QString name = m_db ? m_db->GetConnectionName() : QString();

    if (QString(type) == "seek")
    {
        LOG(VB_DATABASE, LOG_DEBUG,
            QString("MSqlQuery::seek(%1,%2,%3) Result: \"%4\"")
                .arg(name).arg(where).arg(relative ? 1 : 0).arg(row));
    }
    else
    {
        LOG(VB_DATABASE, LOG_DEBUG,
            QString("MSqlQuery::%1(%2) Result: \"%3\"")
                .arg(type, name, row));
    }
    return result;
}

bool MSqlQuery::next(void)
{
    return seekDebug("next", m_query->next(), 0, false);
}

bool MSqlQuery::previous(void)
{
    return seekDebug("previous", m_query->previous(), 0, false);
}

bool MSqlQuery::first(void)
{
    return seekDebug("first", m_query->first(), 0, false);
}

bool MSqlQuery::last(void)
{
    return seekDebug("last", m_query->last(), 0, false);
}

bool MSqlQuery::seek(int where, bool relative)
{
    return seekDebug("seek", m_query->seek(where, relative), where,
                     relative);
}

bool MSqlQuery::Reconnect(void)
{
    if (!m_db || !m_db->Reconnect())
        return false;

    if (m_lastPreparedQuery.isEmpty())
        return true;

    MSqlBindings tmp = m_query->boundValues();
    if (!m_query->prepare(m_lastPreparedQuery))
        return false;
    bindValues(tmp);
    return true;
}

QVariant MSqlQuery::lastInsertId(void) const { return m_query->lastInsertId(); }
QString MSqlQuery::executedQuery(void) const { return m_query->executedQuery(); }
QMap<QString, QVariant> MSqlQuery::boundValues(void) const
{
    return m_query->boundValues();
}
QSqlError MSqlQuery::lastError(void) const { return m_query->lastError(); }
int MSqlQuery::at(void) const { return m_query->at(); }
const QSqlDriver *MSqlQuery::driver(void) const { return m_query->driver(); }
bool MSqlQuery::isActive(void) const { return m_query->isActive(); }
bool MSqlQuery::isNull(int field) const { return m_query->isNull(field); }
bool MSqlQuery::isNull(const QString &name) const
{
    return m_query->isNull(name);
}
int MSqlQuery::numRowsAffected(void) const
{
    return m_query->numRowsAffected();
}
QSqlRecord MSqlQuery::record(void) const { return m_query->record(); }
void MSqlQuery::setForwardOnly(bool forward) { m_query->setForwardOnly(forward); }
int MSqlQuery::size(void) const { return m_query->size(); }
QVariant MSqlQuery::value(int index) const { return m_query->value(index); }
QVariant MSqlQuery::value(const QString &name) const
{
    return m_query->value(name);
}

void MSqlAddMoreBindings(MSqlBindings &output, MSqlBindings &addfrom)
{
    for (auto it = addfrom.cbegin(); it != addfrom.cend(); ++it)
        output.insert(it.key(), it.value());
}

void MSqlEscapeAsAQuery(QString &query, MSqlBindings &bindings)
{
    MSqlQuery result(MSqlQuery::InitCon());

    static const QRegularExpression rx("'[^']*'|:([a-zA-Z0-9_]+)");

    struct Holder { QString name; int pos; };
    QList<Holder> holders;
    auto matches = rx.globalMatch(query);
    while (matches.hasNext())
    {
        QRegularExpressionMatch m = matches.next();
        if (!m.captured(1).isEmpty())
            holders.append({ m.captured(0), static_cast<int>(m.capturedStart(0)) });
    }

    const QSqlDriver *driver = result.driver();

    for (int i = holders.size() - 1; i >= 0; --i)
    {
        const Holder &h = holders[i];
        QVariant val = bindings.value(h.name);
        if (!bindings.contains(h.name))
            bindings.insert(h.name, val);

        QSqlField f("", val.type());
        if (val.isNull())
            f.clear();
        else
            f.setValue(val);

        QString repl = driver ? driver->formatValue(f) : val.toString();
        query.replace(h.pos, h.name.length(), repl);
    }
}
