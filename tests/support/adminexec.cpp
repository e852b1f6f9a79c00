#include "adminexec.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

QString AdminExec(const DatabaseParams &p, const QString &statement,
                  const QString &database)
{
    const QString name = QString("zorv_admin_%1").arg(getpid());
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", name);
        db.setHostName(p.hostName);
        db.setPort(p.port);
        db.setUserName(p.userName);
        db.setPassword(p.password);
        if (!database.isEmpty())
            db.setDatabaseName(database);
        if (!db.open())
        {
            problem = QString("cannot connect to the test database server "
                              "%1:%2: ")
                          .arg(p.hostName).arg(p.port) +
                      db.lastError().text();
        }
        else
        {
            QSqlQuery query(db);
            if (!query.exec(statement))
                problem = statement + ": " + query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

QString TestServerParams(DatabaseParams &p, const QString &databaseName)
{
    p.hostName = qEnvironmentVariable("ZORV_TEST_DB_HOST");
    p.port = qEnvironmentVariable("ZORV_TEST_DB_PORT").toInt();
    p.userName = qEnvironmentVariable("ZORV_TEST_DB_USER");
    p.password = qEnvironmentVariable("ZORV_TEST_DB_PASS");
    p.databaseName = databaseName;
    if (p.hostName.isEmpty() || p.userName.isEmpty())
        return "no database server: source the env.sh printed by "
               "scripts/testdb.sh start";
    return QString();
}

QString RecreateDatabase(const DatabaseParams &p)
{
    QString problem = AdminExec(p, "DROP DATABASE IF EXISTS `" + p.databaseName + "`");
    if (problem.isEmpty())
        problem = AdminExec(p, "CREATE DATABASE `" + p.databaseName +
                                   "` CHARACTER SET utf8");
    return problem;
}

QSqlDatabase PlainConnection(const DatabaseParams &p, const QString &name)
{
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isValid())
    {
        db = QSqlDatabase::addDatabase("QMYSQL", name);
        db.setHostName(p.hostName);
        db.setPort(p.port);
        db.setUserName(p.userName);
        db.setPassword(p.password);
        db.setDatabaseName(p.databaseName);
    }
    if (!db.isOpen())
        db.open();
    return db;
}
