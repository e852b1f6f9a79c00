// Child program of the thread pool and threaded file writer tests, for what
// a test process cannot do to itself: be the first to make a pool worker,
// shut every pool down, write under a file-size limit, close its own
// standard output. Facts go to standard error as "I key=value" lines.

#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <QByteArray>
#include <QCoreApplication>
#include <QRunnable>
#include <QString>
#include <QThread>

#include "threads/mthreadpool.h"
#include "threads/threadedfilewriter.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"
#include "system/zorvsystemlegacy.h"

namespace {

void Info(const QString &text)
{
    fprintf(stderr, "I %s\n", text.toUtf8().constData());
    fflush(stderr);
}

class NameTask : public QRunnable
{
  public:
    NameTask() { setAutoDelete(false); }
    void run() override { m_name = QThread::currentThread()->objectName(); }
    QString m_name;
};

int FirstWorker(void)
{
    MThreadPool first("first");
    MThreadPool second("second");
    NameTask a;
    NameTask b;
    first.start(&a, "a");
    first.waitForDone();
    second.start(&b, "b");
    second.waitForDone();
    Info("first=" + a.m_name);
    Info("second=" + b.m_name);
    return 0;
}

int Shutdown(void)
{
    MThreadPool mine("mine");
    MThreadPool *global = MThreadPool::globalInstance();
    NameTask a;
    NameTask b;
    mine.start(&a, "a");
    global->start(&b, "b");
    mine.waitForDone();
    global->waitForDone();
    Info(QString("before=%1,%2").arg(mine.activeThreadCount())
         .arg(global->activeThreadCount()));
    MThreadPool::ShutdownAllPools();
    Info(QString("after=%1,%2").arg(mine.activeThreadCount())
         .arg(global->activeThreadCount()));
    NameTask c;
    global->start(&c, "c");
    global->waitForDone();
    Info("queuedran=" + QString(c.m_name.isEmpty() ? "no" : "yes"));
    return 0;
}

int FileSizeLimit(const QString &path)
{
    // The kernel refuses with EFBIG instead of killing us.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = 100000;
    limit.rlim_max = RLIM_INFINITY;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0)
    {
        limit.rlim_cur = 100000;
        setrlimit(RLIMIT_FSIZE, &limit);
    }

    verboseMask |= VB_GENERAL;
    logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
    {
        ThreadedFileWriter tfw(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!tfw.Open())
            return 2;
        QByteArray block(65536, 'x');
        for (int i = 0; i < 3; ++i)
            tfw.Write(block.constData(), block.size());
        tfw.Flush();
        Info(QString("dropped=%1").arg(tfw.HasDroppedData() ? "yes" : "no"));
        Info(QString("droppedbytes=%1").arg(tfw.DroppedBytes()));
    }
    logStop();
    return 0;
}

int StandardOutput(void)
{
    {
        ThreadedFileWriter tfw("-", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!tfw.Open())
            return 2;
        tfw.Write("payload-to-stdout", 17);
    }
    bool closed = fcntl(1, F_GETFD) == -1;
    Info(QString("stdoutclosed=%1").arg(closed ? "yes" : "no"));
    return 0;
}

// A child whose end comes after the runner's threads were shut down: it
// must never be reported.
int SystemShutdown(void)
{
    auto *ms = new ZorvSystemLegacy("/bin/sh", {"-c", "sleep 0.3"},
                                    kSysFlagNone);
    bool reported = false;
    QObject::connect(ms, &ZorvSystemLegacy::finished,
                     [&reported]() { reported = true; });
    QObject::connect(ms, &ZorvSystemLegacy::error,
                     [&reported](uint) { reported = true; });
    ms->Run();
    ShutdownZorvSystemLegacy();
    for (int i = 0; i < 150; ++i)
    {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    Info(QString("reported=%1").arg(reported ? "yes" : "no"));
    Info(QString("status=%1").arg(ms->GetStatus()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (mode == "firstworker")
        return FirstWorker();
    if (mode == "shutdown")
        return Shutdown();
    if (mode == "efbig")
        return FileSizeLimit(args.value(2));
    if (mode == "stdout")
        return StandardOutput();
    if (mode == "systemshutdown")
        return SystemShutdown();
    return 1;
}
