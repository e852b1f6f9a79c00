#include "system/zorvsystemlegacy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "threads/mthread.h"
#include "hooks/programstate.h"
#include "logging/zorvlogging.h"
#include "logging/verbosecontrol.h"

#define LOC QString("ZorvSystemLegacy: ")

// One started child as the manager thread sees it.
struct SystemChild
{
    pid_t             pid {-1};
    int               fd[3] {-1, -1, -1};   // stdout at 1, stderr at 2
    ZorvSystemLegacy *runner {nullptr};     // null once the runner is gone
    QString           logcmd;
    qint64            deadline {0};         // ms on s_clock, 0: none
    qint64            killAt {0};
    bool              autoCleanup {false};
};

// Reaps the children of every runner, collects their output and enforces
// their time-outs, so that callers never block on another's child.
class SystemManager : public MThread
{
  public:
    SystemManager(void) : MThread("SystemManager") {}

  protected:
    void run(void) override;

  private:
    static void readFrom(SystemChild *child, int index, bool drain);
    static void reportEnd(SystemChild *child, int waitStatus);
};

namespace
{
QMutex                      s_lock;     // the runner lock
std::vector<SystemChild *>  s_children;
SystemManager              *s_manager {nullptr};
bool                        s_keepRunning {false};
int                         s_wake[2] {-1, -1};
QElapsedTimer               s_clock;

constexpr int kPollMs = 50;
constexpr int kTermGraceMs = 1000;

void wakeManager(void)
{
    if (s_wake[1] >= 0)
    {
        char c = 1;
        ssize_t rc = ::write(s_wake[1], &c, 1);
        Q_UNUSED(rc);
    }
}

// s_lock held.
void ensureManager(void)
{
    if (s_manager && s_keepRunning)
        return;
    if (s_manager)
    {
        s_manager->wait();
        delete s_manager;
        s_manager = nullptr;
    }
    if (s_wake[0] < 0 && ::pipe2(s_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        s_wake[0] = s_wake[1] = -1;
    if (!s_clock.isValid())
        s_clock.start();
    s_keepRunning = true;
    s_manager = new SystemManager();
    s_manager->start();
}

int signalNumber(ZorvSignal sig)
{
    switch (sig)
    {
        case kSigHangUp:    return SIGHUP;
        case kSigInterrupt: return SIGINT;
        case kSigContinue:  return SIGCONT;
        case kSigQuit:      return SIGQUIT;
        case kSigSegFault:  return SIGSEGV;
        case kSigKill:      return SIGKILL;
        case kSigUser1:     return SIGUSR1;
        case kSigUser2:     return SIGUSR2;
        case kSigTerm:      return SIGTERM;
        case kSigStop:      return SIGSTOP;
    }
    return 0;
}

// Whole writes to a pipe whose reader may be gone, without the process
// dying of SIGPIPE.
bool writeAll(int fd, const QByteArray &data)
{
    sigset_t pipeSet;
    sigset_t oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);

    bool ok = true;
    qint64 done = 0;
    while (done < data.size())
    {
        ssize_t n = ::write(fd, data.constData() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ok = false;
            break;
        }
        done += n;
    }

    if (!ok && errno == EPIPE)
    {
        struct timespec zero {0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return ok;
}
}

void SystemManager::readFrom(SystemChild *child, int index, bool drain)
{
    char buf[65536];
    bool gotData = false;
    while (child->fd[index] >= 0)
    {
        ssize_t n = ::read(child->fd[index], buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0)
        {
            ::close(child->fd[index]);
            child->fd[index] = -1;
            break;
        }
        gotData = true;
        if (child->runner)
            child->runner->m_stdbuff[index].buffer().append(buf, n);
        if (!drain)
            break;
    }

    if (gotData && child->runner && !child->autoCleanup)
    {
        ZorvSystemLegacy *runner = child->runner;
        QMetaObject::invokeMethod(runner, [runner, index]()
            { emit runner->readDataReady(index); }, Qt::QueuedConnection);
    }
}

// s_lock held; the child has been reaped.
void SystemManager::reportEnd(SystemChild *child, int waitStatus)
{
    for (int i = 1; i <= 2; ++i)
    {
        readFrom(child, i, true);
        if (child->fd[i] >= 0)
        {
            // A grandchild may still hold the pipe; what it writes later
            // is no longer this child's output.
            ::close(child->fd[i]);
            child->fd[i] = -1;
        }
    }

    uint status = 0;
    if (WIFEXITED(waitStatus))
        status = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
        status = WTERMSIG(waitStatus) * 256;

    LOG(VB_SYSTEM, LOG_DEBUG, LOC + QString("'%1' ended with status %2")
        .arg(child->logcmd).arg(status));

    ZorvSystemLegacy *runner = child->runner;
    if (!runner)
        return;

    runner->m_child = nullptr;
    runner->m_status = status;
    if (!child->autoCleanup)
    {
        QMetaObject::invokeMethod(runner, [runner, status]()
            {
                if (status == 0)
                    emit runner->finished();
                else
                    emit runner->error(status);
            }, Qt::QueuedConnection);
    }
    runner->Unlock();
}

void SystemManager::run(void)
{
    RunProlog();

    std::vector<pollfd> fds;
    std::vector<std::pair<SystemChild *, int>> owners;

    while (true)
    {
        fds.clear();
        owners.clear();
        {
            QMutexLocker locker(&s_lock);
            if (!s_keepRunning)
                break;
            fds.push_back({s_wake[0], POLLIN, 0});
            owners.emplace_back(nullptr, 0);
            for (SystemChild *child : s_children)
            {
                for (int i = 1; i <= 2; ++i)
                {
                    if (child->fd[i] >= 0)
                    {
                        fds.push_back({child->fd[i], POLLIN, 0});
                        owners.emplace_back(child, i);
                    }
                }
            }
        }

        int rc = ::poll(fds.data(), fds.size(), kPollMs);

        std::vector<ZorvSystemLegacy *> toDelete;
        {
            QMutexLocker locker(&s_lock);
            if (rc > 0)
            {
                if (fds[0].revents)
                {
                    char buf[64];
                    while (::read(s_wake[0], buf, sizeof(buf)) > 0) {}
                }
                for (size_t i = 1; i < fds.size(); ++i)
                {
                    if (fds[i].revents)
                        readFrom(owners[i].first, owners[i].second, false);
                }
            }

            qint64 now = s_clock.elapsed();
            for (auto it = s_children.begin(); it != s_children.end(); )
            {
                SystemChild *child = *it;
                int waitStatus = 0;
                pid_t res = ::waitpid(child->pid, &waitStatus, WNOHANG);
                if (res == child->pid || (res < 0 && errno == ECHILD))
                {
                    ZorvSystemLegacy *runner = child->runner;
                    bool cleanup = child->autoCleanup;
                    reportEnd(child, res == child->pid ? waitStatus : 0);
                    if (cleanup && runner)
                    {
                        runner->m_child = nullptr;
                        toDelete.push_back(runner);
                    }
                    delete child;
                    it = s_children.erase(it);
                    continue;
                }

                if (child->deadline && now >= child->deadline)
                {
                    LOG(VB_SYSTEM, LOG_INFO, LOC +
                        QString("'%1' timed out").arg(child->logcmd));
                    if (child->runner)
                        child->runner->m_status = kStatusTimedOut;
                    ::kill(child->pid, SIGTERM);
                    child->deadline = 0;
                    child->killAt = now + kTermGraceMs;
                }
                else if (child->killAt && now >= child->killAt)
                {
                    ::kill(child->pid, SIGKILL);
                    child->killAt = 0;
                }
                ++it;
            }
        }

        // Outside the lock: the destructor takes it.
        for (ZorvSystemLegacy *runner : toDelete)
            delete runner;
    }

    RunEpilog();
}

void ShutdownZorvSystemLegacy(void)
{
    SystemManager *manager = nullptr;
    {
        QMutexLocker locker(&s_lock);
        s_keepRunning = false;
        manager = s_manager;
        s_manager = nullptr;
    }
    wakeManager();
    if (manager)
    {
        manager->wait();
        delete manager;
    }
}

ZorvSystemLegacy::ZorvSystemLegacy(void)
{
    setObjectName("ZorvSystemLegacy()");
    // Nothing to run until a command is set.
    m_status = kStatusNotUnderstood;
}

ZorvSystemLegacy::ZorvSystemLegacy(const QString &command, uint flags)
{
    setObjectName(QString("ZorvSystemLegacy(%1)").arg(command));
    SetCommand(command, flags);
}

ZorvSystemLegacy::ZorvSystemLegacy(const QString &command,
                                   const QStringList &args, uint flags)
{
    SetCommand(command, args, flags);
}

ZorvSystemLegacy::~ZorvSystemLegacy()
{
    if (m_status == kStatusRunning)
    {
        Term(true);
        Wait(0);
    }

    QMutexLocker locker(&s_lock);
    if (m_child)
    {
        // The manager still reaps the child, it just reports to no one.
        m_child->runner = nullptr;
        m_child = nullptr;
    }
}

void ZorvSystemLegacy::SetCommand(const QString &command, uint flags)
{
    if (flags & kSysFlagShell)
    {
        SetCommand(command, QStringList(), flags);
        return;
    }

    // A single command line is never split here: that would take a shell's
    // rules, and callers with outside input must pass an argument list.
    LOG(VB_GENERAL, LOG_ERR,
        QString("ZorvSystemLegacy(%1) command not understood").arg(command));
    m_status = kStatusNotUnderstood;
}

void ZorvSystemLegacy::SetCommand(const QString &command,
                                  const QStringList &args, uint flags)
{
    m_status = kStatusReady;
    m_command = command.trimmed();
    m_args = args;

    ProcessFlags(flags);

    if (GetSetting("PropagateLogs"))
    {
        if (GetSetting("UseShell") && m_args.isEmpty())
        {
            m_command += logPropagateArgs;
            if (!logPropagateQuiet())
                m_command += " --quiet";
        }
        else
        {
            m_args << logPropagateArgList;
            if (!logPropagateQuiet())
                m_args << "--quiet";
        }
    }

    if (!GetSetting("UseShell"))
    {
        // Without a path the program is looked up along PATH, as the shell
        // would; what is found must be an executable file.
        QString path = command;
        if (!command.contains('/'))
            path = QStandardPaths::findExecutable(command);
        QByteArray local = path.toLocal8Bit();
        if (path.isEmpty() || ::access(local.constData(), X_OK) != 0 ||
            QFileInfo(path).isDir())
        {
            int err = path.isEmpty() ? ENOENT : (errno ? errno : EACCES);
            if (QFileInfo(path).isDir())
                err = EISDIR;
            LOG(VB_GENERAL, LOG_ERR,
                QString("ZorvSystemLegacy(%1) command not executable, ")
                    .arg(command) + "\n\t\t\teno: " + logStrerror(err));
            m_status = kStatusNotExecutable;
        }
        m_execPath = path;
    }

    m_logcmd = (m_command + " " + m_args.join(" ")).trimmed();
    if (GetSetting("AnonLog"))
    {
        int blank = m_logcmd.indexOf(' ');
        if (blank >= 0)
            m_logcmd = m_logcmd.left(blank);
        m_logcmd += " (anonymized)";
    }

    if (GetSetting("UseStdin") && !m_stdbuff[0].isOpen())
        m_stdbuff[0].open(QIODevice::WriteOnly);
    if (GetSetting("UseStdout") && !m_stdbuff[1].isOpen())
        m_stdbuff[1].open(QIODevice::ReadOnly);
    if (GetSetting("UseStderr") && !m_stdbuff[2].isOpen())
        m_stdbuff[2].open(QIODevice::ReadOnly);
}

void ZorvSystemLegacy::ProcessFlags(uint flags)
{
    ProgramState *state = ProgramState::Current();
    bool inUI = state && state->HasGUI() && state->IsUIThread();
    m_settings["IsInUI"] = inUI;

    if (flags & kSysFlagBackground)
        m_settings["RunInBackground"] = true;

    if (m_command.endsWith("&"))
    {
        if (!GetSetting("RunInBackground"))
            LOG(VB_SYSTEM, LOG_DEBUG, "Adding background flag");
        m_command.chop(1);
        m_command = m_command.trimmed();
        m_settings["RunInBackground"] = true;
        m_settings["UseShell"] = true;
        m_settings["IsInUI"] = false;
    }

    if (GetSetting("IsInUI"))
    {
        m_settings["BlockInputDevs"] = !(flags & kSysFlagKeepInputDevs);
        m_settings["DisableDrawing"] = !(flags & kSysFlagKeepDrawing);
        m_settings["ProcessEvents"] = (flags & kSysFlagProcessEvents) != 0;
        m_settings["DisableUDP"] = (flags & kSysFlagNoUdp) != 0;
    }

    if (flags & kSysFlagStdin)
        m_settings["UseStdin"] = true;
    if (flags & kSysFlagStdout)
        m_settings["UseStdout"] = true;
    if (flags & kSysFlagStderr)
        m_settings["UseStderr"] = true;
    if (flags & kSysFlagShell)
        m_settings["UseShell"] = true;
    if ((flags & kSysFlagAutoCleanup) && GetSetting("RunInBackground"))
        m_settings["AutoCleanup"] = true;
    if (flags & kSysFlagAnonLog)
        m_settings["AnonLog"] = true;
    if (flags & kSysFlagLowExitOnly)
        m_settings["OnlyLowExitVal"] = true;
    if (flags & kSysFlagPropagateLogs)
        m_settings["PropagateLogs"] = true;
}

void ZorvSystemLegacy::SetDirectory(const QString &directory)
{
    m_settings["SetDirectory"] = true;
    m_directory = directory;
}

bool ZorvSystemLegacy::SetNice(int nice)
{
    if (m_status != kStatusReady)
        return false;
    m_nice = nice;
    return true;
}

bool ZorvSystemLegacy::SetIOPrio(int prio)
{
    if (m_status != kStatusReady)
        return false;
    m_ioprio = prio;
    return true;
}

uint ZorvSystemLegacy::Fork(time_t timeout)
{
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    QList<QByteArray> argStore;
    QByteArray program;
    if (GetSetting("UseShell"))
    {
        QString line = m_command;
        if (!m_args.isEmpty())
            line += " " + m_args.join(" ");
        program = "/bin/sh";
        argStore << "sh" << "-c" << line.toLocal8Bit();
    }
    else
    {
        program = m_execPath.toLocal8Bit();
        argStore << m_command.toLocal8Bit();
        for (const QString &arg : qAsConst(m_args))
            argStore << arg.toLocal8Bit();
    }
    std::vector<char *> argv;
    for (QByteArray &arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    QByteArray dir = m_directory.toLocal8Bit();
    bool setDir = GetSetting("SetDirectory") && !dir.isEmpty();
    bool background = isBackground();

    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    int execPipe[2] = {-1, -1};
    const char *use[3] = {"UseStdin", "UseStdout", "UseStderr"};
    bool failed = ::pipe2(execPipe, O_CLOEXEC) != 0;
    for (int i = 0; i < 3 && !failed; ++i)
    {
        if (GetSetting(use[i]) && ::pipe2(pipes[i], O_CLOEXEC) != 0)
            failed = true;
    }

    auto closeAll = [&]()
    {
        for (auto &p : pipes)
            for (int &fd : p)
                if (fd >= 0) { ::close(fd); fd = -1; }
        for (int &fd : execPipe)
            if (fd >= 0) { ::close(fd); fd = -1; }
    };

    if (failed)
    {
        LOG(VB_SYSTEM, LOG_ERR, LOC + "pipe() failed for " + m_logcmd +
            ": " + logStrerror(errno));
        closeAll();
        m_status = kStatusStartFailed;
        return kStatusStartFailed;
    }

    pid_t pid = ::fork();
    if (pid < 0)
    {
        LOG(VB_SYSTEM, LOG_ERR, LOC + "fork() failed for " + m_logcmd +
            ": " + logStrerror(errno));
        closeAll();
        m_status = kStatusStartFailed;
        return kStatusStartFailed;
    }

    if (pid == 0)
    {
        // The child.
        if (background)
            ::setsid();

        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);

        int in = pipes[0][0];
        if (in < 0)
            in = ::open("/dev/null", O_RDONLY);
        if (in >= 0)
            ::dup2(in, 0);
        if (pipes[1][1] >= 0)
            ::dup2(pipes[1][1], 1);
        if (pipes[2][1] >= 0)
            ::dup2(pipes[2][1], 2);

        int err = 0;
        if (setDir && ::chdir(dir.constData()) != 0)
            err = errno;

        if (!err)
        {
            // Descriptors the rest of the program opened without
            // close-on-exec must not leak into the child.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != execPipe[1])
                    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::execv(program.constData(), argv.data());
            err = errno;
        }
        ssize_t rc = ::write(execPipe[1], &err, sizeof(err));
        Q_UNUSED(rc);
        ::_exit(127);
    }

    // The parent.
    ::close(execPipe[1]);
    execPipe[1] = -1;
    for (int i = 0; i < 3; ++i)
    {
        int childEnd = (i == 0) ? 0 : 1;
        if (pipes[i][childEnd] >= 0)
        {
            ::close(pipes[i][childEnd]);
            pipes[i][childEnd] = -1;
        }
    }

    int childErr = 0;
    ssize_t got;
    do
        got = ::read(execPipe[0], &childErr, sizeof(childErr));
    while (got < 0 && errno == EINTR);
    ::close(execPipe[0]);
    execPipe[0] = -1;

    if (got > 0)
    {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        LOG(VB_SYSTEM, LOG_ERR, LOC + "Failed to start " + m_logcmd + ": " +
            logStrerror(childErr));
        closeAll();
        m_status = kStatusStartFailed;
        return kStatusStartFailed;
    }

    auto *child = new SystemChild;
    child->pid = pid;
    child->fd[1] = pipes[1][0];
    child->fd[2] = pipes[2][0];
    for (int i = 1; i <= 2; ++i)
        if (child->fd[i] >= 0)
            ::fcntl(child->fd[i], F_SETFL, O_NONBLOCK);
    child->runner = this;
    child->logcmd = m_logcmd;
    child->autoCleanup = doAutoCleanup();
    int stdinFd = pipes[0][1];
    // Once the manager has the child an auto-cleanup runner may be gone
    // at any moment: nothing below touches this object.
    QByteArray input = m_stdbuff[0].buffer();
    QString logcmd = m_logcmd;

    m_status = kStatusRunning;
    m_semReady.acquire(1);

    {
        QMutexLocker locker(&s_lock);
        ensureManager();
        if (timeout > 0)
            child->deadline = s_clock.elapsed() + qint64(timeout) * 1000;
        m_child = child;
        s_children.push_back(child);
    }
    wakeManager();

    LOG(VB_SYSTEM, LOG_DEBUG, LOC + QString("Started '%1' as pid %2")
        .arg(logcmd).arg(pid));

    if (stdinFd >= 0)
    {
        if (!writeAll(stdinFd, input))
            LOG(VB_SYSTEM, LOG_ERR, LOC + "Short write to the input of " + logcmd);
        ::close(stdinFd);
    }
    return kStatusRunning;
}

void ZorvSystemLegacy::Run(time_t timeout)
{
    Start(timeout);
}

uint ZorvSystemLegacy::Start(time_t timeout)
{
    uint status = m_status;
    if (status != kStatusReady)
    {
        emit error(status);
        return status;
    }

    // An auto-cleanup runner belongs to the manager once its child runs.
    bool cleanup = doAutoCleanup();
    status = Fork(timeout);
    if (status == kStatusRunning)
    {
        if (!cleanup)
            emit started();
        return status;
    }
    emit error(status);
    return status;
}

uint ZorvSystemLegacy::Wait(time_t timeout)
{
    if (m_status != kStatusRunning || isBackground())
        return m_status;

    if (GetSetting("ProcessEvents"))
    {
        QElapsedTimer timer;
        timer.start();
        while (timeout >= 0)
        {
            if (m_semReady.tryAcquire(1, 100))
            {
                m_semReady.release(1);
                break;
            }
            if (timeout > 0 && timer.elapsed() >= qint64(timeout) * 1000)
                break;
            QCoreApplication::processEvents();
        }
    }
    else if (timeout > 0)
    {
        if (m_semReady.tryAcquire(1, int(timeout * 1000)))
            m_semReady.release(1);
    }
    else
    {
        m_semReady.acquire(1);
        m_semReady.release(1);
    }
    return m_status;
}

void ZorvSystemLegacy::Term(bool force)
{
    if (m_status != kStatusRunning)
        return;
    QMutexLocker locker(&s_lock);
    if (m_child)
        ::kill(m_child->pid, force ? SIGKILL : SIGTERM);
}

void ZorvSystemLegacy::Signal(ZorvSignal sig)
{
    if (m_status != kStatusRunning)
        return;
    int signum = signalNumber(sig);
    if (signum == 0)
    {
        LOG(VB_SYSTEM, LOG_ERR, "Programmer error: Unknown signal");
        return;
    }
    QMutexLocker locker(&s_lock);
    if (m_child)
        ::kill(m_child->pid, signum);
}

int ZorvSystemLegacy::Write(const QByteArray &ba)
{
    if (!GetSetting("UseStdin"))
        return 0;
    int len = ba.indexOf('\0');
    if (len < 0)
        len = ba.size();
    return int(m_stdbuff[0].write(ba.constData(), len));
}

QByteArray ZorvSystemLegacy::Read(int size)
{
    return m_stdbuff[1].read(size);
}

QByteArray ZorvSystemLegacy::ReadErr(int size)
{
    return m_stdbuff[2].read(size);
}

QByteArray &ZorvSystemLegacy::ReadAll(void)
{
    return m_stdbuff[1].buffer();
}

QByteArray &ZorvSystemLegacy::ReadAllErr(void)
{
    return m_stdbuff[2].buffer();
}

QBuffer *ZorvSystemLegacy::GetBuffer(int index)
{
    if (index < 0 || index > 2)
        return nullptr;
    return &m_stdbuff[index];
}

QString ZorvSystemLegacy::ShellEscape(const QString &in)
{
    QString out = in;
    if (out.contains("\""))
        out.replace("\"", "\\\"");
    if (out.contains("'"))
        out.replace("'", "\\'");
    if (out.contains(" "))
        out = "\"" + out + "\"";
    return out;
}

uint zorv_system(const QString &command, uint flags, uint timeout)
{
    flags |= kSysFlagShell | kSysFlagAutoCleanup;
    auto *ms = new ZorvSystemLegacy(command, flags);
    bool background = ms->isBackground();
    uint status = ms->Start(timeout);
    if (background && status == kStatusRunning)
        return status;      // the manager frees it when the child ends
    if (status == kStatusRunning)
        status = ms->Wait(0);
    delete ms;
    return status;
}

int zorv_system_c(const char *command, int flags, int timeout)
{
    return int(zorv_system(QString::fromLocal8Bit(command), uint(flags),
                           uint(timeout)));
}
