#ifndef PROGRAMINFO_H
#define PROGRAMINFO_H

// The one record for a programme: a guide showing, a scheduled or past
// showing, a recording or a media file.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

#include "autodeletedeque.h"
#include "recordingtypes.h"
#include "zorvexp.h"

class ProgramInfoUpdater;
class ZorvCommandTemplate;

// Marks of a recording or file: frame number to the kind of mark there.
using MarkMap = QMap<uint64_t, MarkTypes>;
// A position or duration map: frame number to byte offset or milliseconds.
using frm_offset_map_t = QMap<uint64_t, uint64_t>;

// Keeps position maps in memory instead of the database, for records that
// have no row (a file being transcoded, a stream). Records point at it
// without owning it; several may share one.
class ZORV_PUBLIC PMapDBReplacement
{
  public:
    PMapDBReplacement(void);
    ~PMapDBReplacement(void);
    PMapDBReplacement(const PMapDBReplacement &) = delete;
    PMapDBReplacement &operator=(const PMapDBReplacement &) = delete;

    QMutex                            *m_lock;
    QMap<MarkTypes, frm_offset_map_t>  m_maps;
};

enum ProgramFlag : uint32_t
{
    kFlagCommFlagged     = 0x00000001,
    kFlagCutList         = 0x00000002,
    kFlagAutoExpire      = 0x00000004,
    kFlagEditing         = 0x00000008,
    kFlagBookmark        = 0x00000010,
    kFlagEditingNow      = 0x00000020,
    kFlagCommFlagRunning = 0x00000040,
    kFlagDeletePending   = 0x00000080,
    kFlagTranscoded      = 0x00000100,
    kFlagWatched         = 0x00000200,
    kFlagPreserved       = 0x00000400,
    kFlagChanCommFree    = 0x00000800,
    kFlagRepeat          = 0x00001000,
    kFlagDuplicate       = 0x00002000,
    kFlagReactivate      = 0x00004000,
    kFlagIgnoreBookmark  = 0x00008000,
    kProgramInfoTypeMask = 0x000F0000,
    kFlagInUseRecording  = 0x00100000,
    kFlagInUsePlaying    = 0x00200000,
    kFlagInUseOther      = 0x00400000,
};

enum ProgramInfoType
{
    kProgramInfoRecording  = 0,
    kProgramInfoVideoFile  = 1,
    kProgramInfoVideoDVD   = 2,
    kProgramInfoHttpStream = 3,
    kProgramInfoRtspStream = 4,
    kProgramInfoVideoBD    = 5,
};

// The bits follow the members of the guide's set columns.
enum AudioProperty
{
    kAudioStereo       = 0x01,
    kAudioMono         = 0x02,
    kAudioSurround     = 0x04,
    kAudioDolby        = 0x08,
    kAudioHardHear     = 0x10,
    kAudioVisualImpair = 0x20,
};

enum VideoProperty
{
    kVideoHDTV       = 0x01,
    kVideoWidescreen = 0x02,
    kVideoAVC        = 0x04,
    kVideo720        = 0x08,
    kVideo1080       = 0x10,
    kVideoDamaged    = 0x20,
};

enum SubtitleType
{
    kSubtitleHardHear = 0x01,
    kSubtitleNormal   = 0x02,
    kSubtitleOnScreen = 0x04,
    kSubtitleSigned   = 0x08,   // does not fit the record's three bits
};

class ZORV_PUBLIC ProgramInfo
{
  public:
    // Stored in the database by its text form.
    enum CategoryType
    {
        kCategoryNone   = 0,
        kCategoryMovie  = 1,
        kCategorySeries = 2,
        kCategorySports = 3,
        kCategoryTVShow = 4,
    };

    enum Verbosity
    {
        kVerbosityFull          = 0,
        kVerbosityTitles        = 1,
        kVerbosityRecordingKey  = 2,
        kVerbositySchedulingKey = 3,
    };

    ProgramInfo(void);
    ProgramInfo(const ProgramInfo &other);
    // From the wire form: the whole list, or from a position that is
    // advanced past the record. A short list leaves a cleared record.
    explicit ProgramInfo(const QStringList &list);
    ProgramInfo(QStringList::const_iterator &it,
                QStringList::const_iterator listend);
    // The recording of the recorded row with this channel and start; a
    // cleared record when there is none.
    ProgramInfo(uint chanid, const QDateTime &recstartts);
    // One row of the recorded list.
    ProgramInfo(const QString &title, const QString &subtitle,
                const QString &description, uint season, uint episode,
                const QString &syndicatedepisode, const QString &category,
                uint chanid, const QString &channum, const QString &chansign,
                const QString &channame, const QString &chanplaybackfilters,
                const QString &recgroup, const QString &playgroup,
                const QString &pathname, const QString &hostname,
                const QString &storagegroup, const QString &seriesid,
                const QString &programid, const QString &inetref,
                int recpriority, uint64_t filesize,
                const QDateTime &startts, const QDateTime &endts,
                const QDateTime &recstartts, const QDateTime &recendts,
                float stars, uint year, uint partnumber, uint parttotal,
                const QDate &originalAirDate, const QDateTime &lastmodified,
                RecStatusTypes recstatus, uint recordid,
                RecordingDupInTypes dupin, RecordingDupMethodType dupmethod,
                uint findid, uint programflags, uint audioproperties,
                uint videoproperties, uint subtitleType);
    // One row of the past showings.
    ProgramInfo(const QString &title, const QString &subtitle,
                const QString &description, uint season, uint episode,
                const QString &category, uint chanid, const QString &channum,
                const QString &chansign, const QString &channame,
                const QString &seriesid, const QString &programid,
                const QString &inetref,
                const QDateTime &startts, const QDateTime &endts,
                const QDateTime &recstartts, const QDateTime &recendts,
                RecStatusTypes recstatus, uint recordid,
                RecordingTypes rectype, uint findid, bool duplicate);
    // One row of the guide, with the scheduler's plan for its timeslot
    // merged in.
    ProgramInfo(const QString &title, const QString &subtitle,
                const QString &description, const QString &syndicatedepisode,
                const QString &category, uint chanid, const QString &channum,
                const QString &chansign, const QString &channame,
                const QString &chanplaybackfilters,
                const QDateTime &startts, const QDateTime &endts,
                const QDateTime &recstartts, const QDateTime &recendts,
                const QString &seriesid, const QString &programid,
                CategoryType cattype, float stars, uint year,
                uint partnumber, uint parttotal, const QDate &originalAirDate,
                RecStatusTypes recstatus, uint recordid,
                RecordingTypes rectype, uint findid, bool commfree,
                bool repeat, uint videoprops, uint audioprops,
                uint subtitletype, const AutoDeleteDeque<ProgramInfo *> &schedList);
    // The base of a scheduler row; the recording record fills in the rest.
    ProgramInfo(const QString &title, const QString &subtitle,
                const QString &description, uint season, uint episode,
                const QString &category, uint chanid, const QString &channum,
                const QString &chansign, const QString &channame,
                const QString &chanplaybackfilters, const QString &recgroup,
                const QString &playgroup,
                const QDateTime &startts, const QDateTime &endts,
                const QDateTime &recstartts, const QDateTime &recendts,
                const QString &seriesid, const QString &programid,
                const QString &inetref);
    // The recording stored under this file name, else a record for the
    // file itself.
    explicit ProgramInfo(const QString &pathname);
    // A file of the video library.
    ProgramInfo(const QString &pathname, const QString &plot,
                const QString &title, const QString &subtitle,
                const QString &director, int season, int episode,
                const QString &inetref, uint length_in_minutes,
                uint year, const QString &programid);
    // A manual recording on a channel.
    ProgramInfo(const QString &title, uint chanid,
                const QDateTime &startts, const QDateTime &endts);
    ProgramInfo(const QString &title, const QString &category,
                const QDateTime &startts, const QDateTime &endts);
    ProgramInfo &operator=(const ProgramInfo &other);

    virtual void clone(const ProgramInfo &other,
                       bool ignoreNonSerializedData = false);
    virtual void clear(void);
    virtual ~ProgramInfo();

    // Wire form: 47 items appended to list.
    void ToStringList(QStringList &list) const;
    bool FromStringList(QStringList::const_iterator &it,
                        const QStringList::const_iterator &listend);

    QString toString(Verbosity v = kVerbosityFull, QString sep = ":",
                     QString grp = "\"") const;

    // Names the database stores, translated when a translation exists.
    static QString i18n(const QString &msg);
    static bool InitStatics(void);

    // Path name and what it points at.
    void SetPathname(const QString &pn) const;
    ProgramInfoType DiscoverProgramInfoType(void) const;
    QString GetPathname(void) const { return m_pathname; }
    QString GetBasename(void) const;
    bool HasPathname(void) const { return !m_pathname.isEmpty(); }
    bool IsPathSet(void) const { return GetBasename() != m_pathname; }
    bool IsLocal(void) const;
    bool IsZorvStream(void) const { return m_pathname.startsWith("zorv://"); }
    ProgramInfoType GetProgramInfoType(void) const
    {
        return ProgramInfoType((m_programFlags & kProgramInfoTypeMask) >> 16);
    }
    void SetProgramInfoType(ProgramInfoType t) const
    {
        m_programFlags &= ~uint32_t(kProgramInfoTypeMask);
        m_programFlags |= (uint32_t(t) << 16) & kProgramInfoTypeMask;
    }
    bool IsVideo(void) const { return GetProgramInfoType() != kProgramInfoRecording; }
    bool IsRecording(void) const { return !IsVideo(); }
    bool IsVideoFile(void) const { return GetProgramInfoType() == kProgramInfoVideoFile; }
    bool IsVideoDVD(void) const { return GetProgramInfoType() == kProgramInfoVideoDVD; }
    bool IsVideoBD(void) const { return GetProgramInfoType() == kProgramInfoVideoBD; }
    // The scheduler's reply for the normal plan (empty table) or for a
    // plan from another table; empty on any failure.
    static QStringList LoadFromScheduler(const QString &tmptable, int recordid);

    // Every displayable property as the text a theme shows under its key;
    // keys a branch does not write keep the caller's value.
    virtual void ToMap(QHash<QString, QString> &progMap,
                       bool showrerecord = false, uint star_range = 10) const;
    // Replaces the record's %NAME% placeholders in a text; others stay.
    // Only for texts that are shown or stored: a command that runs takes
    // the values as parameters through BindMatches.
    virtual void SubstituteMatches(QString &str);
    // Makes each placeholder of the record a positional parameter of the
    // template; the template must not outlive the record.
    void BindMatches(ZorvCommandTemplate &command);

    // The format with "<num>", "<sign>" and "<name>" replaced.
    QString ChannelText(const QString &format) const;
    uint32_t GetSecondsInRecording(void) const;
    QString GetCategoryTypeString(void) const;

    // The same episode, judged by this record's rule: not symmetric.
    bool IsSameProgram(const ProgramInfo &other) const;
    bool IsSameProgramWeakCheck(const ProgramInfo &other) const;
    bool IsSameTimeslot(const ProgramInfo &other) const;
    bool IsSameProgramTimeslot(const ProgramInfo &other) const;
    // A guide entry that names a series but no episode.
    bool IsGeneric(void) const;
    static bool UsingProgramIDAuthority(void);
    // Program ids carry an authority prefix when the listings mix them.
    static void CheckProgramIDAuthorities(void);
    bool IsSameRecording(const ProgramInfo &other) const
    {
        return m_chanId == other.m_chanId &&
               m_recStartTs == other.m_recStartTs;
    }

    QString GetTitle(void) const { return m_title; }
    QString GetSubtitle(void) const { return m_subtitle; }
    QString GetDescription(void) const { return m_description; }
    uint GetSeason(void) const { return m_season; }
    uint GetEpisode(void) const { return m_episode; }
    QString GetCategory(void) const { return m_category; }
    int GetRecordingPriority(void) const { return m_recPriority; }
    uint GetChanID(void) const { return m_chanId; }
    QString GetChanNum(void) const { return m_chanStr; }
    QString GetChannelSchedulingID(void) const { return m_chanSign; }
    QString GetChannelName(void) const { return m_chanName; }
    QString GetChannelPlaybackFilters(void) const { return m_chanPlaybackFilters; }
    QString GetRecordingGroup(void) const { return m_recGroup; }
    QString GetPlaybackGroup(void) const { return m_playGroup; }
    QString GetHostname(void) const { return m_hostname; }
    QString GetStorageGroup(void) const { return m_storageGroup; }
    QString GetSeriesID(void) const { return m_seriesId; }
    QString GetProgramID(void) const { return m_programId; }
    QString GetInetRef(void) const { return m_inetRef; }
    CategoryType GetCategoryType(void) const { return m_catType; }
    uint64_t GetFilesize(void) const { return m_filesize; }
    QDateTime GetScheduledStartTime(void) const { return m_startTs; }
    QString GetScheduledStartTime(uint32_t format) const;
    QDateTime GetScheduledEndTime(void) const { return m_endTs; }
    QString GetScheduledEndTime(uint32_t format) const;
    QDateTime GetRecordingStartTime(void) const { return m_recStartTs; }
    QString GetRecordingStartTime(uint32_t format) const;
    QDateTime GetRecordingEndTime(void) const { return m_recEndTs; }
    QString GetRecordingEndTime(uint32_t format) const;
    QDateTime GetLastModifiedTime(void) const { return m_lastModified; }
    QString GetLastModifiedTime(uint32_t format) const;
    float GetStars(void) const { return m_stars; }
    // A rating from 0 to range.
    uint GetStars(uint range) const;
    QDate GetOriginalAirDate(void) const { return m_originalAirDate; }
    uint GetPreferedInputID(void) const { return m_preferedInputId; }
    int GetRecordingPriority2(void) const { return m_recPriority2; }
    uint GetRecordingRuleID(void) const { return m_recordId; }
    uint GetParentRecordingRuleID(void) const { return m_parentId; }
    uint GetSourceID(void) const { return m_sourceId; }
    uint GetInputID(void) const { return m_inputId; }
    uint GetCardID(void) const { return m_cardId; }
    uint GetFindID(void) const { return m_findId; }
    uint32_t GetProgramFlags(void) const { return m_programFlags; }
    uint GetAudioProperties(void) const { return m_properties & 0x3F; }
    uint GetVideoProperties(void) const { return (m_properties & 0xFC0) >> 6; }
    uint GetSubtitleType(void) const { return m_properties >> 13; }
    uint16_t GetYearOfInitialRelease(void) const;
    uint16_t GetPartNumber(void) const { return m_partNumber; }
    uint16_t GetPartTotal(void) const { return m_partTotal; }
    RecStatusTypes GetRecordingStatus(void) const { return m_recStatus; }
    RecStatusTypes GetOldRecordingStatus(void) const { return m_oldRecStatus; }
    RecordingTypes GetRecordingRuleType(void) const { return m_recType; }
    RecordingDupInTypes GetDuplicateCheckSource(void) const { return m_dupIn; }
    RecordingDupMethodType GetDuplicateCheckMethod(void) const { return m_dupMethod; }
    AvailableStatusTypes GetAvailableStatus(void) const { return m_availableStatus; }
    QDateTime GetInUseMarkTime(void) const { return m_inUseMarkTime; }
    QString GetInUsePurpose(void) const { return m_inUseForWhat; }
    PMapDBReplacement *GetPositionMapDBReplacement(void) const { return m_positionMapDBReplacement; }

    bool HasCutlist(void) const { return m_programFlags & kFlagCutList; }
    bool IsAutoExpirable(void) const { return m_programFlags & kFlagAutoExpire; }
    bool IsBookmarkSet(void) const { return m_programFlags & kFlagBookmark; }
    bool IsDeletePending(void) const { return m_programFlags & kFlagDeletePending; }
    bool IsWatched(void) const { return m_programFlags & kFlagWatched; }
    bool IsPreserved(void) const { return m_programFlags & kFlagPreserved; }
    bool IsCommercialFree(void) const { return m_programFlags & kFlagChanCommFree; }
    bool IsRepeat(void) const { return m_programFlags & kFlagRepeat; }
    bool IsDuplicate(void) const { return m_programFlags & kFlagDuplicate; }
    bool IsReactivated(void) const { return m_programFlags & kFlagReactivate; }
    bool IsInUsePlaying(void) const { return m_programFlags & kFlagInUsePlaying; }

    void SetFlagging(bool on);
    void SetEditing(bool on);
    void SetReactivated(bool on);
    void SetIgnoreBookmark(bool on);

    void SetTitle(const QString &t);
    void SetCategory(const QString &c) { m_category = c; }
    void SetHostname(const QString &h) { m_hostname = h; }
    void SetSeriesID(const QString &id) { m_seriesId = id; }
    void SetProgramID(const QString &id) { m_programId = id; }
    void SetStorageGroup(const QString &g) { m_storageGroup = g; }
    void SetPlaybackGroup(const QString &g) { m_playGroup = g; }
    void SetRecordingGroup(const QString &g) { m_recGroup = g; }
    void SetFilesize(uint64_t sz) { m_filesize = sz; }
    void SetChanID(uint id) { m_chanId = id; }
    void SetSourceID(uint id) { m_sourceId = id; }
    void SetInputID(uint id) { m_inputId = id; }
    void SetCardID(uint id) { m_cardId = id; }
    void SetRecordingRuleID(uint id) { m_recordId = id; }
    void SetRecordingStatus(RecStatusTypes s) { m_recStatus = s; }
    void SetRecordingRuleType(RecordingTypes t) { m_recType = t; }
    void SetRecordingPriority(int p) { m_recPriority = p; }
    void SetRecordingPriority2(int p) { m_recPriority2 = p; }
    void SetCategoryType(CategoryType t) { m_catType = t; }
    void SetPositionMapDBReplacement(PMapDBReplacement *pmap) { m_positionMapDBReplacement = pmap; }
    void SetScheduledStartTime(const QDateTime &dt) { m_startTs = dt; }
    void SetScheduledEndTime(const QDateTime &dt) { m_endTs = dt; }
    void SetRecordingStartTime(const QDateTime &dt) { m_recStartTs = dt; }
    void SetRecordingEndTime(const QDateTime &dt) { m_recEndTs = dt; }
    // Fields the wire and the row loaders fill directly.
    void SetSubtitle(const QString &s) { m_subtitle = s; }
    void SetDescription(const QString &d) { m_description = d; }
    void SetStars(float stars) { m_stars = stars; }
    void SetProgramFlags(uint32_t flags) { m_programFlags = flags; }
    void SetProperties(uint audio, uint video, uint subtitle);
    // where names the caller in the log line of a change.
    void SetAvailableStatus(AvailableStatusTypes status, const QString &where);
    void SetLocalState(int8_t v1, int8_t v2, const QString &text)
    {
        m_userValue1 = v1;
        m_userValue2 = v2;
        m_userText = text;
    }
    int8_t GetUserValue1(void) const { return m_userValue1; }
    int8_t GetUserValue2(void) const { return m_userValue2; }
    QString GetUserText(void) const { return m_userText; }
    void SetInUsePurpose(const QString &purpose) { m_inUseForWhat = purpose; }

    // Identity of a recording: channel id and UTC start time, as the key
    // "<chanid>_<ISO start>" and in the file name "<chanid>_<yyyyMMddhhmmss>.ext".
    QString MakeUniqueKey(void) const
    {
        return MakeUniqueKey(m_chanId, m_recStartTs);
    }
    static QString MakeUniqueKey(uint chanid, const QDateTime &recstartts);
    // The outputs are written only where the Algorithms allow; callers
    // test the result, never the outputs.
    static bool ExtractKey(const QString &uniquekey, uint &chanid,
                           QDateTime &recstartts);
    static bool ExtractKeyFromPathname(const QString &pathname, uint &chanid,
                                       QDateTime &recstartts);
    static bool QueryKeyFromPathname(const QString &pathname, uint &chanid,
                                     QDateTime &recstartts);
    // Fills the record from its recorded row and the joined rows; a failed
    // load leaves a cleared record, never a mix of two recordings.
    bool LoadProgramFromRecorded(uint chanid, const QDateTime &recstartts);
    // Loads the record's own recording again, keeping its local state; on
    // failure the record stays as it was.
    bool Reload(void);
    // The column list of recorded rows with their channel, programme and
    // rule; ends in a blank for the caller's WHERE and ORDER BY.
    static const QString kFromRecordedQuery;

    // Files of a recording and how this host reaches them.
    QString CreateRecordBasename(const QString &ext) const;
    bool SaveBasename(const QString &basename);
    QString QueryBasename(void) const;
    QString GetPlaybackURL(bool checkMaster = false,
                           bool forceCheckLocal = false) const;
    // May replace the path name by the playback URL.
    bool IsFileReadable(void) const;
    QString DiscoverRecordingDirectory(void) const;
    bool QueryTuningInfo(QString &channum, QString &input) const;
    QString QueryInputDisplayName(void) const;

    // In-use marks in inuseprograms: one row per holder, host and use,
    // refreshed while held; rows older than an hour and a minute are stale.
    void MarkAsInUse(bool inuse, QString usedFor = "");
    void UpdateInUseMark(bool force = false);
    bool QueryIsInUse(QStringList &byWho) const;
    bool QueryIsInUse(QString &byWho) const;
    bool QueryIsDeleteCandidate(bool one_playback_allowed = false) const;
    // Recording key to the in-use flags of all hosts' fresh marks.
    static QMap<QString, uint32_t> QueryInUseMap(void);
    // Recording key to true for each recording with a running job of type.
    static QMap<QString, bool> QueryJobsRunning(int type);

    // Marks: a recording's in recordedmarkup, any other file's in
    // filemarkup under its storage-group relative path. Negative frame
    // bounds mean no bound on that side.
    void ClearMarkupMap(MarkTypes type = MARK_ALL, int64_t min_frame = -1,
                        int64_t max_frame = -1) const;
    void SaveMarkupMap(const MarkMap &marks, MarkTypes type = MARK_ALL,
                       int64_t min_frame = -1, int64_t max_frame = -1) const;
    void QueryMarkupMap(MarkMap &marks, MarkTypes type,
                        bool merge = false) const;
    static void QueryMarkupMap(const QString &video_pathname, MarkMap &marks,
                               MarkTypes type, bool merge = false);
    static void QueryMarkupMap(uint chanid, const QDateTime &recstartts,
                               MarkMap &marks, MarkTypes type,
                               bool merge = false);
    bool QueryMarkupFlag(MarkTypes type) const;
    void SaveMarkupFlag(MarkTypes type) const;
    void ClearMarkupFlag(MarkTypes type) const;
    bool QueryCutList(MarkMap &delMap, bool loadAutosave = false) const;
    void SaveCutList(const MarkMap &delMap, bool isAutoSave = false) const;
    void QueryCommBreakList(MarkMap &frames) const;
    void SaveCommBreakList(const MarkMap &frames) const;

    // Position and duration maps: recordedseek, filemarkup, or the
    // in-memory replacement when one is set.
    void QueryPositionMap(frm_offset_map_t &posMap, MarkTypes type) const;
    void ClearPositionMap(MarkTypes type) const;
    void SavePositionMap(frm_offset_map_t &posMap, MarkTypes type,
                         int64_t min_frame = -1, int64_t max_frame = -1) const;
    void SavePositionMapDelta(frm_offset_map_t &posMap, MarkTypes type) const;
    uint64_t QueryLastFrameInPosMap(void) const;

    // Stored state of a recording: each save writes its row, brings the
    // flag in memory up to date and queues a notice with the updater.
    void SaveFilesize(uint64_t fsize);
    uint64_t QueryFilesize(void) const;
    uint QueryMplexID(void) const;
    void SaveBookmark(uint64_t frame);
    uint64_t QueryBookmark(void) const;
    static uint64_t QueryBookmark(uint chanid, const QDateTime &recstartts);
    QDateTime QueryBookmarkTimeStamp(void) const;
    QStringList QueryDVDBookmark(const QString &serialid) const;
    void SaveDVDBookmark(const QStringList &fields) const;
    CategoryType QueryCategoryType(void) const;
    void SaveWatched(bool watchedFlag);
    bool QueryIsEditing(void) const;
    void SaveEditing(bool edit);
    void SaveDeletePendingFlag(bool deleteFlag);
    TranscodingStatuses QueryTranscodeStatus(void) const;
    void SaveTranscodeStatus(TranscodingStatuses trans);
    void SaveCommFlagged(CommFlagStatuses flag);
    void SavePreserve(bool preserveEpisode);
    void SaveAutoExpire(AutoExpireTypes autoExpire, bool updateDelete = false);
    void UpdateLastDelete(bool setTime) const;
    AutoExpireTypes QueryAutoExpire(void) const;
    void SaveSeasonEpisode(uint seas, uint ep);
    void SaveInetRef(const QString &inet);
    // The stored text as it is: the column and outside programs rely on it.
    static QString QueryRecordingGroupPassword(const QString &group);
    QString QueryRecordingGroup(void) const;
    uint QueryTranscoderID(void) const;
    void SendUpdateEvent(void);
    void SendAddedEvent(void) const;
    void SendDeletedEvent(void) const;

    // Stream attributes of a recording, as marks with a value; the
    // averages give the value that covered most of the recording.
    void SaveAspect(uint64_t frame, MarkTypes type, uint customAspect);
    void SaveFrameRate(uint64_t frame, uint framerate);
    void SaveResolution(uint64_t frame, uint width, uint height);
    void SaveTotalDuration(int64_t duration);
    void SaveTotalFrames(int64_t frames);
    void SaveVideoProperties(uint mask, uint video_property_flags);
    uint QueryAverageWidth(void) const;
    uint QueryAverageHeight(void) const;
    uint QueryAverageFrameRate(void) const;
    MarkTypes QueryAverageAspectRatio(void) const;
    int64_t QueryTotalDuration(void) const;
    int64_t QueryTotalFrames(void) const;

    static QMutex               staticDataLock;
    static ProgramInfoUpdater  *updater;

  protected:
    QString  m_title;
    QString  m_subtitle;
    QString  m_description;
    uint     m_season {0};
    uint     m_episode {0};
    QString  m_syndicatedEpisode;
    QString  m_category;
    int32_t  m_recPriority {0};
    uint32_t m_chanId {0};
    QString  m_chanStr;
    QString  m_chanSign;
    QString  m_chanName;
    QString  m_chanPlaybackFilters;
    QString  m_recGroup {"Default"};
    QString  m_playGroup {"Default"};
    mutable QString m_pathname;
    QString  m_hostname;
    QString  m_storageGroup {"Default"};
    QString  m_seriesId;
    QString  m_programId;
    QString  m_inetRef;
    CategoryType m_catType {kCategoryNone};
    uint64_t m_filesize {0};
    QDateTime m_startTs;
    QDateTime m_endTs;
    QDateTime m_recStartTs;
    QDateTime m_recEndTs;
    float    m_stars {0.0F};
    QDate    m_originalAirDate;
    QDateTime m_lastModified;
    QDateTime m_inUseMarkTime;
    uint32_t m_preferedInputId {0};
    int32_t  m_recPriority2 {0};
    uint32_t m_recordId {0};
    uint32_t m_parentId {0};
    uint32_t m_sourceId {0};
    uint32_t m_inputId {0};
    uint32_t m_cardId {0};
    uint32_t m_findId {0};
    mutable uint32_t m_programFlags {0};
    uint16_t m_properties {0};
    uint16_t m_year {0};
    uint16_t m_partNumber {0};
    uint16_t m_partTotal {0};
    RecStatusTypes m_recStatus {rsUnknown};
    RecStatusTypes m_oldRecStatus {rsUnknown};
    RecordingTypes m_recType {kNotRecording};
    RecordingDupInTypes m_dupIn {kDupsInAll};
    RecordingDupMethodType m_dupMethod {kDupCheckSubtitleAndDescription};
    AvailableStatusTypes m_availableStatus {asAvailable};
    int8_t   m_userValue1 {-1};
    int8_t   m_userValue2 {-1};
    QString  m_userText;
    QString  m_inUseForWhat;
    PMapDBReplacement *m_positionMapDBReplacement {nullptr};

  private:
    void ResetLocalState(void);
    bool LookupMatch(const QString &name, QString &value) const;
    void EmptyForWire(void);
    void Detach(void);
};

// "movie", "series", "sports", "tvshow"; empty for anything else.
ZORV_PUBLIC QString zorv_category_type_to_string(ProgramInfo::CategoryType type);
// The type of a stored text, compared exactly; none when nothing matches.
ZORV_PUBLIC ProgramInfo::CategoryType string_to_zorv_category_type(const QString &text);

// Clears the mask bits of flags and sets them again when on.
inline void set_flag(uint32_t &flags, uint32_t mask, bool on)
{
    flags &= ~mask;
    flags |= on ? mask : 0;
}

// Empty for a negative number; two digits pad a single digit with "0".
ZORV_PUBLIC QString format_season_and_episode(int seasEp, int digits);

ZORV_PUBLIC QString SkipTypeToString(int flags);
ZORV_PUBLIC std::deque<int> GetPreferredSkipTypeCombinations(void);

using ProgramList = AutoDeleteDeque<ProgramInfo *>;

// Program lists from the database; each clears its destination first.
// The clause is appended to a fixed query: it must be constant text whose
// values come in as named placeholders of the bindings, never pasted in.

// Guide listings; the clause begins with WHERE and may name program,
// channel and oldrecstatus. The schedule's plan is merged into each row.
ZORV_PUBLIC bool LoadFromProgram(ProgramList &destination, const QString &sql,
                                 const QMap<QString, QVariant> &bindings,
                                 const ProgramList &schedList);
// Past showings; the clause continues the condition with AND, or orders.
ZORV_PUBLIC bool LoadFromOldRecorded(ProgramList &destination,
                                     const QString &sql,
                                     const QMap<QString, QVariant> &bindings);
// The pending plan of the scheduler, parsed into records of TYPE; false,
// and an empty list, when a record is broken or the count is off.
template <typename TYPE>
bool LoadPendingFromScheduler(AutoDeleteDeque<TYPE *> &destination,
                              bool &hasConflicts,
                              const QString &altTable = QString(),
                              int recordid = -1)
{
    destination.clear();
    hasConflicts = false;

    QStringList slist = ProgramInfo::LoadFromScheduler(altTable, recordid);
    // The scheduler in this process hands its list over unchecked.
    if (slist.size() < 2)
        return false;

    hasConflicts = slist[0].toInt();

    QStringList::const_iterator sit = slist.cbegin() + 2;
    while (sit != slist.cend())
    {
        TYPE *p = new TYPE(sit, slist.cend());
        destination.push_back(p);
        if (!p->HasPathname() && !p->GetChanID())
        {
            destination.clear();
            return false;
        }
    }

    if (destination.size() != slist[1].toUInt())
    {
        destination.clear();
        return false;
    }
    return true;
}

template <typename TYPE>
bool LoadPendingFromScheduler(AutoDeleteDeque<TYPE *> &destination)
{
    bool dummyConflicts = false;
    return LoadPendingFromScheduler(destination, dummyConflicts);
}

// The start of the next recording and copies of the records that start
// then; either output may be null.
ZORV_PUBLIC bool GetNextRecordingList(QDateTime &nextRecordingStart,
                                      bool *hasConflicts = nullptr,
                                      std::vector<ProgramInfo> *list = nullptr);

// Recordings with the state the caller gathered: in-use flags by key,
// running flagging jobs by key and the keys recorders are writing now.
// sort > 0 ascending, < 0 descending by start, 0 as stored.
ZORV_PUBLIC bool LoadFromRecorded(ProgramList &destination,
                                  bool possiblyInProgress,
                                  const QMap<QString, uint32_t> &inUseMap,
                                  const QMap<QString, bool> &isJobRunning,
                                  const QMap<QString, ProgramInfo *> &recMap,
                                  int sort = 0);

// What holds a recording open; the texts are the uses in inuseprograms.
extern ZORV_PUBLIC const char *const kPlayerInUseID;
extern ZORV_PUBLIC const char *const kPIPPlayerInUseID;
extern ZORV_PUBLIC const char *const kPBPPlayerInUseID;
extern ZORV_PUBLIC const char *const kImportRecorderInUseID;
extern ZORV_PUBLIC const char *const kRecorderInUseID;
extern ZORV_PUBLIC const char *const kFileTransferInUseID;
extern ZORV_PUBLIC const char *const kTruncatingDeleteInUseID;
extern ZORV_PUBLIC const char *const kFlaggerInUseID;
extern ZORV_PUBLIC const char *const kTranscoderInUseID;
extern ZORV_PUBLIC const char *const kPreviewGeneratorInUseID;
extern ZORV_PUBLIC const char *const kJobQueueInUseID;
extern ZORV_PUBLIC const char *const kCCExtractorInUseID;

#endif // PROGRAMINFO_H
