#ifndef RECORDINGRULE_H
#define RECORDINGRULE_H

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>

#include "recordingtypes.h"
#include "zorvtvexp.h"

class ProgramInfo;

// One row of the record table: what the scheduler records (a showing, a
// search, a manual time window), how often, with which duplicate policy,
// where it is filed and which jobs run afterwards. A plain value class
// whose fields callers read and write directly; every save and delete
// asks the scheduler to look again.
class ZTV_PUBLIC RecordingRule
{
  public:
    // A new, unsaved rule with the defaults of the settings and the
    // default filters of the filter table.
    RecordingRule(void);

    // Reads row m_recordID. With asTemplate only the values a template
    // hands on are taken; the rule's own identity stays.
    bool Load(bool asTemplate = false);
    // The rule of the program, or a new one from the best template with
    // the program's data. The program must outlive the rule's use of it.
    bool LoadByProgram(const ProgramInfo *proginfo);
    // The template of the category, else of the category type, else the
    // "Default" one.
    bool LoadTemplate(const QString &category,
                      const QString &categoryType = "Default");
    // A search rule found by kind and text, or a new one from the
    // "Default" template.
    bool LoadBySearch(RecSearchTypes lsearch, const QString &textname,
                      const QString &forwhat, const QString &joininfo = "",
                      const ProgramInfo *pginfo = nullptr);
    bool ModifyPowerSearchByID(int rid, const QString &textname,
                               const QString &forwhat,
                               const QString &joininfo = "");
    // Turns a saved rule into an unsaved override of itself.
    bool MakeOverride(void);
    // Turns this unsaved rule into the template of a category ("Default"
    // in any letter case is the default template); the caller sets the
    // template type before saving.
    bool MakeTemplate(QString category);

    // Inserts or updates the row (in the test copy while one is in use).
    // False when the statement failed; the reschedule is asked for either
    // way when sendSig is set.
    bool Save(bool sendSig = true);
    bool Delete(bool sendSig = true);

    // Between on and off, saves go to a private copy of the rule table
    // named tmptable, under the "DiffSchedule" lock, so a changed rule can
    // be tried without touching the real one.
    void UseTempTable(bool usetemp, const QString &tmptable = "record_tmp");

    // The first failed check's text goes to msg.
    bool IsValid(QString &msg) const;

    void AssignProgramInfo(void);

    bool GetAutoExpire(void) const { return m_autoExpire; }
    bool IsLoaded(void) const { return m_loaded; }

    void ToMap(QHash<QString, QString> &infoMap) const;

    static unsigned GetDefaultFilter(void);
    static QString SearchTypeToString(RecSearchTypes searchType);
    static QStringList GetTemplateNames(void);

    int            m_recordID {-1};
    int            m_parentRecID {0};
    bool           m_isInactive {false};

    QString        m_title {""};
    QString        m_subtitle;
    QString        m_description;
    uint           m_season {0};
    uint           m_episode {0};
    QString        m_category;

    QTime          m_startTime;
    QDate          m_startDate;
    QTime          m_endTime;
    QDate          m_endDate;

    QString        m_seriesid;
    QString        m_programid;
    QString        m_inetref;

    int            m_channelid {0};
    QString        m_station;

    // 0 Saturday to 6 Friday, local time.
    int            m_findday {0};
    QTime          m_findtime {0, 0};
    // Day number of the local date: days since 1970-01-01 + 719528.
    int            m_findid {0};

    RecordingTypes m_type {kNotRecording};
    RecSearchTypes m_searchType {kNoSearch};
    int            m_recPriority {0};
    int            m_prefInput {0};
    int            m_startOffset {0};
    int            m_endOffset {0};
    RecordingDupMethodType m_dupMethod {kDupCheckSubtitleAndDescription};
    RecordingDupInTypes    m_dupIn {kDupsInAll};
    unsigned       m_filter {0};

    QString        m_recProfile;
    QString        m_recGroup {"Default"};
    QString        m_storageGroup {"Default"};
    QString        m_playGroup {"Default"};

    bool           m_autoExpire {false};
    int            m_maxEpisodes {0};
    bool           m_maxNewest {false};

    bool           m_autoCommFlag {true};
    bool           m_autoTranscode {false};
    int            m_transcoder {0};
    bool           m_autoUserJob1 {false};
    bool           m_autoUserJob2 {false};
    bool           m_autoUserJob3 {false};
    bool           m_autoUserJob4 {false};
    bool           m_autoMetadataLookup {true};

    // Kept by the scheduler; invalid when unset.
    QDateTime      m_nextRecording;
    QDateTime      m_lastRecorded;
    QDateTime      m_lastDeleted;
    int            m_averageDelay {100};

    // Where Save writes: "record", or the test copy.
    QString        m_recordTable {"record"};
    // The rule's row in the test copy.
    int            m_tempID {0};

    bool           m_isOverride {false};
    bool           m_isTemplate {false};
    // Category of the template the rule came from, or that it is.
    QString        m_template;

  private:
    // Runs the power-search condition once against the guide.
    bool PowerSearchRuns(void) const;

    // Not owned.
    const ProgramInfo *m_progInfo {nullptr};
    bool           m_loaded {false};
};

#endif // RECORDINGRULE_H
