// Child program of the log-link tests: an ordinary program that logs and
// so links to the log server. Knobs: ZORV_TEST_LOG_PORT,
// ZORV_TEST_LOG_SECOND_MS; ZORVTVDIR for the prefix of the server program.
//
// Scenarios: "answered" logs a few items, one of them empty; "silent"
// logs to a path with a blank and a ';' and waits for the launched stand-in
// (argv[2] is the record file, argv[3] the release file); "badlink" has a
// link that cannot be set up. Facts go to standard output as "I key=value".

#include <unistd.h>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include "logger/loglink.h"
#include "threads/mthread.h"
#include "system/zorvdirs.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

namespace {

void Info(const QString &text)
{
    QByteArray line = "I " + text.toUtf8() + "\n";
    ssize_t r = ::write(1, line.constData(), line.size());
    (void)r;
}

// Launch lines of the stand-in's record; it also writes "released" or
// "timeout" when it ends.
int LaunchesIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int launches = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
    {
        if (!line.isEmpty() && line != "released" && line != "timeout")
            ++launches;
    }
    return launches;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("linkchild");
    if (argc < 2)
        return 2;
    QString scenario = argv[1];

    InitializeZorvDirs();
    verboseMask |= VB_FLUSH;
    if (qEnvironmentVariableIsSet("ZORV_TEST_LOG_PORT"))
        logLinkSetPort(qEnvironmentVariableIntValue("ZORV_TEST_LOG_PORT"));
    if (qEnvironmentVariableIsSet("ZORV_TEST_LOG_SECOND_MS"))
        logLinkSetSecondMs(qEnvironmentVariableIntValue("ZORV_TEST_LOG_SECOND_MS"));

    if (scenario == "answered")
    {
        logStart("", 0, 0, 0, LOG_INFO);
        MThread::msleep(400);
        LOG(VB_GENERAL, LOG_INFO, "item one");
        LOG(VB_GENERAL, LOG_INFO, "");
        LOG(VB_GENERAL | VB_FLUSH, LOG_INFO, "item two");
        MThread::msleep(300);
        logStop();
        return 0;
    }

    if (scenario == "silent" && argc > 3)
    {
        QString record = argv[2];
        QString release = argv[3];
        QString dir = QString(argv[4]) + "/a b;c";
        logStart(dir + "/linkchild.log", 0, 0, 0, LOG_INFO, false, true);
        Info("args=" + logPropagateArgList.join('|'));
        QElapsedTimer clock;
        clock.start();
        while (LaunchesIn(record) < 1 && clock.elapsed() < 5000)
            MThread::msleep(10);
        // The stand-in now runs until released: logging must go on.
        LOG(VB_GENERAL | VB_FLUSH, LOG_INFO, "while the server starts");
        QFile(release).open(QIODevice::WriteOnly);
        // Past the relaunches at 5 and 35 link seconds, short of 65. A
        // loaded machine starts processes slowly and stretches the link's
        // timeline, so the third launch is waited for, then ten link
        // seconds more: the next one would come thirty later.
        const qint64 second = logLinkSecondMs();
        while (LaunchesIn(record) < 3 && clock.elapsed() < 20000)
            MThread::msleep(20);
        const qint64 until = std::max(45 * second, clock.elapsed() + 10 * second);
        while (clock.elapsed() < until)
            MThread::msleep(20);
        logStop();
        return 0;
    }

    if (scenario == "badlink")
    {
        logLinkSetPort(-1);   // an endpoint the messaging library refuses
        logStart("", 0, 0, 0, LOG_INFO);
        LOG(VB_GENERAL | VB_FLUSH, LOG_INFO, "console goes on");
        logStop();
        return 0;
    }
    return 2;
}
