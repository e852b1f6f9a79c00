#include "system/zorvsystemlegacyunix_p.h"

#include <QCoreApplication>
#include <QList>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "logging/zorvlogging.h"

namespace
{
// Cleared once by ShutdownZorvSystemLegacy; the threads are never remade.
std::atomic<bool>                 s_run {true};
QMutex                           &s_threadsLock = *new QMutex;
ZorvSystemLegacyManager          *s_manager {nullptr};
ZorvSystemLegacySignalManager    *s_smanager {nullptr};
ZorvSystemLegacyIOHandler        *s_readThread {nullptr};
ZorvSystemLegacyIOHandler        *s_writeThread {nullptr};

// Made once and never freed: the threads may still wait on them while the
// process exits.
QMutex                           &s_endedLock = *new QMutex;
QWaitCondition                   &s_endedWait = *new QWaitCondition;
QList<ZorvSystemLegacyUnix *>    &s_endedList = *new QList<ZorvSystemLegacyUnix *>;

constexpr int kManagerSliceMs = 10;
constexpr int kManagerPassMs = 100;
constexpr int kSignalPollMs = 50;
constexpr int kIOPollMs = 10;
constexpr qint64 kMaxWrite = 32768;

// The kernel's I/O priority word: the class in the top bits, the level
// below. Levels 0 to 7 are best effort, 8 and above the idle class.
constexpr int kIOPrioClassShift = 13;
constexpr int kIOPrioClassBestEffort = 2;
constexpr int kIOPrioClassIdle = 3;
constexpr int kIOPrioWhoProcess = 1;

int ioPriorityWord(int prio)
{
    if (prio >= 8)
        return kIOPrioClassIdle << kIOPrioClassShift;
    return (kIOPrioClassBestEffort << kIOPrioClassShift) | prio;
}

void closeFd(int &fd)
{
    if (fd >= 0)
    {
        ::close(fd);
        fd = -1;
    }
}

// The program exec would run for a name: a name without "/" is looked up
// along PATH, as execvp does.
QString resolveProgram(const QString &command)
{
    if (command.contains('/'))
        return command;
    return QStandardPaths::findExecutable(command);
}
} // namespace

// ---------------------------------------------------------------- manager

void ZorvSystemLegacyManager::append(ZorvSystemLegacyUnix *ms)
{
    ms->IncrRef();
    QMutexLocker locker(&m_mapLock);
    m_pMap.insert(ms->m_pid, ms);
    m_mapWait.wakeAll();
}

void ZorvSystemLegacyManager::jumpAbort(void)
{
    QMutexLocker locker(&m_jumpLock);
    m_jumpAbort = true;
}

void ZorvSystemLegacyManager::run(void)
{
    RunProlog();
    LOG(VB_GENERAL, LOG_INFO, "Starting process manager");

    while (s_run)
    {
        QList<QPair<ZorvSystemLegacyUnix *, int>> ended;
        {
            QMutexLocker locker(&m_mapLock);
            if (m_pMap.isEmpty())
            {
                // Woken by a new child, so its end is seen at once.
                m_mapWait.wait(&m_mapLock, kManagerPassMs);
                continue;
            }

            // One pass waits up to its length for any child to end; the
            // lock is let go between looks so a hand-over never waits long.
            for (int waited = 0; ended.isEmpty() && s_run; )
            {
                for (auto it = m_pMap.begin(); it != m_pMap.end(); )
                {
                    ZorvSystemLegacyUnix *ms = it.value();
                    int waitStatus = 0;
                    QMutexLocker pidLocker(&ms->m_pidLock);
                    pid_t res = ::waitpid(ms->m_pid, &waitStatus, WNOHANG);
                    if (res == ms->m_pid || (res < 0 && errno == ECHILD))
                    {
                        ms->m_reaped = true;
                        ended.append({ms, res == ms->m_pid ? waitStatus : 0});
                        it = m_pMap.erase(it);
                        continue;
                    }
                    ++it;
                }
                checkTimeouts();
                if (!ended.isEmpty() || waited >= kManagerPassMs ||
                    m_pMap.isEmpty())
                    break;
                locker.unlock();
                MThread::usleep(kManagerSliceMs * 1000);
                waited += kManagerSliceMs;
                locker.relock();
            }
        }

        for (const auto &entry : ended)
        {
            ZorvSystemLegacyUnix *ms = entry.first;
            QMutexLocker parentLocker(&ms->m_parentLock);
            ZorvSystemLegacy *runner = ms->m_parent;
            if (!runner)
            {
                LOG(VB_SYSTEM, LOG_ERR,
                    QString("Structure for child handle %1 already deleted!")
                        .arg(ms->m_pid));
                parentLocker.unlock();
                ms->DecrRef();
                continue;
            }

            uint status = ZorvSystemLegacyUnix::StatusFromWait(entry.second);
            runner->SetStatus(status);
            LOG(VB_SYSTEM, LOG_INFO,
                QString("Managed child (Handle: %1) has exited! "
                        "command=%2, status=%3, result=%4")
                    .arg(ms->m_pid).arg(runner->GetLogCmd())
                    .arg(status).arg(runner->GetStatus()));
            parentLocker.unlock();

            QMutexLocker endedLocker(&s_endedLock);
            s_endedList.append(ms);
            s_endedWait.wakeAll();
        }
    }

    // A runner made after shutdown began starts this thread, which ends at
    // once, while its maker still creates the I/O threads under the lock.
    {
        QMutexLocker locker(&s_threadsLock);
        if (s_readThread)
            s_readThread->wake();
        if (s_writeThread)
            s_writeThread->wake();
    }
    RunEpilog();
}

// Map lock held.
void ZorvSystemLegacyManager::checkTimeouts(void)
{
    time_t now = ::time(nullptr);
    QMutexLocker jumpLocker(&m_jumpLock);
    for (ZorvSystemLegacyUnix *ms : qAsConst(m_pMap))
    {
        QMutexLocker parentLocker(&ms->m_parentLock);
        ZorvSystemLegacy *runner = ms->m_parent;
        if (!runner)
            continue;

        if (ms->m_timeout > 0 && now > ms->m_timeout)
        {
            if (runner->GetStatus() == kStatusTimedOut)
            {
                LOG(VB_SYSTEM, LOG_INFO,
                    QString("Managed child (Handle: %1) timed out, "
                            "issuing KILL signal").arg(ms->m_pid));
                ms->m_timeout = 0;
                ms->Signal(SIGKILL);
            }
            else
            {
                LOG(VB_SYSTEM, LOG_INFO,
                    QString("Managed child (Handle: %1) timed out, "
                            "issuing TERM signal").arg(ms->m_pid));
                runner->SetStatus(kStatusTimedOut);
                ms->m_timeout = now + 1;
                ms->Term(false);
            }
        }

        if (m_jumpAbort && runner->GetSetting("AbortOnJump"))
            ms->Term(false);
    }
    m_jumpAbort = false;
}

// ---------------------------------------------------------- signal thread

void ZorvSystemLegacySignalManager::run(void)
{
    RunProlog();
    LOG(VB_GENERAL, LOG_INFO, "Starting process signal handler");

    while (s_run)
    {
        {
            QMutexLocker locker(&s_endedLock);
            if (s_endedList.isEmpty() && s_run)
                s_endedWait.wait(&s_endedLock, kSignalPollMs);
        }

        while (s_run)
        {
            ZorvSystemLegacyUnix *ms = nullptr;
            {
                QMutexLocker locker(&s_endedLock);
                if (s_endedList.isEmpty())
                    break;
                ms = s_endedList.takeFirst();
            }
            report(ms);
        }
    }

    RunEpilog();
}

void ZorvSystemLegacySignalManager::report(ZorvSystemLegacyUnix *ms)
{
    {
        QMutexLocker parentLocker(&ms->m_parentLock);
        ZorvSystemLegacy *runner = ms->m_parent;
        if (runner)
            runner->HandlePostRun();

        ms->ClosePipes();

        if (runner)
        {
            uint status = runner->GetStatus();
            if (status == 0)
                emit ms->finished();
            else
                emit ms->error(status);
            ms->disconnect();
            bool cleanup = runner->doAutoCleanup();
            runner->Unlock();
            // The owner's thread deletes it, after the signals above.
            if (cleanup)
                runner->deleteLater();
        }
    }
    ms->DecrRef();
}

// -------------------------------------------------------------- I/O threads

ZorvSystemLegacyIOHandler::ZorvSystemLegacyIOHandler(bool read)
    : MThread(QString("SystemIOHandler%1").arg(read ? "R" : "W")),
      m_read(read)
{
}

void ZorvSystemLegacyIOHandler::insert(int fd, QBuffer *buff,
                                       ZorvSystemLegacyUnix *owner, int index)
{
    {
        QMutexLocker locker(&m_mapLock);
        m_pMap.insert(fd, Entry {buff, owner, index});
    }
    wake();
}

void ZorvSystemLegacyIOHandler::remove(int fd)
{
    QMutexLocker locker(&m_mapLock);
    auto it = m_pMap.find(fd);
    if (it == m_pMap.end())
        return;
    if (m_read)
    {
        // Whatever the child wrote before it ended is its output: drain it
        // all, not just one more slice.
        bool drop = false;
        while (!drop && handleRead(fd, it.value(), drop)) {}
    }
    m_pMap.erase(it);
}

bool ZorvSystemLegacyIOHandler::isWatching(int fd)
{
    QMutexLocker locker(&m_mapLock);
    return m_pMap.contains(fd);
}

bool ZorvSystemLegacyIOHandler::isEmpty(void)
{
    QMutexLocker locker(&m_mapLock);
    return m_pMap.isEmpty();
}

void ZorvSystemLegacyIOHandler::wake(void)
{
    QMutexLocker locker(&m_waitLock);
    m_wait.wakeAll();
}

void ZorvSystemLegacyIOHandler::run(void)
{
    RunProlog();
    LOG(VB_GENERAL, LOG_INFO,
        QString("Starting IO manager (%1)").arg(m_read ? "read" : "write"));

    if (!m_read)
    {
        // A child that closed its input makes a write fail with EPIPE;
        // the signal must not end the whole program.
        sigset_t pipeSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
    }

    std::vector<pollfd> fds;
    while (s_run)
    {
        {
            // Emptiness is checked under the lock that wake() takes, so a
            // pipe handed over meanwhile is never missed.
            QMutexLocker locker(&m_waitLock);
            while (s_run && isEmpty())
                m_wait.wait(&m_waitLock);
        }

        while (s_run)
        {
            fds.clear();
            {
                QMutexLocker locker(&m_mapLock);
                for (auto it = m_pMap.cbegin(); it != m_pMap.cend(); ++it)
                    fds.push_back({it.key(),
                                   short(m_read ? POLLIN : POLLOUT), 0});
            }
            if (fds.empty())
                break;
            ::poll(fds.data(), fds.size(), kIOPollMs);

            bool progress = true;
            while (progress && s_run)
            {
                progress = false;
                QMutexLocker locker(&m_mapLock);
                for (auto it = m_pMap.begin(); it != m_pMap.end(); )
                {
                    bool drop = false;
                    if (m_read ? handleRead(it.key(), it.value(), drop)
                               : handleWrite(it.key(), it.value(), drop))
                        progress = true;
                    if (drop)
                        it = m_pMap.erase(it);
                    else
                        ++it;
                }
            }
        }
    }

    RunEpilog();
}

bool ZorvSystemLegacyIOHandler::handleRead(int fd, const Entry &entry,
                                           bool &drop)
{
    ssize_t n = 0;
    do
        n = ::read(fd, m_readbuf, sizeof(m_readbuf));
    while (n < 0 && errno == EINTR);

    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
    if (n <= 0)
    {
        drop = true;
        return false;
    }
    entry.buffer->buffer().append(m_readbuf, int(n));
    entry.owner->EmitReadDataReady(entry.index);
    return true;
}

bool ZorvSystemLegacyIOHandler::handleWrite(int fd, const Entry &entry,
                                            bool &drop)
{
    QBuffer *buff = entry.buffer;
    if (buff->atEnd())
    {
        drop = true;
        return false;
    }
    qint64 pos = buff->pos();
    qint64 len = qMin(kMaxWrite, buff->size() - pos);
    ssize_t n = 0;
    do
        n = ::write(fd, buff->data().constData() + pos, size_t(len));
    while (n < 0 && errno == EINTR);

    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
    if (n <= 0)
    {
        drop = true;
        return false;
    }
    buff->seek(pos + n);
    return true;
}

// ----------------------------------------------------------------- back end

ZorvSystemLegacyUnix::ZorvSystemLegacyUnix(ZorvSystemLegacy *parent)
    : ZorvSystemLegacyPrivate("ZorvSystemLegacyUnix")
{
    m_parent = parent;
    connect(this, &ZorvSystemLegacyPrivate::started,
            parent, &ZorvSystemLegacy::started);
    connect(this, &ZorvSystemLegacyPrivate::finished,
            parent, &ZorvSystemLegacy::finished);
    connect(this, &ZorvSystemLegacyPrivate::error,
            parent, &ZorvSystemLegacy::error);
    connect(this, &ZorvSystemLegacyPrivate::readDataReady,
            parent, &ZorvSystemLegacy::readDataReady);

    QMutexLocker locker(&s_threadsLock);
    if (!s_manager)
    {
        // A program that never tears its core context down still stops
        // the threads before its static data goes away.
        if (QCoreApplication::instance())
            qAddPostRoutine(ShutdownZorvSystemLegacy);
        s_manager = new ZorvSystemLegacyManager();
        s_manager->start();
    }
    if (!s_smanager)
    {
        s_smanager = new ZorvSystemLegacySignalManager();
        s_smanager->start();
    }
    if (!s_readThread)
    {
        s_readThread = new ZorvSystemLegacyIOHandler(true);
        s_readThread->start();
    }
    if (!s_writeThread)
    {
        s_writeThread = new ZorvSystemLegacyIOHandler(false);
        s_writeThread->start();
    }
}

ZorvSystemLegacyUnix::~ZorvSystemLegacyUnix()
{
    for (int &fd : m_stdpipe)
        closeFd(fd);
}

uint ZorvSystemLegacyUnix::StatusFromWait(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return uint(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus))
        return uint(WTERMSIG(waitStatus)) * 256;
    return 0;
}

bool ZorvSystemLegacyUnix::IsReporting(void) const
{
    return s_run;
}

bool ZorvSystemLegacyUnix::ParseShell(const QString & /*cmd*/,
                                      QString & /*abscmd*/,
                                      QStringList & /*args*/)
{
    // A line is never split by rules of our own: callers with separate
    // values pass a list, or a template that runs through the shell.
    return false;
}

void ZorvSystemLegacyUnix::JumpAbort(void)
{
    QMutexLocker locker(&s_threadsLock);
    if (s_manager)
        s_manager->jumpAbort();
}

void ZorvSystemLegacyUnix::Fork(time_t timeout)
{
    ZorvSystemLegacy *runner = m_parent;
    QString logcmd = runner->GetLogCmd();
    QString prefix = QString("zorv_system('%1'): Error: ").arg(logcmd);
    LOG(VB_SYSTEM, LOG_DEBUG, QString("Launching: %1").arg(logcmd));

    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are made.
    bool useShell = runner->GetSetting("UseShell");
    QString command = runner->GetCommand();
    QStringList args = runner->GetArgs();
    QList<QByteArray> argStore;
    QByteArray program;
    if (useShell)
    {
        QString line = command;
        if (!args.isEmpty())
            line += " " + args.join(" ");
        runner->SetCommand(line);
        program = "/bin/sh";
        argStore << "sh" << "-c" << line.toLocal8Bit();
    }
    else
    {
        program = resolveProgram(command).toLocal8Bit();
        argStore << command.toLocal8Bit();
        for (const QString &arg : qAsConst(args))
            argStore << arg.toLocal8Bit();
    }
    std::vector<char *> argv;
    for (QByteArray &arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    QByteArray dir = runner->GetDirectory().toLocal8Bit();
    bool setDir = runner->GetSetting("SetDirectory") && !dir.isEmpty();
    bool background = runner->isBackground();
    // Priorities asked for go to the child alone; this process keeps its own.
    bool setNice = runner->GetSetting("SetNice");
    int niceValue = runner->GetNice();
    bool setIOPrio = runner->GetSetting("SetIOPrio") && runner->GetIOPrio() >= 0;
    int ioPrioWord = ioPriorityWord(runner->GetIOPrio());

    const char *use[3] = {"UseStdin", "UseStdout", "UseStderr"};
    const char *what[3] = {"stdin", "stdout", "stderr"};
    bool wanted[3];
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    int execPipe[2] = {-1, -1};
    int devnull = -1;
    bool failed = false;

    auto closeAll = [&]()
    {
        for (auto &p : pipes)
            for (int &fd : p)
                closeFd(fd);
        for (int &fd : execPipe)
            closeFd(fd);
        closeFd(devnull);
    };

    for (int i = 0; i < 3; ++i)
    {
        wanted[i] = runner->GetSetting(use[i]);
        if (wanted[i] && ::pipe2(pipes[i], O_CLOEXEC) != 0)
        {
            LOG(i == 0 ? VB_GENERAL : VB_SYSTEM, LOG_ERR,
                prefix + QString("%1 pipe() failed").arg(what[i]));
            failed = true;
        }
    }
    if (!failed && ::pipe2(execPipe, O_CLOEXEC) != 0)
    {
        LOG(VB_SYSTEM, LOG_ERR, prefix + "CreateProcess() failed");
        failed = true;
    }
    // Input not asked for reads as empty; an output not asked for is
    // thrown away when another one is captured.
    if (!failed)
        devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (failed || devnull < 0)
    {
        if (!failed)
            LOG(VB_SYSTEM, LOG_ERR, prefix + "CreateProcess() failed");
        closeAll();
        runner->SetStatus(kStatusStartFailed);
        return;
    }
    bool anyOut = wanted[1] || wanted[2];
    int childFd[3] = {
        wanted[0] ? pipes[0][0] : devnull,
        wanted[1] ? pipes[1][1] : (anyOut ? devnull : -1),
        wanted[2] ? pipes[2][1] : (anyOut ? devnull : -1),
    };
    long maxFd = ::sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536)
        maxFd = 65536;

    pid_t pid = ::fork();
    if (pid == 0)
    {
        if (background)
            ::setsid();

        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);

        for (int i = 0; i < 3; ++i)
        {
            if (childFd[i] < 0)
                continue;
            if (childFd[i] == i)
                ::fcntl(i, F_SETFD, 0);
            else
                ::dup2(childFd[i], i);
        }

        // Raw system calls: nothing between fork and exec may take a lock.
        // A priority the child may not have is not worth failing the run.
        if (setNice)
            (void)::syscall(SYS_setpriority, PRIO_PROCESS, 0, niceValue);
        if (setIOPrio)
            (void)::syscall(SYS_ioprio_set, kIOPrioWhoProcess, 0, ioPrioWord);

        int err = 0;
        if (setDir && ::chdir(dir.constData()) != 0)
            err = errno;

        if (!err)
        {
            // The child keeps only 0 to 2: descriptors the rest of the
            // program opened without close-on-exec must not leak.
#ifdef SYS_close_range
            if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOEXEC */) != 0)
#endif
            {
                for (long fd = 3; fd < maxFd; ++fd)
                    ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
            }
            ::execv(program.constData(), argv.data());
            err = errno;
        }
        ssize_t rc = ::write(execPipe[1], &err, sizeof(err));
        (void)rc;
        ::_exit(127);
    }

    closeFd(execPipe[1]);
    closeFd(pipes[0][0]);
    closeFd(pipes[1][1]);
    closeFd(pipes[2][1]);
    closeFd(devnull);

    int childErr = 0;
    ssize_t got = -1;
    if (pid > 0)
    {
        do
            got = ::read(execPipe[0], &childErr, sizeof(childErr));
        while (got < 0 && errno == EINTR);
    }
    closeFd(execPipe[0]);

    if (pid < 0 || got > 0)
    {
        if (pid > 0)
        {
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        }
        LOG(VB_SYSTEM, LOG_ERR, prefix + "CreateProcess() failed" +
            (pid < 0 ? QString() : " (" + logStrerror(childErr) + ")"));
        closeAll();
        runner->SetStatus(kStatusStartFailed);
        return;
    }

    {
        QMutexLocker locker(&m_pidLock);
        m_pid = pid;
        m_reaped = false;
    }
    m_timeout = timeout > 0 ? ::time(nullptr) + timeout : 0;
    m_stdpipe[0] = pipes[0][1];
    m_stdpipe[1] = pipes[1][0];
    m_stdpipe[2] = pipes[2][0];
    for (int i = 0; i < 3; ++i)
        if (m_stdpipe[i] >= 0)
            ::fcntl(m_stdpipe[i], F_SETFL, O_NONBLOCK);
    m_useStdout = wanted[1];
    m_useStderr = wanted[2];
    runner->SetStatus(kStatusRunning);

    LOG(VB_SYSTEM, LOG_INFO,
        QString("Managed child (Handle: %1) has started! "
                "%2%3 command=%4, timeout=%5")
            .arg(pid).arg(background ? "&" : "").arg(useShell ? "*" : "")
            .arg(logcmd).arg(timeout));
}

void ZorvSystemLegacyUnix::Manage(void)
{
    ZorvSystemLegacy *runner = m_parent;

    // Output is watched before any input is written: a child that answers
    // as it reads would otherwise fill its output pipe and wait for ever.
    if (m_useStdout && m_stdpipe[1] >= 0)
        s_readThread->insert(m_stdpipe[1], runner->GetBuffer(1), this, 1);
    if (m_useStderr && m_stdpipe[2] >= 0)
        s_readThread->insert(m_stdpipe[2], runner->GetBuffer(2), this, 2);

    if (m_stdpipe[0] >= 0)
    {
        QBuffer input;
        input.setData(runner->GetBuffer(0)->data());
        input.open(QIODevice::ReadOnly);
        if (s_run)
        {
            s_writeThread->insert(m_stdpipe[0], &input, this, 0);
            while (s_run && s_writeThread->isWatching(m_stdpipe[0]))
                MThread::usleep(kIOPollMs * 1000);
            s_writeThread->remove(m_stdpipe[0]);
        }
        // The child sees the end of its input before Run returns.
        closeFd(m_stdpipe[0]);
    }

    // Only now the end may be reported: every pipe is where it belongs.
    s_manager->append(this);
}

void ZorvSystemLegacyUnix::ClosePipes(void)
{
    if (m_stdpipe[0] >= 0)
    {
        s_writeThread->remove(m_stdpipe[0]);
        closeFd(m_stdpipe[0]);
    }
    for (int i = 1; i <= 2; ++i)
    {
        if (m_stdpipe[i] >= 0)
        {
            s_readThread->remove(m_stdpipe[i]);
            closeFd(m_stdpipe[i]);
        }
    }
}

void ZorvSystemLegacyUnix::Detach(void)
{
    QMutexLocker locker(&m_parentLock);
    // The pipes read into the runner's buffers: they go first.
    ClosePipes();
    disconnect();
    m_parent = nullptr;
}

void ZorvSystemLegacyUnix::Term(bool force)
{
    uint status = kStatusRunning;
    bool background = false;
    {
        QMutexLocker locker(&m_parentLock);
        if (m_parent)
        {
            status = m_parent->GetStatus();
            background = m_parent->isBackground();
        }
    }
    if (status != kStatusRunning && status != kStatusTimedOut)
        return;

    Signal(SIGTERM);
    if (!force)
        return;

    QMutexLocker locker(&m_parentLock);
    ZorvSystemLegacy *runner = m_parent;
    if (runner && !background)
    {
        // The report needs the parent lock; let it through meanwhile.
        locker.unlock();
        runner->Wait(1);
        locker.relock();
        runner = m_parent;
    }
    if (!runner || runner->GetStatus() == kStatusRunning)
        Signal(SIGKILL);
}

void ZorvSystemLegacyUnix::Signal(int sig)
{
    {
        QMutexLocker locker(&m_parentLock);
        if (m_parent)
        {
            uint status = m_parent->GetStatus();
            if (status != kStatusRunning && status != kStatusTimedOut)
                return;
        }
    }

    QMutexLocker locker(&m_pidLock);
    // A reaped child's pid may already belong to someone else.
    if (m_pid <= 0 || m_reaped)
        return;
    LOG(VB_SYSTEM, LOG_INFO,
        QString("Child Handle %1 killed with %2").arg(m_pid).arg(sig));
    ::kill(m_pid, sig);
}

void ShutdownZorvSystemLegacy(void)
{
    s_run = false;

    ZorvSystemLegacyManager *manager = nullptr;
    ZorvSystemLegacySignalManager *smanager = nullptr;
    ZorvSystemLegacyIOHandler *readThread = nullptr;
    ZorvSystemLegacyIOHandler *writeThread = nullptr;
    {
        QMutexLocker locker(&s_threadsLock);
        manager = s_manager;
        smanager = s_smanager;
        readThread = s_readThread;
        writeThread = s_writeThread;
    }
    {
        QMutexLocker locker(&s_endedLock);
        s_endedWait.wakeAll();
    }
    if (readThread)
        readThread->wake();
    if (writeThread)
        writeThread->wake();

    if (manager)
        manager->wait();
    if (smanager)
        smanager->wait();
    if (readThread)
        readThread->wait();
    if (writeThread)
        writeThread->wait();
}
