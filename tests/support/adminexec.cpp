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
