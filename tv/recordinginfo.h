#ifndef RECORDINGINFO_H
#define RECORDINGINFO_H

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "programinfo.h"
#include "recordingtypes.h"
#include "zorvtvexp.h"

class RecordingRule;

// The ProgramInfo of one showing that is scheduled, being recorded or
// recorded, with the rule that governs it. Recorders keep their own
// copies, so a copy is independent: it never shares the rule, which each
// record loads for itself on first need.
class ZTV_PUBLIC RecordingInfo : public ProgramInfo
{
  public:
    // What the channel-and-time constructor found.
    enum LoadStatus
    {
        kLoadNothing           = 0,
        kLoadGuideProgram      = 1,
        kLoadUnknownForLiveTV  = 2,
        kLoadUnknownZeroLength = 3,
    };

    RecordingInfo(void);
    RecordingInfo(const RecordingInfo &other);
    // The desired times become the scheduled ones.
    explicit RecordingInfo(const ProgramInfo &other);
    // From the wire form at it, which is advanced past the record.
    RecordingInfo(QStringList::const_iterator &it,
                  QStringList::const_iterator listend);
    // The recording of the recorded row with this channel and start.
    RecordingInfo(uint chanid, const QDateTime &recstartts);
    // Every field at hand, for the scheduler's own rows.
    RecordingInfo(const QString &title, const QString &subtitle,
                  const QString &description, uint season, uint episode,
                  const QString &category, uint chanid,
                  const QString &chanstr, const QString &chansign,
                  const QString &channame, const QString &recgroup,
                  const QString &playgroup, const QString &seriesid,
                  const QString &programid, const QString &inetref,
                  int recpriority, const QDateTime &startts,
                  const QDateTime &endts, const QDateTime &recstartts,
                  const QDateTime &recendts, RecStatusTypes recstatus,
                  uint recordid, RecordingTypes rectype,
                  RecordingDupInTypes dupin, RecordingDupMethodType dupmethod,
                  uint findid, bool commfree);
    RecordingInfo(const QString &title, const QString &subtitle,
                  const QString &description, uint season, uint episode,
                  const QString &syndicatedepisode, const QString &category,
                  uint chanid, const QString &chanstr,
                  const QString &chansign, const QString &channame,
                  const QString &recgroup, const QString &playgroup,
                  const QString &hostname, const QString &storagegroup,
                  uint year, uint partnumber, uint parttotal,
                  const QString &seriesid, const QString &programid,
                  const QString &inetref, CategoryType cattype,
                  int recpriority, const QDateTime &startts,
                  const QDateTime &endts, const QDateTime &recstartts,
                  const QDateTime &recendts, float stars,
                  const QDate &originalAirDate, bool repeat,
                  RecStatusTypes oldrecstatus, bool reactivate,
                  uint recordid, uint parentid, RecordingTypes rectype,
                  RecordingDupInTypes dupin, RecordingDupMethodType dupmethod,
                  uint sourceid, uint inputid, uint cardid, uint findid,
                  bool commfree, uint subtitleType, uint videoproperties,
                  uint audioproperties, bool extraFlag, int extraValue1,
                  uint extraValue2);
    // The programme on the channel at desiredts: the guide's, else one
    // of unknown title, for live TV (genUnknown) until the next half hour
    // or the next guide programme, otherwise of zero length. A nonzero
    // maxHours caps how far a guide programme runs past desiredts.
    RecordingInfo(uint chanid, const QDateTime &desiredts, bool genUnknown,
                  uint maxHours = 0, LoadStatus *status = nullptr);

    RecordingInfo &operator=(const RecordingInfo &other);
    RecordingInfo &operator=(const ProgramInfo &other);

    // A clone of the same showing keeps the loaded rule; any other drops
    // it. From a plain ProgramInfo the added values are reset.
    void clone(const ProgramInfo &other,
               bool ignoreNonSerializedData = false) override;
    virtual void clone(const RecordingInfo &other,
                       bool ignoreNonSerializedData = false);
    void clear(void) override;
    ~RecordingInfo() override;

    // The record's own placeholders (%RECID%, %PARENTID%, %FINDID%,
    // %RECSTATUS%, %RECTYPE%, %REACTIVATE%), then the program's.
    void SubstituteMatches(QString &str) override;

    // UTC; invalid when not set.
    QDateTime GetDesiredStartTime(void) const { return m_desiredStart; }
    QDateTime GetDesiredEndTime(void) const { return m_desiredEnd; }
    void SetDesiredStartTime(const QDateTime &dt) { m_desiredStart = dt; }
    void SetDesiredEndTime(const QDateTime &dt) { m_desiredEnd = dt; }

    // "<chanid>_<ISO scheduled start>": the key of the showing, where the
    // recording key takes the recording start.
    QString MakeUniqueSchedulerKey(void) const;

    // The rule, loaded on first need: the stored one, or a fresh unsaved
    // one drawn from the program when the showing has none.
    RecordingTypes GetProgramRecordingStatus(void);
    QString GetProgramRecordingProfile(void) const;
    // Still owned by this record.
    RecordingRule *GetRecordingRule(void);
    // Takes the rule's id into the record as well.
    int getRecordID(void);
    // The job-queue type bits of the jobs the rule runs afterwards.
    int GetAutoRunJobs(void) const;

    // Rule changes; each saved one asks the scheduler to look again.
    void QuickRecord(void);
    void ApplyRecordStateChange(RecordingTypes newstate, bool save = true);
    void ApplyRecordRecPriorityChange(int newrecpriority);

    // Changes of the recording's recorded row, each announced.
    void ApplyRecordRecGroupChange(const QString &newrecgroup);
    void ApplyRecordPlayGroupChange(const QString &newplaygroup);
    void ApplyStorageGroupChange(const QString &newstoragegroup);
    // A null description leaves the stored one alone.
    void ApplyRecordRecTitleChange(const QString &newTitle,
                                   const QString &newSubtitle,
                                   const QString &newDescription);
    // Not announced.
    void ApplyRecordRecID(void);
    void ApplyTranscoderProfileChangeById(int id);
    // "Default" keeps the stored transcoder, "Autodetect" stores 0.
    void ApplyTranscoderProfileChange(const QString &profile) const;

    // When a recorder starts: the path name holds the target directory on
    // entry and the recording's file on return. The recording start moves
    // on by whole seconds past rows that already hold it. False when no
    // row could be written: the status is then rsFailed and nothing else
    // was stored or announced.
    bool StartedRecording(const QString &ext);
    // True when a new recorded row was written for the recording.
    static bool InsertProgram(const RecordingInfo *pg,
                              const RecordingRule *rule);
    // allowReRecord: the recording does not count as a duplicate.
    void FinishedRecording(bool allowReRecord);
    void UpdateRecordingEnd(void);
    void ReactivateRecording(void);

    // The showing's history in oldrecorded and oldfind, each change
    // followed by a check request to the scheduler.
    void AddHistory(bool resched = true, bool forcedup = false,
                    bool future = false);
    void DeleteHistory(void);
    void ForgetHistory(void);
    void SetDupHistory(void);

    // The title of made-up programmes; filled from the "UnknownTitle"
    // setting when first needed. Guarded by ProgramInfo::staticDataLock.
    static QString unknownTitle;

    // The showing's earlier status, refreshed by AddHistory.
    RecStatusTypes m_previousStatus {rsUnknown};
    // Values for the caller's own use, carried by copies.
    int            m_extraStatus {0};
    bool           m_extraFlag {false};
    int            m_extraValue1 {0};
    uint           m_extraValue2 {0};

  private:
    bool IsSameShowing(const ProgramInfo &other) const;
    void ResetAddedValues(void);
    void CopyAddedValues(const RecordingInfo &other);
    void LoadRecordingRule(void) const;
    // "RecordingInfo(<base name>): ", the prefix of the record's log lines.
    QString LogPrefix(void) const;

    QDateTime m_desiredStart;
    QDateTime m_desiredEnd;
    // Owned; made on first need, never copied.
    mutable RecordingRule *m_rule {nullptr};
};

#endif // RECORDINGINFO_H
