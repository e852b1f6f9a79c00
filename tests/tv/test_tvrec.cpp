// The recorder controller's flags, tuning requests, card options, start
// channel, state machine and event loop, on import cards of a real
// database.
#include <gtest/gtest.h>

#include <memory>

#include "threads/mthread.h"
#include "tvrectest.h"

using namespace tvrectest;

TEST(TVRecFlags, TextsGroupWholeMasks)
{
    const struct { uint flags; const char *text; } cases[] = {
        {0x0, "0x0"},
        {0xF00, "REC,"},
        {0x400, "AntennaAdjust,"},
        {0x30000000, "ANYRECRUNNING,"},
        {0x3F000000, "ANYRUNNING,"},
        {0x80000000, "0x80000000"},
        {0x301, "FrontendReady,LiveTV,Recording,"},
        {0xF000, "NOREC,"},
        {0xF00000, "PENDINGACTIONS,"},
        {0x14000, "KillRec,KillRingBuffer,"},
        {0x10000000 | 0x40000000, "DummyRecorderRunning,RingBufferReady,"},
        {0x5000022, "RunMainLoop,CancelNextRecording,SignalMonitorRunning,"
                    "EITScannerRunning,"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVRec::FlagToString(c.flags), QString(c.text))
            << std::hex << c.flags;
}

TEST(TVRecFlags, RequestsAndTheirMultiplexTest)
{
    TuningRequest bare(0);
    EXPECT_EQ(bare.program, nullptr);
    EXPECT_TRUE(bare.channel.isNull());
    EXPECT_TRUE(bare.input.isNull());
    EXPECT_EQ(bare.majorChannel, 0U);
    EXPECT_EQ(bare.minorChannel, 0U);
    EXPECT_EQ(bare.programNumber, -1);
    EXPECT_FALSE(bare.IsOnSameMultiplex());
    EXPECT_EQ(bare.toString(), "Program(NULL) channel() input() flags(0x0)");

    TuningRequest prog(TVRec::kFlagLiveTV, "7", "MPEG2TS");
    EXPECT_EQ(prog.toString(),
              "Program(NULL) channel(7) input(MPEG2TS) flags(LiveTV,)");
    prog.programNumber = 0;
    EXPECT_TRUE(prog.IsOnSameMultiplex());
    prog.programNumber = -1;
    prog.minorChannel = 0;
    EXPECT_FALSE(prog.IsOnSameMultiplex());
    prog.minorChannel = 3;
    EXPECT_TRUE(prog.IsOnSameMultiplex());

    // A copy does not follow its original.
    TuningRequest copy = prog;
    prog.channel = "8";
    EXPECT_EQ(copy.channel, "7");
}

class TVRecOptions : public TVRecTest
{
};

TEST_F(TVRecOptions, StateTestsAndFlags)
{
    TVRec rec(9901);
    EXPECT_EQ(rec.RemovePlaying(kState_WatchingPreRecorded), kState_None);
    EXPECT_EQ(rec.RemoveRecording(kState_WatchingLiveTV), kState_None);
    EXPECT_EQ(rec.RemoveRecording(kState_RecordingOnly), kState_None);
    RecLogCapture log;
    EXPECT_EQ(rec.RemoveRecording(kState_None), kState_Error);
    EXPECT_EQ(rec.RemovePlaying(kState_RecordingOnly), kState_Error);
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("TVRec[9901]: Unknown state in RemoveRecording: None"));
    EXPECT_TRUE(text.contains("TVRec[9901]: Unknown state in RemovePlaying: RecordingOnly"));

    EXPECT_FALSE(rec.HasFlags(0x3));
    rec.SetFlags(0x1);
    EXPECT_FALSE(rec.HasFlags(0x3));
    EXPECT_TRUE(rec.HasFlags(0x1));
    rec.ClearFlags(0x1);
    EXPECT_EQ(rec.GetFlags(), 0U);
    // Not initialised: no loop, and no wait for one.
    EXPECT_EQ(rec.GetState(), kState_None);
    rec.StopRecording();
}


TEST_F(TVRecOptions, DevicesFromTheCardRow)
{
    struct Case
    {
        const char *columns;
        uint        signal;
        uint        channel;
        int         rate;
        const char *type;
    };
    const Case cases[] = {
        {"signal_timeout = 1000, channel_timeout = 1050", 1000, 3500, 0, "DVB"},
        {"signal_timeout = 1000, channel_timeout = 1100", 1000, 1100, 0, "DVB"},
        {"signal_timeout = -5, channel_timeout = -7", 0, 2500, 0, "DVB"},
        {"audioratelimit = -3", 1000, 3000, 0, "DVB"},
        {"audioratelimit = 48000", 1000, 3000, 48000, "DVB"},
        {"cardtype = NULL", 1000, 3000, 0, "V4L"},
    };
    for (const Case &c : cases)
    {
        const uint card = AddCard("DVB", "/dev/x");
        ASSERT_TRUE(Exec(QString("UPDATE capturecard SET %1, vbidevice = '', "
                                 "firewire_model = 'm', dvb_eitscan = 0, "
                                 "dvb_on_demand = 1, dvb_tuning_delay = 4, "
                                 "firewire_speed = 2 WHERE cardid = %2")
                         .arg(c.columns).arg(card)));
        GeneralDBOptions gen;
        gen.vbiDevice = "before";
        DVBDBOptions dvb;
        FireWireDBOptions fw;
        ASSERT_TRUE(TVRec::GetDevices(card, gen, dvb, fw)) << c.columns;
        EXPECT_EQ(gen.signalTimeout, c.signal) << c.columns;
        EXPECT_EQ(gen.channelTimeout, c.channel) << c.columns;
        EXPECT_EQ(gen.audioSampleRate, c.rate) << c.columns;
        EXPECT_EQ(gen.cardType, c.type) << c.columns;
        EXPECT_EQ(gen.videoDevice, "/dev/x");
        // An empty text replaces, a NULL one keeps.
        EXPECT_EQ(gen.vbiDevice, "");
        EXPECT_EQ(gen.audioDevice, "");
        EXPECT_FALSE(dvb.eitScan);
        EXPECT_TRUE(dvb.onDemand);
        EXPECT_EQ(dvb.tuningDelay, 4U);
        EXPECT_EQ(fw.model, "m");
        EXPECT_EQ(fw.speed, 2);
    }

    GeneralDBOptions gen;
    gen.videoDevice = "kept";
    DVBDBOptions dvb;
    FireWireDBOptions fw;
    EXPECT_FALSE(TVRec::GetDevices(4242, gen, dvb, fw));
    EXPECT_EQ(gen.videoDevice, "kept");
    EXPECT_EQ(gen.audioSampleRate, -1);
    EXPECT_TRUE(dvb.eitScan);
}

TEST_F(TVRecOptions, StartChannelFallsBackStepByStep)
{
    uint input = 0;
    const uint card = AddImportCard(input);
    const uint other = AddInput(card, "Other", AddSource("other"));
    Q_UNUSED(other);

    RecLogCapture log1;
    EXPECT_EQ(TVRec::GetStartChannel(card, "MPEG2TS"), "5");
    EXPECT_TRUE(log1.Collect().contains(
        QString("TVRec[%1]: Start channel: 5.").arg(card).toUtf8()));

    // No start channel: the first channel of the input's source.
    ASSERT_TRUE(Exec("UPDATE cardinput SET startchan = ''"));
    AddChannel(1001, "12");
    RecLogCapture log2;
    EXPECT_EQ(TVRec::GetStartChannel(card, "MPEG2TS"), "12");
    EXPECT_TRUE(log2.Collect().contains(QString(
        "TVRec[%1]: Start channel from DB is empty, setting to '12' instead.")
        .arg(card).toUtf8()));

    // An input without channels: a channel of another input.
    RecLogCapture log3;
    EXPECT_EQ(TVRec::GetStartChannel(card, "Other"), "12");
    EXPECT_TRUE(log3.Collect().contains(QString(
        "TVRec[%1]: Start channel invalid, setting to '12' on input MPEG2TS "
        "instead.").arg(card).toUtf8()));

    // No channels anywhere.
    ASSERT_TRUE(Exec("DELETE FROM channel"));
    RecLogCapture log4;
    EXPECT_EQ(TVRec::GetStartChannel(card, "MPEG2TS"), "3");
    EXPECT_TRUE(log4.Collect().contains(QString(
        "TVRec[%1]: Problem finding starting channel, setting to default of "
        "'3'.").arg(card).toUtf8()));
}

class TVRecLoop : public TVRecCardTest
{
};

TEST_F(TVRecLoop, InitReadsSettingsAndRunsIdle)
{
    Override("EITTransportTimeout", "0");
    auto rec = Controller(m_card);
    EXPECT_TRUE(rec->IsRunning());
    EXPECT_EQ(rec->GetState(), kState_None);
    EXPECT_EQ(rec->TransportTimeout(), 6);
    EXPECT_EQ(rec->GetRecordingStatus(), rsUnknown);
    QStringList names;
    MThread::GetAllRunningThreadNames(names);
    EXPECT_TRUE(names.contains("TVRecEvent"));
    EXPECT_EQ(TVRec::GetTVRec(m_card), rec.get());

    rec.reset();
    EXPECT_EQ(TVRec::GetTVRec(m_card), nullptr);

    // A card without a row is refused and keeps no thread.
    TestTVRec none(4711);
    EXPECT_FALSE(none.Init());
    EXPECT_FALSE(none.IsRunning());
}

TEST_F(TVRecLoop, StatesChangeByTheTable)
{
    auto rec = Controller(m_card);
    RecordingInfo *cur = new RecordingInfo(
        Showing(m_card, m_input, 1071, kBase, 3600));
    rec->SetCurrentRecording(cur);
    // No end of recording within the test.
    rec->SetRecordEndTime(kBase.addYears(1));

    struct Case
    {
        TVState from;
        uint    flags;      // controller flags set before the change
        TVState to;
        uint    request;    // flags of the queued request, 0 for none
        TVState after;
    };
    const Case cases[] = {
        // Live TV without its chain cannot start a recorder: the card
        // goes back to idle.
        {kState_None, 0, kState_WatchingLiveTV, 0x100, kState_None},
        {kState_WatchingLiveTV, 0, kState_None, 0x14000, kState_None},
        {kState_WatchingLiveTV, 0, kState_RecordingOnly, 0, kState_RecordingOnly},
        {kState_None, 0, kState_RecordingOnly, 0x200, kState_RecordingOnly},
        {kState_RecordingOnly, 0, kState_None, 0x12000, kState_None},
        {kState_RecordingOnly, TVRec::kFlagKillRec, kState_None, 0x16000,
         kState_None},
        {kState_RecordingOnly, 0, kState_WatchingPreRecorded, 0,
         kState_RecordingOnly},
        {kState_WatchingPreRecorded, 0, kState_None, 0,
         kState_WatchingPreRecorded},
    };
    for (const Case &c : cases)
    {
        const QString what = StateToString(c.from) + " to " + StateToString(c.to);
        rec->SetStateDirect(c.from);
        rec->ResetLastRequest();
        rec->SetFlags(c.flags);

        RecLogCapture log;
        rec->LockState();
        rec->ChangeState(c.to);
        // Nothing happens before the loop's next pass.
        EXPECT_EQ(rec->GetState(), kState_ChangingState) << what.toStdString();
        rec->UnlockState();
        const QByteArray handled = "HandleTuning Request: " +
            QByteArray(c.request == 0x200 ? "Program(" : "Program(NULL)");
        const QByteArray flags =
            ("flags(" + TVRec::FlagToString(c.request) + ")").toUtf8();
        ASSERT_TRUE(rec->PassUntil([&] {
            const QByteArray text = log.Peek();
            return rec->GetState() == c.after &&
                   (c.request == 0 ||
                    (text.contains(handled) && text.contains(flags)));
        })) << what.toStdString();
        if (c.request == 0x200)
        {
            EXPECT_EQ(rec->LastRequest().program, cur);
        }
        const QByteArray text = log.Collect();
        if (c.request == 0)
        {
            EXPECT_FALSE(text.contains("HandleTuning Request")) << what.toStdString();
        }
        const QString line = (c.request || c.after == c.to)
            ? "Changing from " : "Unknown state transition: ";
        EXPECT_TRUE(text.contains(QString("TVRec[%1]: %2%3")
                                      .arg(m_card).arg(line, what).toUtf8()))
            << what.toStdString();
        rec->ClearFlags(c.flags);
    }

    // A change to the current state is dropped.
    rec->SetStateDirect(kState_None);
    rec->ResetLastRequest();
    RecLogCapture log;
    rec->ChangeState(kState_None);
    ASSERT_TRUE(rec->PassUntil([&] { return rec->GetState() == kState_None; }));
    EXPECT_TRUE(log.Collect().contains(QString(
        "TVRec[%1]: HandleStateChange(): Null transition None to None")
        .arg(m_card).toUtf8()));
    EXPECT_EQ(rec->LastRequest().flags, 0U);
}

TEST_F(TVRecLoop, RecordingEndsAtItsEndOrAMinuteLaterWithAPending)
{
    for (bool pending : {false, true})
    {
        SetClock(kBase);
        auto rec = Controller(m_card);
        ProgramInfo p = Showing(m_card, m_input, 1071, kBase, 600);
        ASSERT_EQ(rec->StartRecording(&p), rsTuning);
        ASSERT_EQ(rec->GetState(), kState_RecordingOnly);
        const QDateTime end = rec->RecordEndTime();
        EXPECT_EQ(end, kBase.addSecs(600));

        if (pending)
        {
            SetClock(end.addSecs(-10));
            ProgramInfo next = Showing(m_card, m_input, 1071, end, 600, "Next");
            rec->RecordPending(&next, 100, false);
        }
        SetClock(end.addSecs(pending ? 30 : 1));
        rec->Passes(2);
        EXPECT_EQ(rec->GetState(), pending ? kState_RecordingOnly : kState_None);

        SetClock(end.addSecs(61));
        EXPECT_TRUE(rec->PassUntil([&] {
            return rec->GetState() == kState_None;
        })) << pending;
    }
}

TEST_F(TVRecLoop, ARecorderInErrorEndsTheRecordingOrLiveTV)
{
    auto rec = Controller(m_card);
    ProgramInfo p = Showing(m_card, m_input, 1071, kBase, 600);
    ASSERT_EQ(rec->StartRecording(&p), rsTuning);

    auto *fake = new FakeRecorder(rec.get());
    rec->InstallRecorder(fake);
    m_events.Clear();
    fake->m_errored = true;
    ASSERT_TRUE(rec->PassUntil([&] { return rec->GetState() == kState_None; }));
    // The recording ended as failed.
    const QStringList status = Events("UPDATE_RECORDING_STATUS");
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0].section(' ', 4, 4), "-9") << status[0].toStdString();

    // In live TV the frontend is told on every pass.
    m_events.Clear();
    rec->SetCurrentRecording(new RecordingInfo(
        Showing(m_card, m_input, 1071, kBase.addSecs(600), 600)));
    fake = new FakeRecorder(rec.get());
    fake->m_errored = true;
    rec->InstallRecorder(fake);
    rec->SetStateDirect(kState_WatchingLiveTV);
    const QString quit = QString("QUIT_LIVETV %1").arg(m_card);
    EXPECT_TRUE(m_events.WaitFor(quit, 3));
    EXPECT_EQ(rec->GetState(), kState_WatchingLiveTV);

    fake->m_errored = false;
    rec->Teardown(TVRec::kFlagKillRec);
    EXPECT_EQ(rec->CurrentRecording(), nullptr);
}

TEST_F(TVRecLoop, FirstGuideScansAreSpreadOverOneTransportTimeout)
{
    // Cards 1 and 2 of two: the second starts half a time-out later.
    ASSERT_TRUE(Exec("TRUNCATE TABLE capturecard"));
    const uint first = AddCard("DVB", "a");
    const uint second = AddCard("DVB", "b");
    ASSERT_EQ(first, 1U);
    ASSERT_EQ(second, 2U);
    for (int i = 0; i < 40; ++i)
    {
        const int a = eit_scan_start_offset(first, 300);
        const int b = eit_scan_start_offset(second, 300);
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 99);
        EXPECT_GE(b, 150);
        EXPECT_LE(b, 249);
        const int shortest = eit_scan_start_offset(first, 6);
        EXPECT_LT(shortest, 2);
    }
    EXPECT_EQ(no_capturecards(0), 2);
    EXPECT_EQ(no_capturecards(second), 1);

    // Guide data is used when a source of the card's inputs collects it.
    const uint src = AddSource("eit");
    AddInput(second, "DVBInput", src);
    EXPECT_FALSE(get_use_eit(second));
    ASSERT_TRUE(Exec(QString("UPDATE videosource SET useeit = 1 "
                             "WHERE sourceid = %1").arg(src)));
    EXPECT_TRUE(get_use_eit(second));
    EXPECT_FALSE(get_use_eit(first));
    EXPECT_FALSE(is_dishnet_eit(second));
    ASSERT_TRUE(Exec("UPDATE cardinput SET dishnet_eit = 1"));
    EXPECT_TRUE(is_dishnet_eit(second));
}
