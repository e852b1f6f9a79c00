// Live TV on the recorder controller, end to end on a scripted digital
// card: the chain a frontend follows, one recording after another with
// its ring buffer and storage directory, switches at retunes and at the
// end of a programme, keeping the live programme, and stopping.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "dates/zorvdate.h"
#include "tvreclivetvtest.h"

using namespace livetest;

namespace {

QString Iso(const QDateTime &dt)
{
    return ZorvDate::toString(dt, ZorvDate::kFormatISO);
}

QString Db(const QDateTime &dt)
{
    return dt.toString("yyyy-MM-dd hh:mm:ss");
}

// Selects the recorded row of a recording.
QString RowWhere(const RecordingInfo &ri)
{
    return QString("WHERE chanid = %1 AND starttime = '%2'")
        .arg(ri.GetChanID()).arg(Db(ri.GetRecordingStartTime()));
}

} // namespace

TEST_F(LiveTVTest, SpawnFillsTheChainAndStoppingReleasesIt)
{
    auto rec = Watching();
    EXPECT_EQ(rec->GetChainID(), m_chainId);

    // The placeholder of the signal wait comes first and starts the chain;
    // the real recording follows it with a break.
    const QString prefix =
        QString("zorv://%1:6543/").arg(gCoreContext->GetBackendServerIP());
    EXPECT_EQ(ChainRows(), QStringList({"0|0|DUMMY|" + prefix,
                                        "1|1|DVB|" + prefix}));
    EXPECT_EQ(Events("QUERY_NEXT_LIVETV_DIR"),
              QStringList({QString("QUERY_NEXT_LIVETV_DIR %1").arg(m_card),
                           QString("QUERY_NEXT_LIVETV_DIR %1").arg(m_card)}));

    // Without an answer from the backend the file goes to the roomiest
    // directory of the live-TV group.
    auto cur = rec->Current();
    ASSERT_TRUE(cur);
    EXPECT_EQ(QFileInfo(cur->GetPathname()).absolutePath(),
              QFileInfo(m_dir.FilePath("roomy")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(cur->GetPathname()));
    EXPECT_EQ(Value("SELECT CONCAT(recgroup, '|', storagegroup, '|', "
                    "autoexpire) FROM recorded " + RowWhere(*cur)),
              "LiveTV|LiveTV|10000");

    // A channel change, paused first as frontends do, adds a placeholder
    // and a recording, both after a break.
    rec->PauseRecorder();
    rec->ChangeChannel(kChannelDirectionUp);
    ASSERT_TRUE(rec->PassUntil([&] {
        return ChainRows().size() == 4 &&
               rec->HasFlags(TVRec::kFlagRecorderRunning);
    })) << ChainRows().join(", ").toStdString();
    EXPECT_EQ(ChainRows().mid(2), QStringList({"2|1|DUMMY|" + prefix,
                                               "3|1|DVB|" + prefix}));
    rec->WithParts([](ChannelBase *chan, SignalMonitor *, RecorderBase *) {
        EXPECT_EQ(chan->GetCurrentName(), "6");
    });
    EXPECT_EQ(rec->Current()->GetChanID(), 2006U);
    EXPECT_FALSE(rec->Recorder()->IsPaused());

    rec->StopLiveTV();
    EXPECT_EQ(rec->GetState(), kState_None);
    EXPECT_EQ(rec->GetChainID(), "");
    EXPECT_FALSE(rec->Current());
    EXPECT_TRUE(Events("SCHEDULER_ADD_RECORDING").isEmpty());
    // Ours is the only reference left.
    EXPECT_EQ(m_chain->IncrRef(), 2);
    m_chain->DecrRef();

    // Stopping again changes nothing.
    rec->StopLiveTV();
    EXPECT_EQ(rec->GetState(), kState_None);
}

TEST_F(LiveTVTest, TheBackendsDirectoryIsUsedWhenItAnswers)
{
    const QString answered = m_dir.FilePath("answered");
    ASSERT_TRUE(QDir().mkpath(answered));
    m_responder.SetDir(answered);

    auto rec = Watching();
    auto cur = rec->Current();
    ASSERT_TRUE(cur);
    EXPECT_EQ(QFileInfo(cur->GetPathname()).absolutePath(),
              QFileInfo(answered).absoluteFilePath());
}

TEST_F(LiveTVTest, ARingBufferThatCannotBeCreatedEndsLiveTV)
{
    // A file where a directory should be: nothing can be written below it.
    const QString blocked = m_dir.WriteFile("blocked", "x");
    m_responder.SetDir(blocked);
    RecLogCapture log;

    auto rec = LiveController(m_card);
    rec->SpawnLiveTV(m_chain, false, "5");
    EXPECT_EQ(rec->GetState(), kState_None);

    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("RingBuffer '%1/").arg(blocked).toUtf8()));
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: Failed to create RingBuffer 1")
                                  .arg(m_card).toUtf8()));
    EXPECT_TRUE(ChainRows().isEmpty());

    // The row written when it started does not stay an open recording.
    const QStringList finished = Events("SYSTEM_EVENT REC_FINISHED");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0].contains("CHANID 2005 "));
    EXPECT_TRUE(finished[0].contains(" RECSTATUS -9")) << finished[0].toStdString();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM recorded WHERE chanid = 2005"), "1");
    EXPECT_EQ(Value("SELECT endtime FROM recorded WHERE chanid = 2005"),
              Value(QString("SELECT CAST('%1' AS DATETIME)")
                        .arg(Db(kBase.addSecs(60)))));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM inuseprograms"), "0");
}

TEST_F(LiveTVTest, RecordsOfNewLiveRecordings)
{
    // A programme in the guide that runs eleven more hours.
    AddGuideRow(Showing(m_card, m_input, 2005, kBase.addSecs(-3600), 12 * 3600,
                        "Marathon"));

    auto rec = LiveController(m_card);
    rec->SetChain(m_chain);

    // The live-TV limit caps the recording; none or a negative one is 8.
    const struct { const char *hours; int expected; } cases[] = {
        {"0", 8}, {"-2", 8}, {"3", 3},
    };
    int minute = 0;
    for (const auto &c : cases)
    {
        const QDateTime now = kBase.addSecs(60 * ++minute);
        SetClock(now);
        Override("MaxHoursPerLiveTVRecording", c.hours);
        auto pginfo = rec->ProgramFor("5");
        ASSERT_TRUE(pginfo) << c.hours;
        EXPECT_EQ(pginfo->GetTitle(), "Marathon");
        EXPECT_EQ(pginfo->GetRecordingStartTime(), now);
        EXPECT_EQ(pginfo->GetRecordingEndTime(), now.addSecs(c.expected * 3600))
            << c.hours;
        EXPECT_EQ(pginfo->GetStorageGroup(), "LiveTV");
        EXPECT_EQ(pginfo->GetCardID(), m_card);
    }

    // A channel the database does not know: no recording on a broadcast
    // card, channel id 9999 on cards that record files.
    RecLogCapture log;
    EXPECT_FALSE(rec->ProgramFor("77"));
    EXPECT_TRUE(log.Collect().contains(
        "Channel: '77' was not found in the database."));

    for (const char *type : {"IMPORT", "DEMO"})
    {
        uint input = 0;
        const uint card = AddCard(type, "/dev/null");
        input = AddInput(card, "MPEG2TS", m_source);
        ASSERT_NE(input, 0U);
        auto other = LiveController(card);
        other->SetChain(m_chain);
        auto pginfo = other->ProgramFor("77");
        ASSERT_TRUE(pginfo) << type;
        EXPECT_EQ(pginfo->GetChanID(), 9999U) << type;
    }
}

TEST_F(LiveTVTest, AProgrammeBoundarySwitchesThroughTheRecorder)
{
    auto rec = Watching();
    SwitchingRecorder *recorder = m_recorder;
    ASSERT_NE(recorder, nullptr);
    const auto first = rec->Current();
    ASSERT_TRUE(first);
    const QString firstKey = first->MakeUniqueKey();
    m_events.Clear();

    // The unknown programme ends at the half hour.
    recorder->m_damaged = true;
    SetClock(first->GetScheduledEndTime().addSecs(1));
    ASSERT_TRUE(rec->PassUntil([&] { return ChainRows().size() == 3; }));

    // The recorder has the next file but has not switched yet.
    rec->Passes(2);
    EXPECT_EQ(rec->CurrentKey(), firstKey);
    EXPECT_TRUE(rec->Switching());
    EXPECT_TRUE(ChainRows()[2].startsWith("2|0|DVB|zorv://"));
    EXPECT_TRUE(Events("SYSTEM_EVENT REC_FINISHED").isEmpty());

    // At its key frame, on its own thread.
    QByteArray text;
    {
        RecLogCapture log;
        recorder->m_keyFrame = true;
        rec->PassUntil([&] { return recorder->m_switched == 1; });
        text = log.Collect();
    }
    ASSERT_EQ(recorder->m_switched, 1);
    const auto second = rec->Current();
    ASSERT_TRUE(second);
    EXPECT_NE(second->MakeUniqueKey(), firstKey);
    EXPECT_EQ(second->GetRecordingStatus(), rsRecording);
    EXPECT_EQ(second->GetRecordingStartTime(),
              first->GetScheduledEndTime().addSecs(1));
    EXPECT_FALSE(rec->Switching());
    EXPECT_EQ(rec->EndTime(), second->GetRecordingEndTime());
    EXPECT_EQ(rec->Buffer(), recorder->GetRingBuffer());

    // The first recording was finished with the recorder's verdict.
    EXPECT_TRUE(text.contains(QString("FinishedRecording(%1) damaged")
                                  .arg(firstKey).toUtf8()));
    const QStringList finished = Events("SYSTEM_EVENT REC_FINISHED");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0].contains(
        QString("STARTTIME %1").arg(Iso(first->GetRecordingStartTime()))));
}

TEST_F(LiveTVTest, DirectSwitchesAndAHandOverWithoutRecorder)
{
    // The signal never comes: the placeholder stays, without a recorder.
    m_monitorGood = false;
    auto rec = LiveController(m_card);
    rec->SpawnLiveTV(m_chain, false, "5");
    ASSERT_EQ(rec->GetState(), kState_WatchingLiveTV);
    ASSERT_TRUE(rec->HasFlags(TVRec::kFlagDummyRecorderRunning));
    ASSERT_EQ(rec->Recorder(), nullptr);
    ASSERT_EQ(ChainRows().size(), 1);
    const QString dummyKey = rec->CurrentKey();
    m_events.Clear();

    // After the placeholder's entry its recording is not finished.
    SetClock(kBase.addSecs(10));
    ASSERT_TRUE(rec->SwitchLive("6", true, false));
    EXPECT_NE(rec->CurrentKey(), dummyKey);
    EXPECT_TRUE(Events("SYSTEM_EVENT REC_FINISHED").isEmpty());
    EXPECT_EQ(ChainRows().size(), 2);

    // After any other entry it is.
    SetClock(kBase.addSecs(20));
    const auto previous = rec->Current();
    ASSERT_TRUE(rec->SwitchLive("5", true, false));
    const QStringList finished = Events("SYSTEM_EVENT REC_FINISHED");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0].contains(
        QString("CHANID 2006 STARTTIME %1")
            .arg(Iso(previous->GetRecordingStartTime()))))
        << finished[0].toStdString();
    EXPECT_EQ(ChainRows().size(), 3);

    // Nobody would write a file handed over without a recorder: nothing
    // is made and live TV ends.
    const QString rows = Value("SELECT COUNT(*) FROM recorded");
    EXPECT_FALSE(rec->SwitchLive("5", false, true));
    EXPECT_EQ(ChainRows().size(), 3);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM recorded"), rows);
    ASSERT_TRUE(rec->PassUntil([&] { return rec->GetState() == kState_None; }));
}

TEST_F(LiveTVTest, ASwitchOfScheduledRecordingsStaysOnItsChannel)
{
    auto rec = Watching();
    const QString key = rec->CurrentKey();
    const QDateTime next = kBase.addSecs(1800);
    m_events.Clear();

    RecLogCapture log;
    RecordingInfo elsewhere(Showing(m_card, m_input, 2006, next, 1800));
    EXPECT_FALSE(rec->SwitchRecording(elsewhere));
    rec->SetSwitching(true);
    RecordingInfo here(Showing(m_card, m_input, 2005, next, 1800, "Next"));
    EXPECT_FALSE(rec->SwitchRecording(here));
    rec->SetSwitching(false);
    EXPECT_EQ(log.Collect().count(
                  QString("TVRec[%1]: SwitchRecordingRingBuffer() -> false 1")
                      .arg(m_card).toUtf8()), 2);
    EXPECT_EQ(rec->CurrentKey(), key);
    EXPECT_TRUE(Events("SYSTEM_EVENT").isEmpty());

    // A file that cannot be opened: the started recording ends failed.
    RecordingInfo blocked(here);
    blocked.SetPathname(m_dir.WriteFile("blocked", "x"));
    EXPECT_FALSE(rec->SwitchRecording(blocked));
    const QStringList finished = Events("SYSTEM_EVENT REC_FINISHED");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0].contains(" RECSTATUS -9"));
    EXPECT_FALSE(rec->Switching());

    // The same channel: the recorder gets the next file.
    rec->ClearFlags(TVRec::kFlagRingBufferReady);
    auto switched = rec->SwitchRecording(here);
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->GetRecordingStatus(), rsRecording);
    EXPECT_TRUE(rec->Switching());
    EXPECT_TRUE(rec->HasFlags(TVRec::kFlagRingBufferReady));
    EXPECT_EQ(rec->EndTime(), next.addSecs(1800));
    EXPECT_EQ(rec->CurrentKey(), key);
}

TEST_F(LiveTVTest, KeepingTheLiveProgrammeAndGivingItUp)
{
    {
        // Before the first live recording there is nothing to report.
        auto idle = LiveController(m_card);
        m_events.Clear();
        idle->SetLiveRecording(1);
        EXPECT_TRUE(Events("UPDATE_RECORDING_STATUS").isEmpty());
    }

    auto rec = Watching();
    const auto cur = rec->Current();
    ASSERT_TRUE(cur);
    const QString where = RowWhere(*cur);
    const QString status = QString("UPDATE_RECORDING_STATUS %1 2005 %2 %3 %4")
        .arg(m_card).arg(Iso(cur->GetScheduledStartTime()));
    auto interesting = [&] {
        QStringList out;
        for (const QString &m : m_events.Messages())
            if (m.startsWith("SCHEDULER_ADD_RECORDING") ||
                m.startsWith("UPDATE_RECORDING_STATUS"))
                out << m;
        return out;
    };

    // Nothing changed.
    m_events.Clear();
    rec->SetLiveRecording(1);
    EXPECT_EQ(interesting(), QStringList({status.arg(-6).arg(
                                 Iso(cur->GetRecordingEndTime()))}));

    // The frontend moved it to a group of its own: kept, as a single
    // recording of its rule, the scheduler told first.
    ASSERT_TRUE(Exec("UPDATE recorded SET recgroup = 'Movies' " + where));
    m_events.Clear();
    rec->SetLiveRecording(1);
    EXPECT_EQ(interesting(),
              QStringList({"SCHEDULER_ADD_RECORDING",
                           status.arg(-2).arg(Iso(cur->GetRecordingEndTime()))}));
    EXPECT_TRUE(rec->Kept());
    EXPECT_EQ(rec->Current()->GetRecordingGroup(), "Default");
    EXPECT_EQ(rec->EndTime(), cur->GetRecordingEndTime());
    EXPECT_FALSE(rec->HasFlags(TVRec::kFlagCancelNextRecording));
    EXPECT_EQ(Value("SELECT CONCAT(record.type, '|', record.endoffset) "
                    "FROM record, recorded WHERE record.recordid = "
                    "recorded.recordid AND recorded.chanid = 2005"),
              "1|0");

    // Given up again.
    ASSERT_TRUE(Exec("UPDATE recorded SET recgroup = 'LiveTV' " + where));
    m_events.Clear();
    rec->SetLiveRecording(0);
    EXPECT_EQ(interesting(), QStringList({status.arg(-6).arg(
                                 Iso(cur->GetRecordingEndTime()))}));
    EXPECT_FALSE(rec->Kept());
    EXPECT_TRUE(rec->HasFlags(TVRec::kFlagCancelNextRecording));
    EXPECT_EQ(rec->Current()->GetRecordingGroup(), "LiveTV");

    // Kept in the database only: stopping tells the scheduler and goes on
    // recording to the programme's end.
    ASSERT_TRUE(Exec("UPDATE recorded SET recgroup = 'Default' " + where));
    m_events.Clear();
    rec->StopLiveTV();
    EXPECT_EQ(rec->GetState(), kState_RecordingOnly);
    EXPECT_EQ(Events("SCHEDULER_ADD_RECORDING").size(), 1);
    EXPECT_EQ(rec->EndTime(), cur->GetRecordingEndTime());
    EXPECT_EQ(rec->CurrentKey(), cur->MakeUniqueKey());
    EXPECT_EQ(m_chain->IncrRef(), 2);
    m_chain->DecrRef();
}
