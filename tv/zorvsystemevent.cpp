#include "zorvsystemevent.h"

#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "recordinginfo.h"

void SendZorvSystemRecEvent(const QString &msg, const RecordingInfo *pginfo)
{
    if (!pginfo)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "ZorvSystemEventHandler: SendZorvSystemRecEvent() called with "
            "empty RecordingInfo");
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
