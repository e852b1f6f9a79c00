#include "recordingtypes.h"

#include <QCoreApplication>

#include "dates/zorvdate.h"

namespace
{
QString tr(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("QObject", text, disambiguation);
}
} // namespace

QString toString(RecStatusTypes recstatus, unsigned int cardid)
{
    QString ret = "-";
    switch (recstatus)
    {
        case rsAborted:
            ret = tr("A", "RecStatusChar rsAborted"); break;
        case rsRecorded:
            ret = tr("R", "RecStatusChar rsRecorded"); break;
        case rsRecording:
        case rsTuning:
        case rsWillRecord:
        case rsOtherShowing:
        case rsOtherRecording:
        case rsOtherTuning:
            ret = QString::number(cardid); break;
        case rsDontRecord:
            ret = tr("X", "RecStatusChar rsDontRecord"); break;
        case rsPreviousRecording:
            ret = tr("P", "RecStatusChar rsPreviousRecording"); break;
        case rsCurrentRecording:
            ret = tr("R", "RecStatusChar rsCurrentRecording"); break;
        case rsEarlierShowing:
            ret = tr("E", "RecStatusChar rsEarlierShowing"); break;
        case rsTooManyRecordings:
            ret = tr("T", "RecStatusChar rsTooManyRecordings"); break;
        case rsCancelled:
            ret = tr("c", "RecStatusChar rsCancelled"); break;
        case rsMissed:
            ret = tr("M", "RecStatusChar rsMissed"); break;
        case rsMissedFuture:
            ret = "M"; break;
        case rsConflict:
            ret = tr("C", "RecStatusChar rsConflict"); break;
        case rsLaterShowing:
            ret = tr("L", "RecStatusChar rsLaterShowing"); break;
        case rsRepeat:
            ret = tr("r", "RecStatusChar rsRepeat"); break;
        case rsInactive:
            ret = tr("x", "RecStatusChar rsInactive"); break;
        case rsLowDiskSpace:
            ret = tr("K", "RecStatusChar rsLowDiskSpace"); break;
        case rsTunerBusy:
            ret = tr("B", "RecStatusChar rsTunerBusy"); break;
        case rsFailed:
            ret = tr("f", "RecStatusChar rsFailed"); break;
        case rsNotListed:
            ret = tr("N", "RecStatusChar rsNotListed"); break;
        case rsNeverRecord:
            ret = tr("V", "RecStatusChar rsNeverRecord"); break;
        case rsOffLine:
            ret = tr("F", "RecStatusChar rsOffLine"); break;
        case rsUnknown:
            break;
    }
    return ret.isEmpty() ? QString("-") : ret;
}

QString toString(RecStatusTypes recstatus, RecordingTypes rectype)
{
    if (recstatus == rsUnknown && rectype == kNotRecording)
        return tr("Not Recording");

    switch (recstatus)
    {
        case rsAborted:           return tr("Aborted");
        case rsRecorded:          return tr("Recorded");
        case rsRecording:         return tr("Recording");
        case rsTuning:            return tr("Tuning");
        case rsWillRecord:        return tr("Will Record");
        case rsDontRecord:        return tr("Don't Record");
        case rsPreviousRecording: return tr("Previously Recorded");
        case rsCurrentRecording:  return tr("Currently Recorded");
        case rsEarlierShowing:    return tr("Earlier Showing");
        case rsTooManyRecordings: return tr("Max Recordings");
        case rsCancelled:         return tr("Manual Cancel");
        case rsMissed:            return tr("Missed");
        // Kept out of the translations on purpose.
        case rsMissedFuture:      return "Missed Future";
        case rsConflict:          return tr("Conflicting");
        case rsLaterShowing:      return tr("Later Showing");
        case rsRepeat:            return tr("Repeat");
        case rsInactive:          return tr("Inactive");
        case rsLowDiskSpace:      return tr("Low Disk Space");
        case rsTunerBusy:         return tr("Tuner Busy");
        case rsFailed:            return tr("Recorder Failed");
        case rsNotListed:         return tr("Not Listed");
        case rsNeverRecord:       return tr("Never Record");
        case rsOffLine:           return tr("Recorder Off-Line");
        case rsOtherShowing:      return tr("Other Showing");
        case rsOtherRecording:    return tr("Other Recording");
        case rsOtherTuning:       return tr("Other Tuning");
        case rsUnknown:           break;
    }
    return tr("Unknown");
}

QString toDescription(RecStatusTypes recstatus, RecordingTypes rectype,
                      const QDateTime &recstartts)
{
    if (recstatus == rsUnknown && rectype == kNotRecording)
        return tr("This showing is not scheduled to record");

    if (recstatus < rsUnknown || recstatus == rsOtherShowing)
    {
        switch (recstatus)
        {
            case rsAborted:
                return tr("This showing was recorded but was aborted "
                          "before completion.");
            case rsRecorded:
                return tr("This showing was recorded.");
            case rsRecording:
                return tr("This showing is being recorded.");
            case rsTuning:
                return tr("The showing is being tuned.");
            case rsOtherRecording:
                return tr("This showing is being recorded on a different "
                          "channel.");
            case rsOtherTuning:
                return tr("The showing is being tuned on a different "
                          "channel.");
            case rsWillRecord:
                return tr("This showing will be recorded.");
            case rsOtherShowing:
                return tr("This showing will be recorded on a different "
                          "channel.");
            case rsMissed:
            case rsMissedFuture:
                return tr("This showing was not recorded because the "
                          "master backend was not running.");
            case rsCancelled:
                return tr("This showing was not recorded because it was "
                          "manually cancelled.");
            case rsLowDiskSpace:
                return tr("This showing was not recorded because there "
                          "wasn't enough disk space.");
            case rsTunerBusy:
                return tr("This showing was not recorded because the "
                          "recorder was already in use.");
            case rsFailed:
                return tr("This showing was not recorded because the "
                          "recorder failed.");
            default:
                return tr("The status of this showing is unknown.");
        }
    }

    bool future = recstartts > ZorvDate::current();
    QString reason;
    switch (recstatus)
    {
        case rsDontRecord:
            reason = tr("it was manually set to not record."); break;
        case rsPreviousRecording:
            reason = tr("this episode was previously recorded according to "
                        "the duplicate policy chosen for this title."); break;
        case rsCurrentRecording:
            reason = tr("this episode was previously recorded and is still "
                        "available in the list of recordings."); break;
        case rsEarlierShowing:
            reason = tr("this episode will be recorded at an earlier time "
                        "instead."); break;
        case rsTooManyRecordings:
            reason = tr("too many recordings of this program have already "
                        "been recorded."); break;
        case rsNotListed:
            reason = tr("this rule does not match any showings in the "
                        "current program listings."); break;
        case rsConflict:
            reason = tr("another program with a higher priority will be "
                        "recorded."); break;
        case rsLaterShowing:
            reason = tr("this episode will be recorded at a later time "
                        "instead."); break;
        case rsRepeat:
            reason = tr("this episode is a repeat."); break;
        case rsInactive:
            reason = tr("this recording rule is inactive."); break;
        case rsNeverRecord:
            reason = tr("it was marked to never be recorded."); break;
        case rsOffLine:
            reason = tr("the required recorder is off-line."); break;
        default:
            return future ? tr("This showing will not be recorded.")
                          : tr("This showing was not recorded.");
    }
    QString prefix = future
        ? tr("This showing will not be recorded because ")
        : tr("This showing was not recorded because ");
    return prefix + reason;
}

QString toUIState(RecStatusTypes recstatus)
{
    switch (recstatus)
    {
        case rsRecorded:
        case rsWillRecord:
        case rsOtherShowing:
            return "normal";
        case rsRecording:
        case rsTuning:
        case rsOtherRecording:
        case rsOtherTuning:
            return "running";
        case rsConflict:
        case rsOffLine:
        case rsTunerBusy:
        case rsFailed:
        case rsAborted:
        case rsMissed:
            return "error";
        case rsRepeat:
        case rsNeverRecord:
        case rsDontRecord:
            return "disabled";
        default:
            break;
    }
    return recstatus > rsEarlierShowing ? "warning" : "disabled";
}

QString toString(AvailableStatusTypes status)
{
    switch (status)
    {
        case asAvailable:       return "Available";
        case asNotYetAvailable: return "NotYetAvailable";
        case asPendingDelete:   return "PendingDelete";
        case asFileNotFound:    return "FileNotFound";
        case asZeroByte:        return "ZeroByte";
        case asDeleted:         return "Deleted";
    }
    return QString("Unknown(%1)").arg(int(status));
}

QString toString(MarkTypes type)
{
    switch (type)
    {
        case MARK_ALL:           return "ALL";
        case MARK_UNSET:         return "UNSET";
        case MARK_TMP_CUT_END:   return "TMP_CUT_END";
        case MARK_TMP_CUT_START: return "TMP_CUT_START";
        case MARK_UPDATED_CUT:   return "UPDATED_CUT";
        case MARK_PLACEHOLDER:   return "PLACEHOLDER";
        case MARK_CUT_END:       return "CUT_END";
        case MARK_CUT_START:     return "CUT_START";
        case MARK_BOOKMARK:      return "BOOKMARK";
        case MARK_BLANK_FRAME:   return "BLANK_FRAME";
        case MARK_COMM_START:    return "COMM_START";
        case MARK_COMM_END:      return "COMM_END";
        case MARK_GOP_START:     return "GOP_START";
        case MARK_KEYFRAME:      return "KEYFRAME";
        case MARK_SCENE_CHANGE:  return "SCENE_CHANGE";
        case MARK_GOP_BYFRAME:   return "GOP_BYFRAME";
        case MARK_ASPECT_1_1:    return "ASPECT_1_1 (depreciated)";
        case MARK_ASPECT_4_3:    return "ASPECT_4_3";
        case MARK_ASPECT_16_9:   return "ASPECT_16_9";
        case MARK_ASPECT_2_21_1: return "ASPECT_2_21_1";
        case MARK_ASPECT_CUSTOM: return "ASPECT_CUSTOM";
        case MARK_VIDEO_WIDTH:   return "VIDEO_WIDTH";
        case MARK_VIDEO_HEIGHT:  return "VIDEO_HEIGHT";
        case MARK_VIDEO_RATE:    return "VIDEO_RATE";
        case MARK_DURATION_MS:   return "DURATION_MS";
        case MARK_TOTAL_FRAMES:  return "TOTAL_FRAMES";
    }
    return "unknown";
}

int RecTypePrecedence(RecordingTypes rectype)
{
    switch (rectype)
    {
        case kNotRecording:   return 0;
        case kDontRecord:     return 1;
        case kOverrideRecord: return 2;
        case kSingleRecord:   return 3;
        case kOneRecord:      return 4;
        case kWeeklyRecord:   return 6;
        case kDailyRecord:    return 8;
        case kAllRecord:      return 9;
        case kTemplateRecord: return 0;
    }
    return 11;
}

QString toString(RecordingTypes rectype)
{
    switch (rectype)
    {
        case kSingleRecord:   return tr("Single Record");
        case kAllRecord:      return tr("Record All");
        case kOneRecord:      return tr("Record One");
        case kDailyRecord:    return tr("Record Daily");
        case kWeeklyRecord:   return tr("Record Weekly");
        case kOverrideRecord:
        case kDontRecord:     return tr("Override Recording");
        case kTemplateRecord: return tr("Template Recording");
        case kNotRecording:   break;
    }
    return tr("Not Recording");
}

QString toRawString(RecordingTypes rectype)
{
    switch (rectype)
    {
        case kSingleRecord:   return "Single Record";
        case kAllRecord:      return "Record All";
        case kOneRecord:      return "Record One";
        case kDailyRecord:    return "Record Daily";
        case kWeeklyRecord:   return "Record Weekly";
        case kOverrideRecord:
        case kDontRecord:     return "Override Recording";
        // A template is stored as "not recording" by the programs that
        // read these strings.
        case kTemplateRecord:
        case kNotRecording:   break;
    }
    return "Not Recording";
}

QChar toQChar(RecordingTypes rectype)
{
    QString ret;
    switch (rectype)
    {
        case kSingleRecord:
            ret = tr("S", "RecTypeChar kSingleRecord"); break;
        case kDailyRecord:
            ret = tr("D", "RecTypeChar kDailyRecord"); break;
        case kAllRecord:
            ret = tr("A", "RecTypeChar kAllRecord"); break;
        case kWeeklyRecord:
            ret = tr("W", "RecTypeChar kWeeklyRecord"); break;
        case kOneRecord:
            ret = tr("1", "RecTypeChar kOneRecord"); break;
        case kTemplateRecord:
            ret = tr("T", "RecTypeChar kTemplateRecord"); break;
        case kOverrideRecord:
        case kDontRecord:
            ret = tr("O", "RecTypeChar kOverrideRecord/kDontRecord"); break;
        case kNotRecording:
            break;
    }
    return ret.isEmpty() ? QChar(' ') : ret.at(0);
}

RecordingTypes recTypeFromString(const QString &type)
{
    const QString t = type.toLower();
    if (t == "not recording" || t == "not")
        return kNotRecording;
    if (t == "single record" || t == "single")
        return kSingleRecord;
    if (t == "record all" || t == "all")
        return kAllRecord;
    if (t == "record one" || t == "one" || t == "find one" || t == "findone")
        return kOneRecord;
    if (t == "record daily" || t == "daily" || t == "find daily" ||
        t == "finddaily")
        return kDailyRecord;
    if (t == "record weekly" || t == "weekly" || t == "find weekly" ||
        t == "findweekly")
        return kWeeklyRecord;
    if (t == "template")
        return kTemplateRecord;
    if (t == "override recording" || t == "override")
        return kOverrideRecord;
    return kDontRecord;
}

QString toRawString(RecordingDupInTypes recdupin)
{
    switch (recdupin)
    {
        case kDupsInCurrent:   return "Current Recordings";
        case kDupsInPrevious:  return "Previous Recordings";
        case kDupsInAll:       return "All Recordings";
        case kDupsNewEpisodes: return "New Episodes Only";
    }
    return "Unknown";
}

RecordingDupInTypes dupInFromString(const QString &type)
{
    const QString t = type.toLower();
    if (t == "current recordings" || t == "current")
        return kDupsInCurrent;
    if (t == "previous recordings" || t == "previous")
        return kDupsInPrevious;
    if (t == "all recordings" || t == "all")
        return kDupsInAll;
    if (t == "new episodes only" || t == "new")
        return kDupsNewEpisodes;
    return kDupsInAll;
}

QString toRawString(RecordingDupMethodType duptype)
{
    switch (duptype)
    {
        case kDupCheckNone:                    return "None";
        case kDupCheckSubtitle:                return "Subtitle";
        case kDupCheckDescription:             return "Description";
        case kDupCheckSubtitleAndDescription:  return "Subtitle and Description";
        case kDupCheckSubtitleThenDescription: return "Subtitle then Description";
    }
    return "Unknown";
}

RecordingDupMethodType dupMethodFromString(const QString &type)
{
    const QString t = type.toLower();
    if (t == "none")
        return kDupCheckNone;
    if (t == "subtitle")
        return kDupCheckSubtitle;
    if (t == "description")
        return kDupCheckDescription;
    if (t == "subtitle and description" || t == "subtitleanddescription")
        return kDupCheckSubtitleAndDescription;
    if (t == "subtitle then description" || t == "subtitlethendescription")
        return kDupCheckSubtitleThenDescription;
    return kDupCheckSubtitleAndDescription;
}

QString toRawString(RecSearchTypes searchtype)
{
    switch (searchtype)
    {
        case kNoSearch:      return "None";
        case kPowerSearch:   return "Power Search";
        case kTitleSearch:   return "Title Search";
        case kKeywordSearch: return "Keyword Search";
        case kPeopleSearch:  return "People Search";
        case kManualSearch:  return "Manual Search";
    }
    return "Unknown";
}

RecSearchTypes searchTypeFromString(const QString &type)
{
    const QString t = type.toLower();
    if (t == "none")
        return kNoSearch;
    if (t == "power search" || t == "power")
        return kPowerSearch;
    if (t == "title search" || t == "title")
        return kTitleSearch;
    if (t == "keyword search" || t == "keyword")
        return kKeywordSearch;
    if (t == "people search" || t == "people")
        return kPeopleSearch;
    if (t == "manual search" || t == "manual")
        return kManualSearch;
    return kNoSearch;
}
