#ifndef SCHEDULEDRECORDING_H
#define SCHEDULEDRECORDING_H

#include <QStringList>

#include "zorvtvexp.h"

class QDateTime;
class RecordingInfo;

// Asks the scheduler to look at the schedule again after something it
// depends on changed. Inside a backend the request is an event for the
// local scheduler; any other program sends it to the master backend.
class ZTV_PUBLIC ScheduledRecording
{
  public:
    // "MATCH <recordid> <sourceid> <mplexid> <time or -> <reason>": the
    // reason is free text and always the last field, so it may hold
    // blanks.
    static QStringList BuildMatchRequest(uint recordid, uint sourceid,
                                         uint mplexid,
                                         const QDateTime &maxstarttime,
                                         const QString &why);
    static QStringList BuildPlaceRequest(const QString &why);
    // "CHECK <status> <rule> <findid> <reason>", then the showing's title,
    // subtitle, description and program id, each a text of its own so
    // that blanks and empty values keep their places. The rule is the
    // parent of an override.
    static QStringList BuildCheckRequest(const RecordingInfo &recinfo,
                                         const QString &why);

    // A failed send is logged and dropped: the next change asks again.
    static void SendReschedule(const QStringList &request);

    static void RescheduleMatch(uint recordid, uint sourceid, uint mplexid,
                                const QDateTime &maxstarttime,
                                const QString &why)
    {
        SendReschedule(BuildMatchRequest(recordid, sourceid, mplexid,
                                         maxstarttime, why));
    }
    static void ReschedulePlace(const QString &why)
    {
        SendReschedule(BuildPlaceRequest(why));
    }
    static void RescheduleCheck(const RecordingInfo &recinfo,
                                const QString &why)
    {
        SendReschedule(BuildCheckRequest(recinfo, why));
    }
};

#endif // SCHEDULEDRECORDING_H
