#include "scheduledrecording.h"

#include <QDateTime>

#include "core/zorvcorecontext.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "recordinginfo.h"

QStringList ScheduledRecording::BuildMatchRequest(
    uint recordid, uint sourceid, uint mplexid, const QDateTime &maxstarttime,
    const QString &why)
{
    // An unset time still takes its field, so the reason stays last.
    const QString when = maxstarttime.isValid()
                             ? maxstarttime.toString(Qt::ISODate)
                             : QStringLiteral("-");
    return QStringList(QString("MATCH %1 %2 %3 %4 %5")
                           .arg(recordid)
                           .arg(sourceid)
                           .arg(mplexid)
                           .arg(when, why));
}

QStringList ScheduledRecording::BuildPlaceRequest(const QString &why)
{
    return QStringList(QString("PLACE %1").arg(why));
}

QStringList ScheduledRecording::BuildCheckRequest(const RecordingInfo &recinfo,
                                                  const QString &why)
{
    const uint recordid = recinfo.GetParentRecordingRuleID()
                              ? recinfo.GetParentRecordingRuleID()
                              : recinfo.GetRecordingRuleID();
    return QStringList {QString("CHECK %1 %2 %3 %4")
                            .arg(int(recinfo.GetRecordingStatus()))
                            .arg(recordid)
                            .arg(recinfo.GetFindID())
                            .arg(why),
                        recinfo.GetTitle(), recinfo.GetSubtitle(),
                        recinfo.GetDescription(), recinfo.GetProgramID()};
}

void ScheduledRecording::SendReschedule(const QStringList &request)
{
    if (gCoreContext && gCoreContext->IsBackend())
    {
        gCoreContext->dispatch(ZorvEvent("RESCHEDULE_RECORDINGS", request));
        return;
    }

    QStringList slist("RESCHEDULE_RECORDINGS");
    slist << request;
    if (!gCoreContext || !gCoreContext->SendReceiveStringList(slist))
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Error rescheduling %1 in "
                    "ScheduledRecording::SendReschedule")
                .arg(request.value(0)));
    }
}
