#include "system/zorvsystemlegacy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "events/zorvevent.h"
#include "hooks/programstate.h"
#include "logging/verbosecontrol.h"
#include "logging/zorvlogging.h"
#include "system/zorvsystemlegacyunix_p.h"

ZorvSystemLegacy::ZorvSystemLegacy(void)
{
    setObjectName("ZorvSystemLegacy()");
    m_semReady.release(1);
    initializePrivate();
}

ZorvSystemLegacy::ZorvSystemLegacy(const QString &command, uint flags)
{
    setObjectName(QString("ZorvSystemLegacy(%1)").arg(command));
    m_semReady.release(1);
    initializePrivate();
    SetCommand(command, flags);
}

ZorvSystemLegacy::ZorvSystemLegacy(const QString &command,
                                   const QStringList &args, uint flags)
{
    m_semReady.release(1);
    initializePrivate();
    SetCommand(command, args, flags);
}

ZorvSystemLegacy::ZorvSystemLegacy(const ZorvSystemLegacy &other)
    : QObject(),
      d(other.d),
      m_status(other.m_status.load()),
      m_semReady(other.m_semReady.available()),
      m_command(other.m_command),
      m_logcmd(other.m_logcmd),
      m_args(other.m_args),
      m_directory(other.m_directory),
      m_nice(other.m_nice),
      m_ioprio(other.m_ioprio),
      m_settings(other.m_settings)
{
    if (d)
        d->IncrRef();
}

void ZorvSystemLegacy::initializePrivate(void)
{
    d = new ZorvSystemLegacyUnix(this);
}

ZorvSystemLegacy::~ZorvSystemLegacy()
{
    if (!d)
        return;

    bool own = d->GetParent() == this;
    if (own && m_status == kStatusRunning)
    {
        if (isBackground())
        {
            // Nobody waits for a background child: let go of it first, so
            // its end is never reported to a runner being destroyed.
            d->Detach();
            d->Term(true);
        }
        else
        {
            Term(true);
            if (d->IsReporting())
                Wait(0);
        }
    }
    if (own)
        d->Detach();
    d->DecrRef();
    d = nullptr;
}

void ZorvSystemLegacy::SetCommand(const QString &command, uint flags)
{
    if (flags & kSysFlagShell)
    {
        SetCommand(command, QStringList(), flags);
        return;
    }

    QString abscmd;
    QStringList args;
    if (d && d->ParseShell(command, abscmd, args))
    {
        SetCommand(abscmd, args, flags);
        return;
    }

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
        // Exec looks a name without "/" up along PATH; so does the test.
        QString path = command;
        if (!command.contains('/'))
            path = QStandardPaths::findExecutable(command);
        QByteArray local = path.toLocal8Bit();
        int err = 0;
        if (path.isEmpty())
            err = ENOENT;
        else if (::access(local.constData(), X_OK) != 0)
            err = errno;
        else if (QFileInfo(path).isDir())
            err = EISDIR;
        if (err)
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("ZorvSystemLegacy(%1) command not executable, ")
                    .arg(command) + "\n\t\t\teno: " + logStrerror(err));
            m_status = kStatusNotExecutable;
        }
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
    if (!d || m_status != kStatusReady)
        return false;
    m_nice = nice;
    m_settings["SetNice"] = true;
    return true;
}

bool ZorvSystemLegacy::SetIOPrio(int prio)
{
    if (!d || m_status != kStatusReady)
        return false;
    m_ioprio = prio;
    m_settings["SetIOPrio"] = true;
    return true;
}

void ZorvSystemLegacy::Run(time_t timeout)
{
    if (!d)
        m_status = kStatusNoBackEnd;

    uint status = m_status;
    if (status != kStatusReady)
    {
        emit error(status);
        return;
    }

    HandlePreRun();
    d->Fork(timeout);

    status = m_status;
    if (status == kStatusRunning)
    {
        m_semReady.acquire(1);
        emit started();
        // An auto-clean-up runner may be gone once its child is managed:
        // nothing after this touches it.
        d->Manage();
        return;
    }

    HandlePostRun();
    emit error(status);
}

uint ZorvSystemLegacy::Wait(time_t timeout)
{
    if (!d)
        m_status = kStatusNoBackEnd;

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
    if (!d)
        m_status = kStatusNoBackEnd;
    if (m_status != kStatusRunning)
        return;
    d->Term(force);
}

void ZorvSystemLegacy::Signal(ZorvSignal sig)
{
    if (!d)
        m_status = kStatusNoBackEnd;
    if (m_status != kStatusRunning)
        return;

    int signum = 0;
    switch (sig)
    {
        case kSigHangUp:    signum = SIGHUP;  break;
        case kSigInterrupt: signum = SIGINT;  break;
        case kSigContinue:  signum = SIGCONT; break;
        case kSigQuit:      signum = SIGQUIT; break;
        case kSigSegFault:  signum = SIGSEGV; break;
        case kSigKill:      signum = SIGKILL; break;
        case kSigUser1:     signum = SIGUSR1; break;
        case kSigUser2:     signum = SIGUSR2; break;
        case kSigTerm:      signum = SIGTERM; break;
        case kSigStop:      signum = SIGSTOP; break;
    }
    if (signum == 0)
    {
        LOG(VB_SYSTEM, LOG_ERR, "Programmer error: Unknown signal");
        return;
    }
    d->Signal(signum);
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

void ZorvSystemLegacy::HandlePreRun(void)
{
    ProgramState *state = ProgramState::Current();
    QObject *gui = state ? state->GetGUIObject() : nullptr;
    if (!gui)
        return;

    // Sent, not posted: the window must be locked before the child runs.
    if (GetSetting("BlockInputDevs"))
    {
        QEvent event(ZorvEvent::kLockInputDevicesEventType);
        QCoreApplication::sendEvent(gui, &event);
    }
    if (GetSetting("DisableUDP"))
    {
        QEvent event(ZorvEvent::kDisableUDPListenerEventType);
        QCoreApplication::sendEvent(gui, &event);
    }
    if (GetSetting("DisableDrawing"))
    {
        QEvent event(ZorvEvent::kPushDisableDrawingEventType);
        QCoreApplication::sendEvent(gui, &event);
    }
}

void ZorvSystemLegacy::HandlePostRun(void)
{
    ProgramState *state = ProgramState::Current();
    QObject *gui = state ? state->GetGUIObject() : nullptr;
    if (!gui)
        return;

    // Runs on a back-end thread when the child ends: posted, in reverse.
    if (GetSetting("DisableDrawing"))
        QCoreApplication::postEvent(
            gui, new QEvent(ZorvEvent::kPopDisableDrawingEventType));
    if (GetSetting("DisableUDP"))
        QCoreApplication::postEvent(
            gui, new QEvent(ZorvEvent::kEnableUDPListenerEventType));
    if (GetSetting("BlockInputDevs"))
        QCoreApplication::postEvent(
            gui, new QEvent(ZorvEvent::kUnlockInputDevicesEventType));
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

uint ZorvSystemLegacyRunOnce(ZorvSystemLegacy *ms, uint timeout)
{
    bool started = false;
    QMetaObject::Connection conn = QObject::connect(
        ms, &ZorvSystemLegacy::started, ms,
        [&started]() { started = true; }, Qt::DirectConnection);
    ms->Run(timeout);
    QObject::disconnect(conn);
    // A started background runner belongs to the back end now; one whose
    // start failed is still ours.
    if (ms->isBackground() && started)
        return kStatusRunning;
    uint status = ms->Wait(0);
    delete ms;
    return status;
}

uint zorv_system(const QString &command, uint flags, uint timeout)
{
    flags |= kSysFlagShell | kSysFlagAutoCleanup;
    return ZorvSystemLegacyRunOnce(new ZorvSystemLegacy(command, flags),
                                   timeout);
}

int zorv_system_c(const char *command, int flags, int timeout)
{
    return int(zorv_system(QString::fromLocal8Bit(command), uint(flags),
                           uint(timeout)));
}
