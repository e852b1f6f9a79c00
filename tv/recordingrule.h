#ifndef RECORDINGRULE_H
#define RECORDINGRULE_H

#include <QString>

#include "recordingtypes.h"
#include "zorvtvexp.h"

// One row of the record table. This holds the fields a rule template
// needs; schedule, search and override handling live with the scheduler.
class ZTV_PUBLIC RecordingRule
{
  public:
    // A new, unsaved rule with the defaults of the settings.
    RecordingRule(void);

    // Turns this unsaved rule into the template of a category ("Default"
    // in any letter case is the default template) and takes the values of
    // the existing template of that category, or of the default one.
    // False, changing nothing, when the rule is already stored.
    bool MakeTemplate(const QString &category);

    // Inserts the rule (no record id yet) or updates its row. With
    // sendSig false no reschedule is asked for.
    bool Save(bool sendSig = true);

    int            m_recordID {-1};
    RecordingTypes m_type {kNotRecording};
    QString        m_title;
    QString        m_category;
    QString        m_profile {"Default"};
    QString        m_recGroup {"Default"};
    QString        m_storageGroup {"Default"};
    QString        m_playGroup {"Default"};
    int            m_recPriority {0};
    int            m_autoExpire {0};
    int            m_maxEpisodes {0};
    bool           m_maxNewest {false};
    int            m_startOffset {0};
    int            m_endOffset {0};
    int            m_dupMethod {6};
    int            m_dupIn {15};
    int            m_filter {0};
    bool           m_autoTranscode {false};
    bool           m_autoCommFlag {false};
    bool           m_autoUserJob1 {false};
    bool           m_autoUserJob2 {false};
    bool           m_autoUserJob3 {false};
    bool           m_autoUserJob4 {false};
    bool           m_autoMetadata {false};
    int            m_transcoder {0};
    bool           m_isTemplate {false};

  private:
    bool LoadTemplate(const QString &category);
};

#endif // RECORDINGRULE_H
