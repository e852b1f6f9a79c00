// The recorder controller's scheduled recordings: pending notices, cards
// of shared input groups, start, extension, refusal, stop and completion
// with the jobs each recording carries, on import cards of a real
// database with two controllers in one backend process.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <QSemaphore>

#include "dates/zorvdate.h"
#include "jobqueue.h"
#include "livetvchain.h"
#include "recordingprofile.h"
#include "tvrectest.h"

using namespace tvrectest;

namespace {

class TVRecRecording : public TVRecCardTest
{
  protected:
    // A rule with the given automatic jobs; its id.
    static uint AddRule(bool commflag, bool transcode, bool metadata)
    {
        RecordingRule rule;
        rule.m_title = "Show";
        rule.m_type = kSingleRecord;
        rule.m_autoCommFlag = commflag;
        rule.m_autoTranscode = transcode;
        rule.m_autoMetadataLookup = metadata;
        rule.m_autoUserJob1 = false;
        rule.m_autoUserJob2 = false;
        rule.m_autoUserJob3 = false;
        rule.m_autoUserJob4 = false;
        rule.m_recProfile = "Default";
        EXPECT_TRUE(rule.Save(false));
        return rule.m_recordID;
    }

    // The jobs queued for a channel: "type|status".
    QStringList Jobs(uint chanid)
    {
        return Rows(QString("SELECT type, status FROM jobqueue WHERE chanid = "
                            "%1 ORDER BY type").arg(chanid));
    }
};

} // namespace

TEST_F(TVRecRecording, PendingRecordingsAreAnnouncedRevokedAndDropped)
{
    auto rec = Controller(m_card);
    ProgramInfo p = Showing(m_card, m_input, 1071, kBase, 600);
    QStringList wire;
    p.ToStringList(wire);

    const QString ask = QString("ASK_RECORDING %1 0 0 0").arg(m_card);
    rec->RecordPending(&p, 0, false);
    ASSERT_TRUE(m_events.WaitFor(ask));
    QList<EventRecorder::Entry> events = m_events.Events();
    for (const auto &e : events)
    {
        if (e.first == ask)
        {
            EXPECT_EQ(e.second, wire);
        }
    }
    rec->Passes(2);
    EXPECT_EQ(m_events.Count(ask), 1);

    // A revocation goes out once more, with -1.
    rec->RecordPending(&p, -1, false);
    bool askUser = true, revoked = false, cancelled = false;
    ASSERT_TRUE(rec->PendingFlags(m_card, askUser, revoked, cancelled));
    EXPECT_TRUE(cancelled);
    const QString revoke = QString("ASK_RECORDING %1 -1 0 0").arg(m_card);
    ASSERT_TRUE(m_events.WaitFor(revoke));
    rec->Passes(2);
    EXPECT_EQ(m_events.Count(revoke), 1);
    ASSERT_TRUE(rec->PendingFlags(m_card, askUser, revoked, cancelled));
    EXPECT_FALSE(askUser);
    EXPECT_FALSE(revoked);
    EXPECT_TRUE(cancelled);

    // Half a minute after its start it goes stale.
    RecLogCapture log;
    SetClock(kBase.addSecs(31));
    ASSERT_TRUE(rec->PassUntil([&] { return rec->PendingCount() == 0; }));
    EXPECT_TRUE(log.Collect().contains(QString(
        "TVRec[%1]: Deleting stale pending recording %1 'Show'")
        .arg(m_card).toUtf8()));
}

TEST_F(TVRecRecording, BusyNowOrWithinTheWindow)
{
    auto rec = Controller(m_card);
    TunedInputInfo busy;
    EXPECT_FALSE(rec->IsBusy(&busy, 0));

    // Due in ten seconds: busy only with a window that reaches it.
    ProgramInfo p = Showing(m_card, m_input, 1073, kBase.addSecs(10), 600);
    rec->RecordPending(&p, 10, false);
    EXPECT_FALSE(rec->IsBusy(&busy, 0));
    EXPECT_TRUE(rec->IsBusy(&busy, 10));
    EXPECT_EQ(busy.inputid, m_input);
    EXPECT_EQ(busy.chanid, 1073U);
    EXPECT_EQ(busy.sourceid, m_source);
    EXPECT_EQ(busy.mplexid, 0U);  // 32767 is no multiplex
    SetClock(kBase.addSecs(10));
    EXPECT_TRUE(rec->IsBusy(nullptr, 0));

    // Recording, it is busy on its current input whatever the window.
    ProgramInfo q = Showing(m_card, m_input, 1071, kBase.addSecs(10), 600);
    ASSERT_EQ(rec->StartRecording(&q), rsTuning);
    EXPECT_TRUE(rec->IsBusy(&busy, 0));
    EXPECT_EQ(busy.inputid, m_input);
}

class TVRecGroups : public TVRecRecording
{
  protected:
    void SetUp(void) override
    {
        TVRecRecording::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A second card on the same source, in one input group with the
        // first, tuned to the multiplex of channel 5.
        m_sibling = AddImportCard(m_siblingInput);
        for (uint input : {m_input, m_siblingInput})
            ASSERT_TRUE(Exec(QString("INSERT INTO inputgroup VALUES "
                                     "(%1, 10, 'shared')").arg(input)));
        ResetInputGroupMapForTesting();
        m_rec = Controller(m_card);
        m_sib = Controller(m_sibling);
    }
    void TearDown(void) override
    {
        m_sib.reset();
        m_rec.reset();
        TVRecRecording::TearDown();
    }

    // The sibling records channel 5, multiplex 1.
    void SiblingRecords(void)
    {
        ProgramInfo s = Showing(m_sibling, m_siblingInput, 1071, kBase, 3600,
                                "Sibling");
        ASSERT_EQ(m_sib->StartRecording(&s), rsTuning);
        ASSERT_EQ(m_sib->GetState(), kState_RecordingOnly);
    }

    uint m_sibling {0};
    uint m_siblingInput {0};
    std::unique_ptr<TestTVRec> m_rec;
    std::unique_ptr<TestTVRec> m_sib;
};

TEST_F(TVRecGroups, SiblingsHearOfPendingRecordingsUnderTheirOwnId)
{
    ProgramInfo p = Showing(m_card, m_input, 1072, kBase.addSecs(60), 600);
    m_rec->RecordPending(&p, 60, true);
    // The sibling holds the entry under the recording card and asks with
    // its own id.
    EXPECT_TRUE(m_events.WaitFor(QString("ASK_RECORDING %1 60 0 1").arg(m_card)));
    EXPECT_TRUE(m_events.WaitFor(QString("ASK_RECORDING %1 60 0 1").arg(m_sibling)));
    bool a, r, c;
    EXPECT_TRUE(m_sib->PendingFlags(m_card, a, r, c));
    EXPECT_FALSE(m_sib->PendingFlags(m_sibling, a, r, c));
}

TEST_F(TVRecGroups, ASiblingOnAnotherMultiplexIsStopped)
{
    SiblingRecords();
    ProgramInfo p = Showing(m_card, m_input, 1072, kBase, 600);
    m_rec->RecordPending(&p, 0, false);

    RecLogCapture log;
    EXPECT_EQ(m_rec->StartRecording(&p), rsTuning);
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: Attempting to stop card %2 "
                                      "in state RecordingOnly")
                                  .arg(m_card).arg(m_sibling).toUtf8()));
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: Stopping recording on %2, "
                                      "succeeded")
                                  .arg(m_card).arg(m_sibling).toUtf8()));
    EXPECT_EQ(m_sib->GetState(), kState_None);
    EXPECT_EQ(m_rec->GetState(), kState_RecordingOnly);
}

TEST_F(TVRecGroups, ASiblingOnTheSameMultiplexIsLeftAlone)
{
    SiblingRecords();
    ProgramInfo p = Showing(m_card, m_input, 1071, kBase, 600);
    m_rec->RecordPending(&p, 0, false);
    EXPECT_EQ(m_rec->StartRecording(&p), rsTuning);
    EXPECT_EQ(m_sib->GetState(), kState_RecordingOnly);
}

TEST_F(TVRecGroups, AFailedStopCancelsTheRecording)
{
    SiblingRecords();
    m_sib->m_refuseStop = true;
    ProgramInfo p = Showing(m_card, m_input, 1072, kBase, 600);
    m_rec->RecordPending(&p, 0, false);

    RecLogCapture log;
    EXPECT_EQ(m_rec->StartRecording(&p), rsCancelled);
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("Stopping recording on %1, failed")
                                  .arg(m_sibling).toUtf8()));
    EXPECT_TRUE(text.contains("But a user has canceled this recording"));
    EXPECT_EQ(m_rec->GetState(), kState_None);
    EXPECT_EQ(m_sib->GetState(), kState_RecordingOnly);
    EXPECT_EQ(m_rec->PendingCount(), 0U);
    // The sibling heard the revocation.
    bool a, r, c;
    ASSERT_TRUE(m_sib->PendingFlags(m_card, a, r, c));
    EXPECT_TRUE(c);
    m_sib->m_refuseStop = false;
}

TEST_F(TVRecGroups, CancellingNeedsNoStateLock)
{
    ProgramInfo p = Showing(m_card, m_input, 1072, kBase.addSecs(60), 600);
    m_rec->RecordPending(&p, 60, false);

    QSemaphore held;
    QSemaphore release;
    std::thread holder([&] {
        m_rec->LockState();
        held.release();
        release.acquire();
        m_rec->UnlockState();
    });
    held.acquire();
    RecLogCapture log;
    m_rec->CancelNextRecording(true);
    release.release();
    holder.join();

    bool a, r, c;
    ASSERT_TRUE(m_rec->PendingFlags(m_card, a, r, c));
    EXPECT_TRUE(r);
    EXPECT_TRUE(c);
    ASSERT_TRUE(m_sib->PendingFlags(m_card, a, r, c));
    EXPECT_TRUE(c);
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("CancelNextRecording -- cardid 0x%1")
                                  .arg(m_sibling, 0, 16).toUtf8()));
    EXPECT_TRUE(text.contains("CancelNextRecording(1) -- end"));

    // Un-cancelling clears the mark; a card without an entry is told so.
    m_rec->CancelNextRecording(false);
    ASSERT_TRUE(m_rec->PendingFlags(m_card, a, r, c));
    EXPECT_FALSE(c);
    RecLogCapture log2;
    m_sib->CancelNextRecording(true);
    EXPECT_TRUE(log2.Collect().contains(
        "CancelNextRecording(1) -- error, unknown recording"));
}

TEST_F(TVRecRecording, StartFromIdleExtendRefuseAndLiveTV)
{
    auto rec = Controller(m_card);
    ProgramInfo p = Showing(m_card, m_input, 1071, kBase, 600);
    ProgramInfo other = Showing(m_card, m_input, 1072, kBase, 600, "Other");
    rec->RecordPending(&other, 5, false);

    EXPECT_EQ(rec->StartRecording(&p), rsTuning);
    EXPECT_EQ(rec->GetState(), kState_RecordingOnly);
    EXPECT_EQ(rec->GetRecordingStatus(), rsTuning);
    EXPECT_EQ(rec->PendingCount(), 0U);
    EXPECT_EQ(Value(QString("SELECT title FROM recorded WHERE chanid = 1071")),
              "Show");
    EXPECT_EQ(Events("SYSTEM_EVENT REC_STARTED").size(), 1);
    EXPECT_EQ(rec->LastRequest().flags, TVRec::kFlagRecording);

    // The same programme again: only the end moves, the post-roll kept.
    rec->SetRecordEndTime(kBase.addSecs(600 + 120));
    ProgramInfo longer = p;
    longer.SetRecordingEndTime(kBase.addSecs(900));
    EXPECT_EQ(rec->StartRecording(&longer), rsRecording);
    EXPECT_EQ(rec->RecordEndTime(), kBase.addSecs(900 + 120));
    EXPECT_EQ(rec->CurrentRecording()->GetRecordingEndTime(), kBase.addSecs(900));

    // Another programme the user cancelled: refused, naming what records.
    rec->RecordPending(&other, 5, false);
    rec->CancelNextRecording(true);
    RecLogCapture log;
    EXPECT_EQ(rec->StartRecording(&other), rsCancelled);
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("But a user has canceled this recording"));
    EXPECT_TRUE(text.contains("Currently recording: Show 1071"));
    EXPECT_EQ(rec->GetState(), kState_RecordingOnly);
    EXPECT_EQ(rec->PendingCount(), 0U);

    // Watching a recording: refused with the state named.
    rec->SetStateDirect(kState_WatchingPreRecorded);
    RecLogCapture log2;
    EXPECT_EQ(rec->StartRecording(&other), rsTunerBusy);
    EXPECT_TRUE(log2.Collect().contains(
        "But the current state is: WatchingPreRecorded"));

    // Live TV: the live programme becomes the recording.
    rec->SetStateDirect(kState_WatchingLiveTV);
    rec->ResetLastRequest();
    m_events.Clear();
    QStringList wire;
    RecordingInfo(other).ToStringList(wire);
    EXPECT_EQ(rec->StartRecording(&other), rsRecording);
    const QString watch = QString("LIVETV_WATCH %1 1").arg(m_card);
    ASSERT_EQ(m_events.Count(watch), 1);
    for (const auto &e : m_events.Events())
    {
        if (e.first == watch)
        {
            EXPECT_EQ(e.second, wire);
        }
    }
    EXPECT_EQ(rec->LastRequest().flags, 0U);
    EXPECT_EQ(rec->GetState(), kState_WatchingLiveTV);
}

TEST_F(TVRecRecording, ARecordingWithoutItsRowFailsAndTheCardStaysIdle)
{
    auto rec = Controller(m_card);
    ProgramInfo p = Showing(m_card, m_input, 1071, kBase, 600);
    {
        HiddenTable hidden("recorded");
        ASSERT_TRUE(hidden.Ok());
        EXPECT_EQ(rec->StartRecording(&p), rsFailed);
    }
    EXPECT_EQ(rec->GetState(), kState_None);
    EXPECT_EQ(rec->CurrentRecording(), nullptr);
    EXPECT_TRUE(Events("SYSTEM_EVENT REC_STARTED").isEmpty());
}

TEST_F(TVRecRecording, StopAndCompletionWithItsEvents)
{
    auto rec = Controller(m_card);
    ProgramInfo p = Showing(m_card, m_input, 1071, kBase, 600);
    AddGuideRow(p);
    ASSERT_EQ(rec->StartRecording(&p), rsTuning);
    RecordingInfo *cur = rec->CurrentRecording();
    const QDateTime start = cur->GetRecordingStartTime();
    cur->SetRecordingStatus(rsRecording);
    cur->SetFilesize(5000);

    auto *fake = new FakeRecorder(rec.get());
    fake->m_frames = 1234;
    rec->InstallRecorder(fake);

    SetClock(start.addSecs(300));
    m_events.Clear();
    // The stop tears the recorder down and ends the recording with it.
    rec->StopRecording(false);
    EXPECT_EQ(rec->GetState(), kState_None);
    EXPECT_EQ(rec->GetRecordingStatus(), rsUnknown);
    EXPECT_EQ(rec->CurrentRecording(), nullptr);
    const QStringList done = Events("DONE_RECORDING");
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0], QString("DONE_RECORDING %1 300 1234").arg(m_card));
    const QStringList status = Events("UPDATE_RECORDING_STATUS");
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0], QString("UPDATE_RECORDING_STATUS %1 1071 %2 -3 %3")
              .arg(m_card)
              .arg(ZorvDate::toString(kBase, ZorvDate::kFormatISO),
                   ZorvDate::toString(start.addSecs(300), ZorvDate::kFormatISO)));
    EXPECT_EQ(Events("SYSTEM_EVENT REC_FINISHED").size(), 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM inuseprograms "
                    "WHERE recusage = 'recorder'"), "0");
}

TEST_F(TVRecRecording, CompletionJudgesTheRecording)
{
    auto rec = Controller(m_card);
    struct Case
    {
        uint height;
        bool damaged;
        int  props;
    };
    const Case cases[] = {
        {1080, false, 16}, {720, false, 8}, {700, false, 0}, {576, true, 32},
    };
    int minute = 0;
    for (const Case &c : cases)
    {
        const QDateTime start = kBase.addSecs(3600 * ++minute);
        ProgramInfo p = Showing(m_card, m_input, 1071, start, 600);
        AddGuideRow(p);
        auto *r = new RecordingInfo(p);
        SetClock(start);
        ASSERT_TRUE(rec->Started(r));
        r->SetRecordingStatus(rsRecording);
        ASSERT_TRUE(Exec(QString("INSERT INTO recordedmarkup (chanid, starttime, "
                                 "mark, type, data) VALUES (1071, '%1', 0, 31, %2),"
                                 " (1071, '%1', 100, 31, %2)")
                         .arg(r->GetRecordingStartTime()
                                  .toString("yyyy-MM-dd hh:mm:ss"))
                         .arg(c.height)));
        auto *recq = new RecordingQuality(nullptr, RecordingGaps(),
                                          QDateTime(), QDateTime());
        if (c.damaged)
            recq->AddLostBytes(10);
        // Ended the moment it began: stored a minute long.
        rec->Finished(r, recq);
        EXPECT_EQ(Value(QString("SELECT videoprop + 0 FROM recordedprogram "
                                "WHERE chanid = 1071 AND starttime = '%1'")
                        .arg(start.toString("yyyy-MM-dd hh:mm:ss"))).toInt(),
                  c.props) << c.height;
        EXPECT_EQ(r->GetRecordingEndTime(),
                  r->GetRecordingStartTime().addSecs(60));
        EXPECT_EQ(r->GetRecordingStatus(), rsRecorded);

        // A second report within five minutes does nothing more.
        RecLogCapture log;
        m_events.Clear();
        rec->Finished(r, nullptr);
        EXPECT_TRUE(log.Collect().contains("already_finished"));
        EXPECT_TRUE(Events("DONE_RECORDING").isEmpty());
        delete r;
    }
}

TEST_F(TVRecRecording, ShortRecordingsKeepNoFlaggingOrTranscoding)
{
    auto rec = Controller(m_card);
    ASSERT_TRUE(Exec("INSERT INTO codecparams (profile, name, value) "
                     "SELECT recordingprofiles.id, 'autotranscode', '1' "
                     "FROM recordingprofiles, profilegroups "
                     "WHERE profilegroups.id = recordingprofiles.profilegroup "
                     "AND profilegroups.cardtype = 'IMPORT'"));
    rec->SetJobSettings(false, false, false);
    const uint rule = AddRule(true, true, false);
    int n = 0;
    for (int secs : {119, 120})
    {
        const QDateTime start = kBase.addSecs(3600 * ++n);
        ProgramInfo p = Showing(m_card, m_input, 1071, start, 600);
        p.SetRecordingRuleID(rule);
        auto *r = new RecordingInfo(p);
        SetClock(start);
        ASSERT_TRUE(rec->Started(r));
        EXPECT_EQ(rec->AutoRunJobs(r->MakeUniqueKey()),
                  kJobCommFlag | kJobTranscode);
        r->SetRecordingStatus(rsRecording);
        r->SetFilesize(5000);
        SetClock(r->GetRecordingStartTime().addSecs(secs));
        rec->Finished(r, nullptr);
        EXPECT_EQ(Rows(QString("SELECT type FROM jobqueue WHERE starttime = '%1'")
                       .arg(r->GetRecordingStartTime()
                                .toString("yyyy-MM-dd hh:mm:ss"))),
                  secs < 120 ? QStringList() : QStringList({"1", "2"}))
            << secs;
        EXPECT_EQ(rec->AutoRunJobs(r->MakeUniqueKey()), -1);
        delete r;
    }

    // Live TV recordings keep none and send no status update.
    ProgramInfo p = Showing(m_card, m_input, 1072, kBase, 600);
    p.SetRecordingRuleID(rule);
    auto *r = new RecordingInfo(p);
    ASSERT_TRUE(rec->Started(r));
    r->ApplyRecordRecGroupChange("LiveTV");
    r->SetRecordingStatus(rsRecording);
    r->SetFilesize(5000);
    SetClock(r->GetRecordingStartTime().addSecs(600));
    m_events.Clear();
    rec->Finished(r, nullptr);
    EXPECT_TRUE(Events("UPDATE_RECORDING_STATUS").isEmpty());
    EXPECT_EQ(Events("DONE_RECORDING").size(), 1);
    EXPECT_TRUE(Jobs(1072).isEmpty());
    delete r;
}

TEST_F(TVRecRecording, JobsQueuedAtTheStart)
{
    auto rec = Controller(m_card);
    ASSERT_TRUE(Exec("INSERT INTO codecparams (profile, name, value) "
                     "SELECT recordingprofiles.id, 'autotranscode', '1' "
                     "FROM recordingprofiles, profilegroups "
                     "WHERE profilegroups.id = recordingprofiles.profilegroup "
                     "AND profilegroups.cardtype = 'IMPORT' "
                     "AND recordingprofiles.name = 'Default'"));
    struct Case
    {
        bool commflag, transcode, metadata;
        bool flagEarly, transcodeFirst;
        uint flags;            // program flags
        int stored;
        QStringList queued;    // "type|status"
    };
    const Case cases[] = {
        // Metadata lookup goes at once.
        {false, false, true, false, false, 0, 0, {"4|1"}},
        // Flag early: at once, unless it waits for a transcode first.
        {true, false, false, true, false, 0, 0, {"2|1"}},
        {true, true, false, true, true, 0, kJobCommFlag | kJobTranscode, {}},
        {true, true, false, true, false, 0, kJobTranscode, {"2|1"}},
        // A commercial-free channel is not flagged.
        {true, false, false, false, false, kFlagChanCommFree, 0, {}},
    };
    int n = 0;
    for (const Case &c : cases)
    {
        ASSERT_TRUE(Exec("DELETE FROM jobqueue"));
        rec->SetJobSettings(false, c.transcodeFirst, c.flagEarly);
        ProgramInfo p = Showing(m_card, m_input, 1071, kBase.addSecs(3600 * ++n),
                                600);
        p.SetRecordingRuleID(AddRule(c.commflag, c.transcode, c.metadata));
        p.SetProgramFlags(c.flags);
        RecordingInfo r(p);
        RecLogCapture log;
        rec->InitJobs(&r, TVRec::kAutoRunProfile);
        EXPECT_EQ(rec->AutoRunJobs(r.MakeUniqueKey()), c.stored) << n;
        EXPECT_EQ(Rows("SELECT type, status FROM jobqueue ORDER BY type"),
                  c.queued) << n;
        EXPECT_TRUE(log.Collect().contains(
            QString("InitAutoRunJobs for %1, line 77 -> 0x%2")
                .arg(r.MakeUniqueKey()).arg(c.stored, 0, 16).toUtf8())) << n;
    }

    RecordingInfo none(Showing(m_card, m_input, 1072, kBase, 600));
    rec->InitJobs(&none, TVRec::kAutoRunNone);
    EXPECT_EQ(rec->AutoRunJobs(none.MakeUniqueKey()), 0);

    // A profile the card type lacks falls back to "Default".
    RecordingProfile profile;
    RecordingInfo missing(Showing(m_card, m_input, 1072, kBase, 600));
    missing.GetRecordingRule()->m_recProfile = "No Such";
    EXPECT_EQ(load_profile("IMPORT", nullptr, &missing, profile), "Default");
    EXPECT_EQ(profile.byName("autotranscode").value_or(""), "1");
    auto *chain = new LiveTVChain();
    EXPECT_EQ(load_profile("IMPORT", chain, &missing, profile), "Live TV");
    chain->DecrRef();
}

TEST_F(TVRecRecording, DestroyingARecordingControllerFinishesItsRecording)
{
    uint otherInput = 0;
    const uint other = AddImportCard(otherInput);
    auto sibling = Controller(other);
    auto rec = Controller(m_card);
    ProgramInfo p = Showing(m_card, m_input, 1071, kBase, 600);
    ASSERT_EQ(rec->StartRecording(&p), rsTuning);

    // The recorder looks the other card up from the event loop, as the
    // loop tears it down.
    auto *fake = new FakeRecorder(rec.get());
    fake->m_lookupCard = other;
    rec->InstallRecorder(fake);
    ASSERT_TRUE(rec->PassUntil([&] { return fake->m_lookups > 0; }));

    m_events.Clear();
    rec.reset();
    EXPECT_EQ(Events("DONE_RECORDING").size(), 1);
    EXPECT_EQ(TVRec::GetTVRec(m_card), nullptr);
    sibling.reset();
    EXPECT_EQ(TVRec::GetTVRec(other), nullptr);
}
