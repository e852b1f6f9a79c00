#ifndef ZORVSYSTEMEVENT_H
#define ZORVSYSTEMEVENT_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "zorvtvexp.h"

class QDateTime;
class QEvent;
class ProgramInfo;
class RecordingInfo;
class ZorvCommandTemplate;

// Runs this host's configured command for every system event it hears:
// "EventCmdAll" for any event and "EventCmd<Name>" for the event itself,
// each with the event's values and the programme's details as positional
// parameters. Commands run on the global pool, at most a few at a time.
class ZTV_PUBLIC ZorvSystemEventHandler : public QObject
{
    Q_OBJECT

  public:
    ZorvSystemEventHandler(void);
    ~ZorvSystemEventHandler(void) override;

    // "REC_STARTED" gives "EventCmdRecStarted".
    static QString EventNameToSetting(const QString &name);

    // Binds the event's values, the programme the event names and the
    // verbose mask to the template's placeholders. The returned record
    // backs the programme placeholders: keep it while the template is used.
    static std::unique_ptr<ProgramInfo> SubstituteMatches(
        const QStringList &tokens, ZorvCommandTemplate &command);

    // Binds what the event's words themselves carry: %EVENTNAME%, the
    // value keys (%CARDID%, %SENDER% ...) and %ARGS%, and reads the
    // channel id and start time that name the programme. The words come
    // from the network; this part touches no database.
    static void BindEventWords(const QStringList &tokens,
                               ZorvCommandTemplate &command,
                               uint &chanid, QDateTime &recstartts);

    // How many commands run at once, and how many may wait beyond that.
    static constexpr int kMaxRunning {8};
    static constexpr int kMaxWaiting {256};

  protected:
    void customEvent(QEvent *e) override;
};

// Sends "<event> CARDID <card> CHANID <chan> STARTTIME <iso utc>
// RECSTATUS <status>" as a system event, so each host's event handler
// can run the command configured for it. A null recording logs an error
// and sends nothing.
ZTV_PUBLIC void SendZorvSystemRecEvent(const QString &msg,
                                       const RecordingInfo *pginfo);
// Sends "<event> HOSTNAME <this host> CHANID <chan> STARTTIME <iso utc>".
ZTV_PUBLIC void SendZorvSystemPlayEvent(const QString &msg,
                                        const ProgramInfo *pginfo);

#endif // ZORVSYSTEMEVENT_H
