#include "dbfixture.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "threads/mthreadpool.h"

DatabaseParams DBFixture::s_params;
DatabaseParams DBFixture::s_savedParams;
QString        DBFixture::s_problem;

void DBFixture::SetUpTestSuite(void)
{
    s_problem.clear();

    QString host = qEnvironmentVariable("ZORV_TEST_DB_HOST");
    QString port = qEnvironmentVariable("ZORV_TEST_DB_PORT");
    QString user = qEnvironmentVariable("ZORV_TEST_DB_USER");
    QString pass = qEnvironmentVariable("ZORV_TEST_DB_PASS");
    if (host.isEmpty() || port.isEmpty() || user.isEmpty())
    {
        s_problem = "No test database server: run scripts/testdb.sh start "
                    "and export the ZORV_TEST_DB_* settings it prints "
                    "(source build/testdb/env.sh).";
        return;
    }

    // Only letters, digits and underscores: the name goes into statements.
    QString suite = "suite";
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (info)
        suite = QString(info->name()).toLower();
    suite.replace(QRegularExpression("[^a-z0-9_]"), "_");
    QString pid = QString::number(getpid());
    suite = suite.left(64 - 4 - pid.size());

    s_params = DatabaseParams();
    s_params.hostName = host;
    s_params.port = port.toInt();
    s_params.userName = user;
    s_params.password = pass;
    s_params.databaseName = QString("zt_%1_%2").arg(suite, pid);

    s_problem = AdminExec(s_params, QString("DROP DATABASE IF EXISTS `%1`")
                                        .arg(s_params.databaseName));
    if (s_problem.isEmpty())
    {
        s_problem = AdminExec(s_params,
            QString("CREATE DATABASE `%1` CHARACTER SET utf8")
                .arg(s_params.databaseName));
    }
    if (!s_problem.isEmpty())
        return;

    ZorvDB *zdb = GetZorvDB();
    s_savedParams = zdb->GetDatabaseParams();
    zdb->GetDBManager()->CloseDatabases();
    zdb->SetHaveDBConnection(false);
    zdb->SetHaveSchema(false);
    zdb->SetDatabaseParams(s_params);
}

void DBFixture::TearDownTestSuite(void)
{
    if (!s_problem.isEmpty())
        return;

    // Asynchronous messages a test sent may still be reading settings on
    // pool threads: their connections must not vanish under them.
    MThreadPool::globalInstance()->waitForDone();

    ZorvDB *zdb = GetZorvDB();
    zdb->GetDBManager()->CloseDatabases();
    zdb->SetDatabaseParams(s_savedParams);
    zdb->SetHaveDBConnection(false);
    zdb->SetHaveSchema(false);

    QString problem = AdminExec(s_params, QString("DROP DATABASE IF EXISTS `%1`")
                                              .arg(s_params.databaseName));
    if (!problem.isEmpty())
        ADD_FAILURE() << problem.toStdString();
}

void DBFixture::SetUp(void)
{
    if (s_problem.isEmpty())
        return;
    if (qEnvironmentVariable("CI") == "true")
        FAIL() << s_problem.toStdString();
    GTEST_SKIP() << s_problem.toStdString();
}

const char SettingsDBFixture::kTestHost[] = "zorvtesthost";

bool SettingsDBFixture::Exec(const QString &statement)
{
    MSqlQuery query(MSqlQuery::InitCon());
    bool ok = query.exec(statement);
    if (!ok)
        ADD_FAILURE() << statement.toStdString() << ": "
                      << query.lastError().text().toStdString();
    return ok;
}

void SettingsDBFixture::SetUpTestSuite(void)
{
    DBFixture::SetUpTestSuite();
    if (!Available())
        return;

    if (!gCoreContext)
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
    if (gCoreContext->GetHostName().isEmpty())
        gCoreContext->SetLocalHostname(kTestHost);

    Exec("CREATE TABLE settings ("
         " value VARCHAR(128) NOT NULL DEFAULT '',"
         " data VARCHAR(16000) NOT NULL DEFAULT '',"
         " hostname VARCHAR(64) DEFAULT NULL,"
         " KEY value (value, hostname)"
         ") ENGINE=MyISAM DEFAULT CHARSET=utf8mb3");
    Exec("CREATE TABLE schemalock (schemalock INT NOT NULL)");

    // The schema is only looked for as a connection opens.
    ZorvDB *zdb = GetZorvDB();
    zdb->GetDBManager()->CloseDatabases();
    zdb->SetHaveSchema(false);
    MSqlQuery query(MSqlQuery::InitCon());
    if (!zdb->HaveValidDatabase())
        ADD_FAILURE() << "the settings database did not find its schema";
}

void SettingsDBFixture::SetUp(void)
{
    DBFixture::SetUp();
    if (!Available())
        return;
    ZorvDB *zdb = GetZorvDB();
    zdb->IgnoreDatabase(false);
    zdb->SetSuppressDBMessages(true);
    zdb->SetHaveDBConnection(true);
    zdb->SetHaveSchema(true);
    Exec("DELETE FROM settings");
    zdb->ActivateSettingsCache(false);
}

void SettingsDBFixture::TearDown(void)
{
    if (!Available())
        return;
    ZorvDB *zdb = GetZorvDB();
    zdb->IgnoreDatabase(false);
    zdb->SetSuppressDBMessages(true);
    zdb->SetHaveDBConnection(true);
    zdb->SetHaveSchema(true);
    zdb->ActivateSettingsCache(false);
}

QStringList SettingsDBFixture::Rows(const QString &key)
{
    QStringList rows;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT hostname, data FROM settings WHERE value = :KEY");
    query.bindValue(":KEY", key);
    if (!query.exec())
    {
        ADD_FAILURE() << query.lastError().text().toStdString();
        return rows;
    }
    while (query.next())
    {
        QString host = query.value(0).isNull() ? QString("NULL")
                                               : query.value(0).toString();
        rows << host + "=" + query.value(1).toString();
    }
    rows.sort();
    return rows;
}
