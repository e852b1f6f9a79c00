#ifndef RECORDINGTYPES_H
#define RECORDINGTYPES_H

// The kind of a recording rule, as stored in record.type.
enum RecordingTypes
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

#endif // RECORDINGTYPES_H
