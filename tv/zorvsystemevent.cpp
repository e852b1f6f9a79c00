#include "zorvsystemevent.h"

#include <QMutex>
#include <QMutexLocker>
#include <QQueue>
#include <QRunnable>

#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "recordinginfo.h"
#include "system/zorvcommandtemplate.h"
#include "system/zorvsystemdefs.h"
#include "threads/mthreadpool.h"

#define LOC QString("ZorvSystemEventHandler: ")

namespace {

// One configured command for one event. The programme lookup and the
// binding happen here, on a pool thread: the lookup asks the backend and
// the database, which must never hold up the thread that hears events.
class SystemEventThread : public QRunnable
{
  public:
    SystemEventThread(QString command, QStringList tokens, QString eventName)
        : m_command(std::move(command)), m_tokens(std::move(tokens)),
          m_eventName(std::move(eventName)) {}

    void run(void) override;
    const QString &Command(void) const { return m_command; }

  private:
    QString     m_command;
    QStringList m_tokens;
    QString     m_eventName; // empty for the all-events command
};

// Events can arrive in floods (keystrokes, any client can send them), so
// only a few commands run at once; the rest wait in arrival order, and
// beyond a bound they are dropped rather than piling up shells.
class SystemEventDispatcher
{
  public:
    void Submit(SystemEventThread *job)
    {
        QMutexLocker locker(&m_lock);
        if (m_running < ZorvSystemEventHandler::kMaxRunning)
        {
            ++m_running;
            Start(job);
            return;
        }
        if (m_waiting.size() >= ZorvSystemEventHandler::kMaxWaiting)
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                QString("Too many system event commands waiting, "
                        "dropping '%1'").arg(job->Command()));
            delete job;
            return;
        }
        m_waiting.enqueue(job);
    }

    void Finished(void)
    {
        QMutexLocker locker(&m_lock);
        if (m_waiting.isEmpty())
            --m_running;
        else
            Start(m_waiting.dequeue());
    }

  private:
    static void Start(SystemEventThread *job)
    {
        MThreadPool::globalInstance()->startReserved(job, "SystemEvent");
    }

    QMutex                     m_lock;
    int                        m_running {0};
    QQueue<SystemEventThread*> m_waiting;
};

SystemEventDispatcher &Dispatcher(void)
{
    static SystemEventDispatcher s_dispatcher;
    return s_dispatcher;
}

void SystemEventThread::run(void)
{
    ZorvCommandTemplate command(m_command);
    std::unique_ptr<ProgramInfo> program =
        ZorvSystemEventHandler::SubstituteMatches(m_tokens, command);

    uint result = zorv_system(command, kSysFlagKeepInputDevs);
    if (result != 0)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Command '%1' returned %2").arg(m_command).arg(result));
    }

    if (!m_eventName.isEmpty())
    {
        gCoreContext->SendMessage(
            QString("SYSTEM_EVENT_RESULT %1 SENDER %2 RESULT %3")
                .arg(m_eventName, gCoreContext->GetHostName())
                .arg(result));
    }

    Dispatcher().Finished();
}

} // namespace

ZorvSystemEventHandler::ZorvSystemEventHandler(void)
{
    setObjectName("ZorvSystemEventHandler");
    gCoreContext->addListener(this);
}

ZorvSystemEventHandler::~ZorvSystemEventHandler(void)
{
    gCoreContext->removeListener(this);
}

QString ZorvSystemEventHandler::EventNameToSetting(const QString &name)
{
    QString result("EventCmd");
    const QStringList parts =
        name.toLower().split('_', Qt::SkipEmptyParts);
    for (const QString &part : parts)
        result += part.left(1).toUpper() + part.mid(1);
    return result;
}

std::unique_ptr<ProgramInfo> ZorvSystemEventHandler::SubstituteMatches(
    const QStringList &tokens, ZorvCommandTemplate &command)
{
    std::unique_ptr<ProgramInfo> program;
    if (command.GetTemplate().isEmpty())
        return program;

    LOG(VB_FILE, LOG_DEBUG, LOC + QString("SubstituteMatches: BEFORE: %1")
        .arg(command.GetTemplate()));

    uint chanid = 0;
    QDateTime recstartts;
    BindEventWords(tokens, command, chanid, recstartts);

    program = std::make_unique<ProgramInfo>(chanid, recstartts);
    if (!program->GetChanID())
    {
        RecordingInfo::LoadStatus status = RecordingInfo::kLoadNothing;
        RecordingInfo guide(chanid, recstartts, false, 0, &status);
        if (status == RecordingInfo::kLoadGuideProgram)
            *program = guide;
        else
            program.reset();
    }

    if (program)
    {
        program->BindMatches(command);
    }
    else
    {
        command.Bind("CHANID", QString::number(chanid));
        command.Bind("STARTTIME",
                     ZorvDate::toString(recstartts, ZorvDate::kFormatFileName |
                                         ZorvDate::kFormatForceUTC));
        command.Bind("STARTTIMEISO",
                     ZorvDate::toString(recstartts, ZorvDate::kFormatISO));
    }

    command.Bind("VERBOSELEVEL", QString::number(verboseMask));

    LOG(VB_FILE, LOG_DEBUG, LOC + QString("SubstituteMatches: AFTER : %1")
        .arg(command.GetScript()));
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("SubstituteMatches: VALUES: %1")
        .arg(command.GetValues().join("' '").prepend('\'').append('\'')));
    return program;
}

void ZorvSystemEventHandler::BindEventWords(
    const QStringList &tokens, ZorvCommandTemplate &command,
    uint &chanid, QDateTime &recstartts)
{
    command.Bind("EVENTNAME", tokens.value(1));

    static const QStringList kValueKeys {
        "CARDID", "RECSTATUS", "HOSTNAME", "SECS", "SENDER", "PATH" };
    // The event's pairs are bound first, so they win over the programme's
    // values of the same name (a playback event's HOSTNAME, for one).
    // The checks run one after the other on the word now current, so a
    // value that is itself "CHANID" or "STARTTIME" is read as that key, as
    // senders have always had it; a key without a value ends the walk.
    QStringList args;
    chanid = 0;
    recstartts = QDateTime();
    const int last = tokens.size() - 1;
    for (int i = 2; i <= last; ++i)
    {
        args << tokens[i];
        if (kValueKeys.contains(tokens[i]))
        {
            if (i == last)
                break;
            const QString &key = tokens[i];
            command.Bind(key, tokens[++i]);
            args << tokens[i];
        }
        if (tokens[i] == "CHANID")
        {
            if (i == last)
                break;
            chanid = tokens[++i].toUInt();
            args << tokens[i];
        }
        if (tokens[i] == "STARTTIME")
        {
            if (i == last)
                break;
            recstartts = ZorvDate::fromString(tokens[++i]);
            args << tokens[i];
        }
    }
    // One parameter per word: %ARGS% still splits into the words, while
    // "%ARGS%" stays one text.
    command.BindWords("ARGS", args);
}

void ZorvSystemEventHandler::customEvent(QEvent *e)
{
    if (e->type() != ZorvEvent::ZorvEventMessage)
        return;

    auto *event = static_cast<ZorvEvent *>(e);
    QString msg = event->Message().simplified();

    if (msg == "CLEAR_SETTINGS_CACHE")
        msg = "SYSTEM_EVENT SETTINGS_CACHE_CLEARED";

    if (msg.startsWith("GLOBAL_SYSTEM_EVENT "))
    {
        gCoreContext->SendMessage(msg.mid(7) + QString(" SENDER %1")
                                  .arg(gCoreContext->GetHostName()));
        return;
    }

    if (!msg.startsWith("SYSTEM_EVENT ") &&
        !msg.startsWith("LOCAL_SYSTEM_EVENT "))
        return;

    const QStringList tokens = msg.split(' ', Qt::SkipEmptyParts);
    if (tokens.size() >= 4 && tokens[2] == "HOST" &&
        tokens[3] != gCoreContext->GetHostName())
        return;

    const QString allCmd = gCoreContext->GetSetting("EventCmdAll", "");
    if (!allCmd.isEmpty())
        Dispatcher().Submit(new SystemEventThread(allCmd, tokens, QString()));

    const QString eventCmd =
        gCoreContext->GetSetting(EventNameToSetting(tokens[1]), "");
    if (!eventCmd.isEmpty())
        Dispatcher().Submit(new SystemEventThread(eventCmd, tokens, tokens[1]));
}

void SendZorvSystemRecEvent(const QString &msg, const RecordingInfo *pginfo)
{
    if (!pginfo)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "SendZorvSystemRecEvent() called with empty RecordingInfo");
        return;
    }

    gCoreContext->SendSystemEvent(
        QString("%1 CARDID %2 CHANID %3 STARTTIME %4 RECSTATUS %5")
            .arg(msg)
            .arg(pginfo->GetInputID())
            .arg(pginfo->GetChanID())
            .arg(ZorvDate::toString(pginfo->GetRecordingStartTime(),
                                    ZorvDate::kFormatISO |
                                    ZorvDate::kFormatForceUTC))
            .arg(static_cast<int>(pginfo->GetRecordingStatus())));
}

void SendZorvSystemPlayEvent(const QString &msg, const ProgramInfo *pginfo)
{
    if (!pginfo)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "SendZorvSystemPlayEvent() called with empty ProgramInfo");
        return;
    }

    gCoreContext->SendSystemEvent(
        QString("%1 HOSTNAME %2 CHANID %3 STARTTIME %4")
            .arg(msg, gCoreContext->GetHostName())
            .arg(pginfo->GetChanID())
            .arg(ZorvDate::toString(pginfo->GetRecordingStartTime(),
                                    ZorvDate::kFormatISO |
                                    ZorvDate::kFormatForceUTC)));
}
