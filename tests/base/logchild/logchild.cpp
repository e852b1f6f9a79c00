// Child program of the logging tests. Logger start and stop are process-wide,
// so every scenario runs in a fresh process of its own.
//
// The console is captured through a datagram socket on descriptor 1: each
// write arrives as one datagram. The logger writes whole lines, several at
// a time; at the end every line (and every write that ends without a line
// end) is printed as "W <hex>" on the real standard output, other facts as
// "I key=value".

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRunnable>
#include <QStringList>

#include "threads/mthread.h"
#include "threads/referencecounter.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

namespace {

int g_realStdout = -1;

void Info(const QString &text)
{
    QByteArray line = "I " + text.toUtf8() + "\n";
    ssize_t r = ::write(g_realStdout >= 0 ? g_realStdout : 1, line.constData(),
                        line.size());
    (void)r;
}

class ConsoleCapture
{
  public:
    ConsoleCapture()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_DGRAM, 0, fds) != 0)
            return;
        m_read = fds[0];
        g_realStdout = dup(1);
        dup2(fds[1], 1);
        close(fds[1]);
        m_reader = std::thread([this] {
            std::vector<char> buf(65536);
            for (;;)
            {
                ssize_t n = recv(m_read, buf.data(), buf.size(), 0);
                if (n <= 0)
                    break;
                if (n == 4 && QByteArray(buf.data(), 4) == "\001END")
                    break;
                const char *p = buf.data();
                const char *end = p + n;
                while (p < end)
                {
                    const char *nl = static_cast<const char *>(
                        memchr(p, '\n', static_cast<size_t>(end - p)));
                    const char *stop = nl ? nl + 1 : end;
                    m_records.emplace_back(p, static_cast<int>(stop - p));
                    p = stop;
                }
            }
        });
    }

    ~ConsoleCapture() { Finish(); }

    // Ends the capture and prints every write that reached descriptor 1.
    void Dump(void)
    {
        Finish();
        for (const QByteArray &rec : m_records)
        {
            QByteArray line = "W " + rec.toHex() + "\n";
            ssize_t r = ::write(g_realStdout, line.constData(), line.size());
            (void)r;
        }
        m_records.clear();
    }

  private:
    void Finish(void)
    {
        if (!m_reader.joinable())
            return;
        ssize_t r = ::write(1, "\001END", 4);
        (void)r;
        m_reader.join();
        dup2(g_realStdout, 1);
        close(m_read);
    }

    int                     m_read {-1};
    std::thread             m_reader;
    std::vector<QByteArray> m_records;
};

class StuckThread : public MThread
{
  public:
    StuckThread(const QString &name, std::atomic<bool> &release)
      : MThread(name), m_release(release) {}
    ~StuckThread() override { wait(); }

  protected:
    void run(void) override
    {
        RunProlog();
        while (!m_release)
            usleep(10000);
        RunEpilog();
    }

  private:
    std::atomic<bool> &m_release;
};

class NoEpilogThread : public MThread
{
  public:
    NoEpilogThread() : MThread("NoEpilog") {}
    void CallPrologHere(void) { RunProlog(); }

  protected:
    void run(void) override { RunProlog(); }
};

class NoopRunnable : public QRunnable
{
  public:
    void run(void) override {}
};

class Counted : public ReferenceCounter
{
  public:
    explicit Counted(bool debug) : ReferenceCounter("Counted", debug) {}
};

void Marker(const char *name)
{
    LOG(VB_GENERAL, LOG_INFO, QString("marker %1").arg(name));
}

int ScenarioConsole(void)
{
    verboseMask |= VB_STDIO;
    logStart("", 0, 0, 0, LOG_INFO);
    LOG(VB_GENERAL, LOG_INFO, "pct %d here");
    LOG(VB_GENERAL, LOG_INFO, "one[%] two[%%] three[%%%]");
    LOG(VB_GENERAL, LOG_INFO, QString(3000, 'x'));
    LOG(VB_GENERAL | VB_STDIO, LOG_INFO, "bare text");
    LOG(VB_GENERAL, LOG_ERR, "an error");
    logStop();
    return 0;
}

int ScenarioEarly(void)
{
    qint64 t0 = QDateTime::currentSecsSinceEpoch();
    LOG(VB_GENERAL, LOG_INFO, "early message");
    qint64 t1 = QDateTime::currentSecsSinceEpoch();
    // The logger starts in a later second than the call.
    MThread::msleep(1100);
    qint64 started = QDateTime::currentSecsSinceEpoch();
    logStart("", 0, 0, 0, LOG_INFO);
    logStop();
    Info(QString("t0=%1").arg(t0));
    Info(QString("t1=%1").arg(t1));
    Info(QString("started=%1").arg(started));
    return 0;
}

int ScenarioSecond(void)
{
    logStop();   // none yet: nothing happens
    logStart("", 0, 0, 0, LOG_INFO);
    logStart("", 1, 1, 0, LOG_ERR);
    Info(QString("level=%1").arg(logLevel));
    LOG(VB_GENERAL, LOG_INFO, "after second start");
    logStop();
    return 0;
}

int ScenarioQuiet(void)
{
    logStart("", 0, 1, 0, LOG_INFO);
    LOG(VB_GENERAL, LOG_ERR, "quiet error");
    logStop();
    return 0;
}

int ScenarioProgress(void)
{
    logStart("", 1, 0, 0, LOG_INFO);
    LOG(VB_GENERAL, LOG_WARNING, "progress warning");
    LOG(VB_GENERAL, LOG_ERR, "progress error");
    logStop();
    return 0;
}

int ScenarioPropagate(const QString &dir)
{
    logStart(dir + "/zorvtest.log", 0, 2, 0, LOG_INFO, true, true);
    Info("args=" + logPropagateArgs);
    Info("list=" + logPropagateArgList.join('|'));
    Info(QString("quiet=%1").arg(logPropagateQuiet() ? 1 : 0));
    logStop();
    return 0;
}

int ScenarioMThread(void)
{
    logStart("", 0, 0, 0, LOG_INFO);

    Marker("plain");
    delete new MThread("NeverStarted");

    Marker("runnable");
    NoopRunnable runnable;
    delete new MThread("NeverStartedRunnable", &runnable);

    Marker("noepilog");
    auto *noEpilog = new NoEpilogThread();
    noEpilog->start();
    noEpilog->wait();
    delete noEpilog;

    Marker("wrongthread");
    NoEpilogThread other;
    other.CallPrologHere();

    Marker("end");
    logStop();
    return 0;
}

int ScenarioRefCount(void)
{
    logStart("", 0, 0, 0, LOG_INFO);

    verboseMask |= VB_REFCOUNT;
    Marker("debug");
    auto *debugged = new Counted(true);
    Info(QString("addr=%1").arg(reinterpret_cast<quintptr>(debugged), 0, 16));
    debugged->IncrRef();
    debugged->DecrRef();
    debugged->DecrRef();

    Marker("noflag");
    auto *plain = new Counted(false);
    plain->IncrRef();
    plain->DecrRef();
    plain->DecrRef();

    Marker("nocategory");
    verboseMask &= ~VB_REFCOUNT;
    auto *quiet = new Counted(true);
    quiet->IncrRef();
    quiet->DecrRef();
    quiet->DecrRef();

    Marker("count1");
    delete new Counted(false);

    Marker("count3");
    auto *shared = new Counted(false);
    shared->IncrRef();
    shared->IncrRef();
    delete shared;

    Marker("end");
    logStop();
    return 0;
}

int ScenarioCleanup(void)
{
    std::atomic<bool> release {false};
    StuckThread a("StuckA", release);
    StuckThread b("StuckB", release);
    a.start();
    b.start();
    for (int i = 0; i < 500 && !(a.isRunning() && b.isRunning()); i++)
        MThread::msleep(10);

    QElapsedTimer clock;
    clock.start();
    MThread::Cleanup();
    qint64 elapsed = clock.elapsed();
    QStringList running;
    MThread::GetAllRunningThreadNames(running);
    running.sort();

    release = true;
    a.wait();
    b.wait();

    Info(QString("elapsed=%1").arg(elapsed));
    Info("running=" + running.join(','));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("logchild");
    if (argc < 2)
        return 2;

    QString scenario = argv[1];
    int rc = 2;
    {
        ConsoleCapture capture;
        if (scenario == "console")
            rc = ScenarioConsole();
        else if (scenario == "early")
            rc = ScenarioEarly();
        else if (scenario == "second")
            rc = ScenarioSecond();
        else if (scenario == "quiet")
            rc = ScenarioQuiet();
        else if (scenario == "progress")
            rc = ScenarioProgress();
        else if (scenario == "propagate" && argc > 2)
            rc = ScenarioPropagate(argv[2]);
        else if (scenario == "mthread")
            rc = ScenarioMThread();
        else if (scenario == "refcount")
            rc = ScenarioRefCount();
        else if (scenario == "cleanup")
            rc = ScenarioCleanup();
        capture.Dump();
    }
    return rc;
}
