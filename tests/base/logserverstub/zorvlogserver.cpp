// Stand-in for the log-server program, started by the logging tests (by
// the logger's relaunch rule or directly).
//
// Record mode (ZORV_TEST_STUB_RECORD names a file): appends one line with
// its arguments, hex-encoded and separated by blanks; then, when
// ZORV_TEST_STUB_RELEASE names a file, waits for that file to appear and
// appends "released" or "timeout". Nothing else.
//
// Serve mode: starts the log server, then its own logging, runs until the
// server quits for idleness, stops the server and logging. Knobs:
// ZORV_TEST_LOG_PORT, ZORV_TEST_LOG_SECOND_MS, ZORV_TEST_LOG_IDLE_MS;
// ZORV_TEST_STUB_MODE "twice" (start the server twice) or "logfirst"
// (start logging before the server); ZORV_TEST_STUB_DB
// "host|port|user|pass|database" for the database sink.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include "logserver/loggingserver.h"
#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "threads/mthread.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

namespace {

void AppendLine(const QString &path, const QByteArray &line)
{
    int fd = ::open(path.toLocal8Bit().constData(),
                    O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    QByteArray text = line + "\n";
    ssize_t r = ::write(fd, text.constData(), text.size());
    (void)r;
    ::close(fd);
}

void Info(const QString &text)
{
    QByteArray line = "I " + text.toUtf8() + "\n";
    ssize_t r = ::write(1, line.constData(), line.size());
    (void)r;
}

int Record(int argc, char **argv, const QString &record)
{
    QByteArray line;
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            line += ' ';
        line += QByteArray(argv[i]).toHex();
    }
    AppendLine(record, line);

    QString release = qEnvironmentVariable("ZORV_TEST_STUB_RELEASE");
    if (release.isEmpty())
        return 0;
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(release) && clock.elapsed() < 10000)
        MThread::msleep(20);
    AppendLine(record, QFile::exists(release) ? "released" : "timeout");
    return 0;
}

void SetUpDatabase(const QString &spec)
{
    QStringList parts = spec.split('|');
    if (parts.size() != 5)
        return;
    gCoreContext = new ZorvCoreContext("test", nullptr);
    gCoreContext->SetLocalHostname("stubhost");

    DatabaseParams params;
    params.hostName = parts[0];
    params.port = parts[1].toInt();
    params.userName = parts[2];
    params.password = parts[3];
    params.databaseName = parts[4];
    GetZorvDB()->SetDatabaseParams(params);

    // The first connection tells the settings database that it is usable.
    MSqlQuery query(MSqlQuery::InitCon());
    Info(QString("db=%1").arg(query.isConnected() ? 1 : 0));
}

} // namespace

int main(int argc, char **argv)
{
    QString record = qEnvironmentVariable("ZORV_TEST_STUB_RECORD");
    if (!record.isEmpty())
        return Record(argc, argv, record);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zorvlogserver");

    if (qEnvironmentVariableIsSet("ZORV_TEST_LOG_PORT"))
        logLinkSetPort(qEnvironmentVariableIntValue("ZORV_TEST_LOG_PORT"));
    if (qEnvironmentVariableIsSet("ZORV_TEST_LOG_SECOND_MS"))
        logLinkSetSecondMs(qEnvironmentVariableIntValue("ZORV_TEST_LOG_SECOND_MS"));
    if (qEnvironmentVariableIsSet("ZORV_TEST_LOG_IDLE_MS"))
        logServerSetIdleMs(qEnvironmentVariableIntValue("ZORV_TEST_LOG_IDLE_MS"));

    QString db = qEnvironmentVariable("ZORV_TEST_STUB_DB");
    if (!db.isEmpty())
        SetUpDatabase(db);

    QString mode = qEnvironmentVariable("ZORV_TEST_STUB_MODE");
    if (mode == "logfirst")
    {
        // Logging waits for the server; a failed start must release it.
        logStart("", 0, 0, 0, LOG_INFO);
        bool started = logServerStart();
        logStop();
        Info(QString("start=%1").arg(started ? 1 : 0));
        return started ? 0 : 3;
    }

    bool started = logServerStart();
    Info(QString("start=%1").arg(started ? 1 : 0));
    if (mode == "twice")
        Info(QString("start2=%1").arg(logServerStart() ? 1 : 0));
    if (!started)
        return 3;

    logStart("", 0, 0, 0, LOG_INFO);
    int rc = QCoreApplication::exec();
    logServerStop();
    logStop();
    Info("exit=1");
    return rc;
}
