#ifndef RECORDINGTYPES_H
#define RECORDINGTYPES_H

// The small vocabulary of recordings that records, the database and the
// wire share: status of a showing, kind of record rule, duplicate and
// search settings, mark types, availability and the stored states.

#include <QChar>
#include <QDateTime>
#include <QString>

#include "zorvexp.h"

enum RecStatusTypes : signed char
{
    rsOtherRecording    = -13,
    rsOtherTuning       = -12,
    rsMissedFuture      = -11,
    rsTuning            = -10,
    rsFailed            = -9,
    rsTunerBusy         = -8,
    rsLowDiskSpace      = -7,
    rsCancelled         = -6,
    rsMissed            = -5,
    rsAborted           = -4,
    rsRecorded          = -3,
    rsRecording         = -2,
    rsWillRecord        = -1,
    rsUnknown           = 0,
    rsDontRecord        = 1,
    rsPreviousRecording = 2,
    rsCurrentRecording  = 3,
    rsEarlierShowing    = 4,
    rsTooManyRecordings = 5,
    rsNotListed         = 6,
    rsConflict          = 7,
    rsLaterShowing      = 8,
    rsRepeat            = 9,
    rsInactive          = 10,
    rsNeverRecord       = 11,
    rsOffLine           = 12,
    rsOtherShowing      = 13,
};

// The kind of a record rule, as stored in record.type.
enum RecordingTypes : unsigned char
{
    kNotRecording   = 0,
    kSingleRecord   = 1,
    kDailyRecord    = 2,
    kAllRecord      = 4,
    kWeeklyRecord   = 5,
    kOneRecord      = 6,
    kOverrideRecord = 7,
    kDontRecord     = 8,
    kTemplateRecord = 11,
};

enum RecordingDupInTypes : unsigned char
{
    kDupsInCurrent   = 0x01,
    kDupsInPrevious  = 0x02,
    kDupsInAll       = 0x0F,
    kDupsNewEpisodes = 0x10,
};

// Bits: the comparison of programmes tests them one by one.
enum RecordingDupMethodType : unsigned char
{
    kDupCheckNone                    = 0x01,
    kDupCheckSubtitle                = 0x02,
    kDupCheckDescription             = 0x04,
    kDupCheckSubtitleAndDescription  = 0x06,
    kDupCheckSubtitleThenDescription = 0x08,
};

enum RecSearchTypes
{
    kNoSearch      = 0,
    kPowerSearch   = 1,
    kTitleSearch   = 2,
    kKeywordSearch = 3,
    kPeopleSearch  = 4,
    kManualSearch  = 5,
};

// Stored as these numbers in the mark tables.
enum MarkTypes
{
    MARK_ALL           = -100,
    MARK_UNSET         = -10,
    MARK_TMP_CUT_END   = -5,
    MARK_TMP_CUT_START = -4,
    MARK_UPDATED_CUT   = -3,
    MARK_PLACEHOLDER   = -2,
    MARK_CUT_END       = 0,
    MARK_CUT_START     = 1,
    MARK_BOOKMARK      = 2,
    MARK_BLANK_FRAME   = 3,
    MARK_COMM_START    = 4,
    MARK_COMM_END      = 5,
    MARK_GOP_START     = 6,
    MARK_KEYFRAME      = 7,
    MARK_SCENE_CHANGE  = 8,
    MARK_GOP_BYFRAME   = 9,
    MARK_ASPECT_1_1    = 10,
    MARK_ASPECT_4_3    = 11,
    MARK_ASPECT_16_9   = 12,
    MARK_ASPECT_2_21_1 = 13,
    MARK_ASPECT_CUSTOM = 14,
    MARK_VIDEO_WIDTH   = 30,
    MARK_VIDEO_HEIGHT  = 31,
    MARK_VIDEO_RATE    = 32,
    MARK_DURATION_MS   = 33,
    MARK_TOTAL_FRAMES  = 34,
};

enum AvailableStatusTypes : unsigned char
{
    asAvailable       = 0,
    asNotYetAvailable = 1,
    asPendingDelete   = 2,
    asFileNotFound    = 3,
    asZeroByte        = 4,
    asDeleted         = 5,
};

enum TranscodingStatuses
{
    kTranscodingNotTranscoded = 0,
    kTranscodingComplete      = 1,
    kTranscodingRunning       = 2,
};

enum CommFlagStatuses
{
    kCommFlagNotFlagged = 0,
    kCommFlagDone       = 1,
    kCommFlagProcessing = 2,
    kCommFlagCommFree   = 3,
};

enum AutoExpireTypes
{
    kDisableAutoExpire = 0,
    kNormalAutoExpire  = 1,
    kLiveTVAutoExpire  = 10000,
};

// One character: a letter, the card number while (to be) recorded, or "-".
ZORV_PUBLIC QString toString(RecStatusTypes recstatus, unsigned int cardid);
ZORV_PUBLIC QString toString(RecStatusTypes recstatus, RecordingTypes rectype);
ZORV_PUBLIC QString toDescription(RecStatusTypes recstatus,
                                  RecordingTypes rectype,
                                  const QDateTime &recstartts);
ZORV_PUBLIC QString toUIState(RecStatusTypes recstatus);
ZORV_PUBLIC QString toString(AvailableStatusTypes status);
ZORV_PUBLIC QString toString(MarkTypes type);

ZORV_PUBLIC int RecTypePrecedence(RecordingTypes rectype);
ZORV_PUBLIC QString toString(RecordingTypes rectype);
ZORV_PUBLIC QString toRawString(RecordingTypes rectype);
ZORV_PUBLIC QChar toQChar(RecordingTypes rectype);
ZORV_PUBLIC RecordingTypes recTypeFromString(const QString &type);

ZORV_PUBLIC QString toRawString(RecordingDupInTypes recdupin);
ZORV_PUBLIC RecordingDupInTypes dupInFromString(const QString &type);
ZORV_PUBLIC QString toRawString(RecordingDupMethodType duptype);
ZORV_PUBLIC RecordingDupMethodType dupMethodFromString(const QString &type);
ZORV_PUBLIC QString toRawString(RecSearchTypes searchtype);
ZORV_PUBLIC RecSearchTypes searchTypeFromString(const QString &type);

#endif // RECORDINGTYPES_H
