#include "schemadb.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <unistd.h>

#include "dbcheck.h"
#include "dbcheck_p.h"
#include "database/mdbmanager.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"

QString SchemaDBFixture::s_schemaProblem;

namespace
{
const char kTemplatePrefix[] = "zt_tmpl_tv";
const char kTemplateLock[] = "zt_tv_schema_template";
const char kTestHost[] = "zorvtesthost";

QString quoted(const QString &name)
{
    QString q = name;
    q.replace("`", "``");
    return "`" + q + "`";
}

// The template is named after everything that makes the schema, so a
// changed statement never reuses a template made by older code.
QString templateName(void)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const char *const *s = InitialSchemaStatements(); *s; ++s)
        hash.addData(*s, static_cast<int>(qstrlen(*s)) + 1);
    for (int v = 1200; v < 1400; ++v)
    {
        const char *const *step = SchemaUpgradeStep(v);
        if (!step)
            continue;
        hash.addData(QByteArray::number(v));
        for (const char *const *s = step; *s; ++s)
            hash.addData(*s, static_cast<int>(qstrlen(*s)) + 1);
    }
    return QString("%1%2_%3")
        .arg(kTemplatePrefix, kCurrentTVSchemaVersion,
             QString::fromLatin1(hash.result().toHex().left(12)));
}

// A private connection to the server, outside the pool of the settings
// database, with the session options the schema statements rely on.
class AdminConnection
{
  public:
    explicit AdminConnection(const DatabaseParams &p)
        : m_name(QString("schemadb_admin_%1").arg(getpid()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", m_name);
        db.setHostName(p.hostName);
        db.setPort(p.port);
        db.setUserName(p.userName);
        db.setPassword(p.password);
        if (!db.open())
        {
            m_problem = "cannot connect to the test database server: " +
                        db.lastError().text();
            return;
        }
        Exec("SET @@session.sql_mode=''");
        Exec("SET @@session.time_zone='+00:00'");
    }
    ~AdminConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    AdminConnection(const AdminConnection &) = delete;
    AdminConnection &operator=(const AdminConnection &) = delete;

    bool Ok(void) const { return m_problem.isEmpty(); }
    QString Problem(void) const { return m_problem; }

    bool Exec(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (query.exec(statement))
            return true;
        if (m_problem.isEmpty())
            m_problem = statement + ": " + query.lastError().text();
        return false;
    }

    // First column of every row.
    QStringList Column(const QString &statement, int column = 0)
    {
        QStringList values;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(statement))
        {
            if (m_problem.isEmpty())
                m_problem = statement + ": " + query.lastError().text();
            return values;
        }
        while (query.next())
            values << query.value(column).toString();
        return values;
    }

  private:
    QString m_name;
    QString m_problem;
};

void pointSettingsDatabaseAt(const DatabaseParams &params)
{
    ZorvDB *zdb = GetZorvDB();
    zdb->GetDBManager()->CloseDatabases();
    zdb->SetDatabaseParams(params);
    zdb->SetHaveDBConnection(false);
    zdb->SetHaveSchema(false);
    zdb->IgnoreDatabase(false);
    if (gCoreContext)
        gCoreContext->ClearSettingsCache();
}

bool templateComplete(AdminConnection &admin, const QString &tmpl)
{
    // The version row is the last thing the upgrade writes.
    QStringList exists = admin.Column(
        QString("SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA "
                "WHERE SCHEMA_NAME = '%1'").arg(tmpl));
    if (exists.isEmpty())
        return false;
    QStringList version = admin.Column(
        QString("SELECT data FROM %1.settings WHERE value = 'DBSchemaVer' "
                "AND hostname IS NULL").arg(quoted(tmpl)));
    return version == QStringList{kCurrentTVSchemaVersion};
}

QString buildTemplate(AdminConnection &admin, const QString &tmpl,
                      const DatabaseParams &target)
{
    if (!admin.Exec(QString("DROP DATABASE IF EXISTS %1").arg(quoted(tmpl))) ||
        !admin.Exec(QString("CREATE DATABASE %1 CHARACTER SET utf8")
                        .arg(quoted(tmpl))))
        return admin.Problem();

    DatabaseParams params = target;
    params.databaseName = tmpl;
    pointSettingsDatabaseAt(params);
    bool ok = UpgradeTVDatabaseSchema(true, true);
    pointSettingsDatabaseAt(target);
    if (!ok)
    {
        admin.Exec(QString("DROP DATABASE IF EXISTS %1").arg(quoted(tmpl)));
        return "the TV schema upgrade of the template database " + tmpl +
               " failed";
    }
    return QString();
}

// Templates of other schema digests made more than a day ago are left
// over from older code.
void dropStaleTemplates(AdminConnection &admin, const QString &tmpl)
{
    QStringList stale = admin.Column(QString(
        "SELECT DISTINCT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES "
        "WHERE TABLE_SCHEMA LIKE '%1%%' AND TABLE_NAME = 'settings' "
        "AND CREATE_TIME < NOW() - INTERVAL 1 DAY").arg(kTemplatePrefix));
    for (const QString &db : stale)
    {
        if (db != tmpl)
            admin.Exec(QString("DROP DATABASE IF EXISTS %1").arg(quoted(db)));
    }
}

QString copyTemplate(AdminConnection &admin, const QString &tmpl,
                     const QString &target)
{
    QStringList tables = admin.Column(
        QString("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES "
                "WHERE TABLE_SCHEMA = '%1' AND TABLE_TYPE = 'BASE TABLE'")
            .arg(tmpl));
    if (tables.isEmpty())
        return "the template database " + tmpl + " has no tables";
    if (!admin.Exec("USE " + quoted(target)))
        return admin.Problem();
    for (const QString &table : tables)
    {
        // SHOW CREATE keeps what CREATE ... LIKE would lose (the next
        // auto-increment value).
        QStringList create = admin.Column(
            QString("SHOW CREATE TABLE %1.%2").arg(quoted(tmpl), quoted(table)),
            1);
        if (create.size() != 1 || !admin.Exec(create.first()) ||
            !admin.Exec(QString("INSERT INTO %1.%2 SELECT * FROM %3.%2")
                            .arg(quoted(target), quoted(table), quoted(tmpl))))
            return admin.Problem().isEmpty() ? "cannot copy table " + table
                                             : admin.Problem();
    }
    return QString();
}
} // namespace

QString SetupSuiteSchemaDatabase(void)
{
    DatabaseParams target = GetZorvDB()->GetDatabaseParams();
    if (target.hostName.isEmpty() || target.databaseName.isEmpty())
        return "no suite database: call DBFixture::SetUpTestSuite first";

    if (!gCoreContext)
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
    if (gCoreContext->GetHostName().isEmpty())
        gCoreContext->SetLocalHostname(kTestHost);

    AdminConnection admin(target);
    if (!admin.Ok())
        return admin.Problem();

    const QString tmpl = templateName();
    QStringList got = admin.Column(
        QString("SELECT GET_LOCK('%1', 600)").arg(kTemplateLock));
    if (got != QStringList{"1"})
        return "cannot take the template lock: " + admin.Problem();

    QString problem;
    if (!templateComplete(admin, tmpl))
    {
        dropStaleTemplates(admin, tmpl);
        problem = buildTemplate(admin, tmpl, target);
    }
    if (problem.isEmpty())
        problem = copyTemplate(admin, tmpl, target.databaseName);
    admin.Column(QString("SELECT RELEASE_LOCK('%1')").arg(kTemplateLock));

    // Connections opened from here on find the schema.
    pointSettingsDatabaseAt(target);
    return problem;
}

void SchemaDBFixture::SetUpTestSuite(void)
{
    DBFixture::SetUpTestSuite();
    s_schemaProblem.clear();
    if (Available())
        s_schemaProblem = SetupSuiteSchemaDatabase();
}

void SchemaDBFixture::SetUp(void)
{
    DBFixture::SetUp();
    // A server that is there but cannot take the schema is a real fault,
    // not a missing server.
    if (Available() && !s_schemaProblem.isEmpty())
        FAIL() << s_schemaProblem.toStdString();
}
