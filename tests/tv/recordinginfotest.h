#ifndef RECORDINGINFOTEST_H
#define RECORDINGINFOTEST_H

// Shared by the recording record suites: the rule suites' database and
// backend context, a channel, one showing built from every field, and the
// notices and reschedule requests the record sends.

#include <QDateTime>
#include <QList>
#include <QStringList>

#include "recordinginfo.h"
#include "recordingruletest.h"
#include "threads/mthreadpool.h"

// The showing of the tests: News "Pilot" on channel 1001 (call sign
// NEWS1) from 20:00 to 20:30 UTC.
const uint kChanID = 1001;
const QDateTime kStart(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC);
const QDateTime kEnd = kStart.addSecs(1800);

// Fields of the long constructor that the tests vary.
struct ShowingFields
{
    RecStatusTypes recstatus {rsUnknown};
    uint           recordid {0};
    uint           parentid {0};
    RecordingTypes rectype {kNotRecording};
    uint           findid {0};
    QString        programid;
    QString        subtitle {"Pilot"};
    QString        description {"The first one."};
    bool           reactivate {false};
    QDateTime      recstart {kStart};
    QDateTime      recend {kEnd};
};

inline RecordingInfo Showing(const ShowingFields &f = ShowingFields())
{
    RecordingInfo rec(
        "News", f.subtitle, f.description, 2, 5, "205", "Newscast", kChanID,
        "3", "NEWS1", "News Channel", "Default", "Default", "otherhost",
        "Default", 2026, 0, 0, "EP0001", f.programid, "ttvdb.py_1",
        ProgramInfo::kCategorySeries, 0, kStart, kEnd, f.recstart, f.recend,
        0.5F, QDate(2026, 2, 1), false, rsUnknown, f.reactivate, f.recordid,
        f.parentid, f.rectype, kDupsInAll, kDupCheckSubtitleAndDescription,
        1, 1, 1, f.findid, false, 0, 0, 0, false, 0, 0);
    rec.SetRecordingStatus(f.recstatus);
    return rec;
}

// A database time as the tables store it.
inline QString DbTime(const QDateTime &t)
{
    return t.toUTC().toString("yyyy-MM-dd hh:mm:ss");
}

class RecordingInfoTest : public RecordingRuleTest
{
  protected:
    void SetUp() override
    {
        RecordingRuleTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        for (const char *table :
             {"recorded", "recordedseek", "recordedmarkup", "oldrecorded",
              "credits", "recordedcredits", "programrating", "recordedrating",
              "recordedprogram", "channel", "recordingprofiles",
              "profilegroups"})
            Exec(QString("DELETE FROM %1").arg(table));
        Exec("INSERT INTO channel (chanid, channum, callsign, name, "
             "commmethod, outputfilters, sourceid, last_record) "
             "VALUES (1001, '3', 'NEWS1', 'News Channel', -1, 'filt', 1, "
             "'2000-01-01 00:00:00')");
    }
    void TearDown() override
    {
        // Notices still queued would reach the next test.
        MThreadPool::globalInstance()->waitForDone();
        RecordingRuleTest::TearDown();
    }

    // The update and list notices sent since the last call, once the
    // updater has sent what was queued.
    QStringList TakeNotices(void)
    {
        Drain();
        QStringList notices;
        notices.swap(m_notices);
        return notices;
    }

    // The reschedule requests sent since the last call, each whole.
    QList<QStringList> TakeReschedules(void)
    {
        Drain();
        QList<QStringList> requests;
        requests.swap(m_reschedules);
        return requests;
    }

    // A stored rule of the type; its id.
    static int AddRule(RecordingTypes type, int parentid = 0)
    {
        RecordingRule rule;
        rule.m_type = type;
        rule.m_title = "News";
        rule.m_parentRecID = parentid;
        rule.m_isOverride = parentid != 0;
        EXPECT_TRUE(rule.Save(false));
        return rule.m_recordID;
    }

  private:
    void Drain(void)
    {
        MThreadPool::globalInstance()->waitForDone();
        for (const EventRecorder::Entry &e : m_listener.Events())
        {
            if (e.first == "RESCHEDULE_RECORDINGS")
                m_reschedules << e.second;
            else if (e.first.startsWith("MASTER_UPDATE_PROG_INFO") ||
                     e.first.startsWith("RECORDING_LIST_CHANGE"))
                m_notices << e.first;
        }
        m_listener.Clear();
    }

    QStringList        m_notices;
    QList<QStringList> m_reschedules;
};

#endif
