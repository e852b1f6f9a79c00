// The recorder controller's tuning: requests taken one per pass, the
// teardown and tune each makes, the signal wait with its deadline, the
// monitor's table set-up per standard with the PID cache, the recorder's
// start and restart, and the switch into antenna-adjust monitoring, on a
// digital card whose channel, monitor and recorder are scripted.
#include <gtest/gtest.h>

#include <QThread>

#include "atscsectionutil.h"
#include "dates/zorvdate.h"
#include "mpeg/atscstreamdata.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/mpegtables.h"
#include "mpegtestutil.h"
#include "recorders/dtvrecorder.h"
#include "recordingrule.h"
#include "test_mpegstreamdata_util.h"
#include "threads/mthread.h"
#include "tvrectuningtest.h"

using namespace tunetest;
using mpegtest::Bytes;
using mpegtest::MakeSection;

namespace {

// Hands one whole section to the stream data's table handling.
void HandleSection(MPEGStreamData *sd, const Bytes &section, uint pid)
{
    sd->HandleTables(pid, PSIPTable::ViewData(section.data()));
}

bool ThreadRunning(const QString &name)
{
    QStringList names;
    MThread::GetAllRunningThreadNames(names);
    return names.contains(name);
}

QString Iso(const QDateTime &dt)
{
    return ZorvDate::toString(dt, ZorvDate::kFormatISO);
}

} // namespace

TEST_F(TVRecTuningTest, KillingTearsDownWithoutTuning)
{
    // On-demand cards close their tuner when a recording ends.
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET dvb_on_demand = 1 "
                             "WHERE cardid = %1").arg(m_card)));
    m_monitorGood = true;
    auto rec = Controller(m_card);

    // A killed recording ends as failed.
    ProgramInfo p = Showing(m_card, m_input, 2005, kBase, 600);
    ASSERT_EQ(rec->StartRecording(&p), rsRecording);
    ASSERT_TRUE(rec->HasFlags(TVRec::kFlagRecorderRunning));
    m_events.Clear();
    rec->StopRecording(true);
    EXPECT_EQ(rec->GetState(), kState_None);
    const QStringList status = Events("UPDATE_RECORDING_STATUS");
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].startsWith(QString("UPDATE_RECORDING_STATUS %1 2005 %2 -9 ")
                                         .arg(m_card).arg(Iso(kBase))))
        << status[0].toStdString();
    EXPECT_EQ(rec->Recorder(), nullptr);

    // A request that only kills: the recorder goes, the tuner closes and
    // nothing is tuned.
    const QDateTime next = kBase.addSecs(3600);
    SetClock(next);
    ProgramInfo q = Showing(m_card, m_input, 2006, next, 600, "Next");
    ASSERT_EQ(rec->StartRecording(&q), rsRecording);
    ASSERT_NE(rec->Recorder(), nullptr);
    RecLogCapture log;
    rec->Queue(TuningRequest(TVRec::kFlagKillRec));
    ASSERT_TRUE(rec->PassUntil([&] {
        return rec->LastRequest().flags == TVRec::kFlagKillRec;
    }));
    EXPECT_EQ(rec->Recorder(), nullptr);
    EXPECT_EQ(rec->GetFlags() & (TVRec::kFlagPendingActions |
                                 TVRec::kFlagRecorderRunning), 0U);
    EXPECT_FALSE(ThreadRunning("RecThread"));
    rec->WithParts([](ChannelBase *chan, SignalMonitor *mon, RecorderBase *) {
        EXPECT_FALSE(chan->IsOpen());
        EXPECT_EQ(mon, nullptr);
    });
    const QByteArray text = log.Collect();
    EXPECT_FALSE(text.contains("TuningFrequency"));
    EXPECT_FALSE(text.contains("Waiting for recorder pause"));
}

TEST_F(TVRecTuningTest, ChannelOfARequest)
{
    auto rec = Controller(m_card);
    RecordingInfo onEight(Showing(m_card, m_input, 2008, kBase, 600));

    struct Case
    {
        uint           flags;
        const char    *channel;
        const char    *liveStart;
        RecordingInfo *program;
        const char    *channum;
        const char    *input;
    };
    const Case cases[] = {
        // Live TV without a channel: the live-TV start channel, else the
        // start channel of the first live-TV input.
        // Live TV finds the input that carries the channel.
        {TVRec::kFlagLiveTV, "", "7", nullptr, "7", "MPEG2TS"},
        {TVRec::kFlagLiveTV, "", "", nullptr, "5", "MPEG2TS"},
        {TVRec::kFlagLiveTV, "8", "", nullptr, "8", "MPEG2TS"},
        // Relative changes start from the current channel, 5.
        {TVRec::kFlagLiveTV, "NextChannel 0", "", nullptr, "6", ""},
        {TVRec::kFlagRecording, "NextChannel 0", "", nullptr, "6", ""},
        {TVRec::kFlagRecording, "6", "", nullptr, "6", ""},
        // A program's own channel wins over the request's text.
        {TVRec::kFlagRecording, "5", "", &onEight, "8", "MPEG2TS"},
    };
    for (const Case &c : cases)
    {
        rec->SetLiveTVStartChannel(c.liveStart);
        TuningRequest request(c.flags, c.channel);
        request.program = c.program;
        QString input;
        EXPECT_EQ(rec->ChanNum(request, input), c.channum) << c.channel;
        EXPECT_EQ(input, c.input) << c.channel;
    }
}

TEST_F(TVRecTuningTest, OnTheRecordedMultiplexTheRecorderGoesOn)
{
    m_monitorGood = true;
    auto rec = Controller(m_card);
    ProgramInfo p = Showing(m_card, m_input, 2005, kBase, 600);
    ASSERT_EQ(rec->StartRecording(&p), rsRecording);
    EXPECT_TRUE(rec->HasFlags(TVRec::kFlagRecorderRunning |
                              TVRec::kFlagRingBufferReady));
    EXPECT_TRUE(ThreadRunning("RecThread"));
    ASSERT_EQ(m_made, 1);

    // The multiplex carries program 2 too.
    MPEGStreamData *sd = nullptr;
    rec->WithParts([&](ChannelBase *, SignalMonitor *, RecorderBase *r) {
        sd = dynamic_cast<DTVRecorder *>(r)->GetStreamData();
    });
    ASSERT_NE(dynamic_cast<DVBStreamData *>(sd), nullptr);
    HandleSection(sd, sdtest::PATSection(10, 0, {{1, 0x100}, {2, 0x200}}), 0);
    HandleSection(sd, sdtest::PMTSection(2, 0, 0x201, {},
                                         {mpegtest::PmtStream{0x02, 0x201, {}}}),
                  0x200);
    ASSERT_TRUE(sd->HasProgram(2));

    RecLogCapture log;
    verboseMask |= VB_PLAYBACK;
    m_events.Clear();
    rec->Queue(TuningRequest(TVRec::kFlagLiveTV, "6", "MPEG2TS"));
    ASSERT_TRUE(rec->PassUntil([&] {
        return rec->HasFlags(TVRec::kFlagWaitingForRecPause);
    }));
    // Nothing goes on until the recorder has paused.
    rec->Passes(2);
    EXPECT_TRUE(rec->HasFlags(TVRec::kFlagWaitingForRecPause));
    EXPECT_FALSE(log.Peek().contains("Restarting Recorder"));

    rec->WithParts([](ChannelBase *, SignalMonitor *, RecorderBase *r) {
        r->Pause();
    });
    ASSERT_TRUE(rec->PassUntil([&] {
        return log.Peek().contains("Restarting Recorder");
    }));
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("On same multiplex"));
    EXPECT_FALSE(text.contains("Starting Signal Monitor"));
    EXPECT_FALSE(text.contains("TuningSignalCheck"));
    EXPECT_EQ(m_made, 1);
    EXPECT_EQ(sd->DesiredProgram(), 2);
    EXPECT_EQ(rec->LastRequest().programNumber, 2);
    bool told = false;
    for (const auto &e : m_events.Events())
    {
        if (e.first == QString("SIGNAL %1").arg(m_card))
        {
            EXPECT_EQ(e.second, QStringList({"message", "On known multiplex..."}));
            told = true;
        }
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(rec->HasFlags(TVRec::kFlagNeedToStartRecorder));
    EXPECT_EQ(rec->m_switches, 1);
    rec->WithParts([](ChannelBase *chan, SignalMonitor *, RecorderBase *) {
        EXPECT_EQ(chan->GetCurrentName(), "6");
    });
    // Let go again, the recorder goes on.
    ASSERT_TRUE(rec->PassUntil([&] {
        return !rec->Recorder()->IsPaused() && rec->Recorder()->IsRecording();
    }));
}

TEST_F(TVRecTuningTest, TheSignalWaitEndsByItsDeadlineOrAnError)
{
    struct Case
    {
        int  startOffset;   // of the scheduled start from now, s
        bool fails;
        qint64 deadline;    // ms after now
    };
    const Case cases[] = {
        // A future start counts from the start.
        {60, false, 60 * 1000 + 400},
        {-60, false, 400},
        {0, true, 400},
    };
    int n = 0;
    for (const Case &c : cases)
    {
        const QDateTime now = kBase.addSecs(3600 * ++n);
        SetClock(now);
        m_monitorFails = c.fails;
        m_events.Clear();
        auto rec = Controller(m_card);
        ProgramInfo p = Showing(m_card, m_input, 2005,
                                now.addSecs(c.startOffset), 600);
        RecLogCapture log;
        const RecStatusTypes started = rec->StartRecording(&p);
        EXPECT_EQ(rec->Deadline(), now.addMSecs(c.deadline)) << n;

        if (c.fails)
        {
            // At once, without the clock moving.
            EXPECT_EQ(started, rsFailed);
        }
        else
        {
            EXPECT_EQ(started, rsTuning);
            rec->Passes(2);
            EXPECT_TRUE(rec->HasFlags(TVRec::kFlagWaitingForSignal));
            EXPECT_FALSE(log.Peek().contains("SignalMonitor timed out"));
            SetClock(now.addMSecs(c.deadline + 1));
            ASSERT_TRUE(rec->PassUntil([&] {
                return !rec->HasFlags(TVRec::kFlagWaitingForSignal);
            })) << n;
        }
        const QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains(QString("TVRec[%1]: TuningSignalCheck: "
                                          "SignalMonitor %2").arg(m_card)
                                      .arg(c.fails ? "failed" : "timed out")
                                      .toUtf8())) << n;
        EXPECT_EQ(rec->GetRecordingStatus(), rsFailed) << n;
        EXPECT_EQ(rec->Recorder(), nullptr) << n;
        EXPECT_FALSE(rec->HasFlags(TVRec::kFlagNeedToStartRecorder)) << n;
        const QStringList status = Events("UPDATE_RECORDING_STATUS");
        ASSERT_FALSE(status.isEmpty()) << n;
        EXPECT_TRUE(status[0].startsWith(QString("UPDATE_RECORDING_STATUS %1 2005 %2 -9 ")
                                             .arg(m_card)
                                             .arg(Iso(p.GetScheduledStartTime()))))
            << status[0].toStdString();
    }
}

TEST_F(TVRecTuningTest, AFailedTuneEndsTheRequest)
{
    auto rec = Controller(m_card);
    FakeDTVChannel::TuneOkFlag() = false;

    // Idle already: one kill request follows, once.
    RecLogCapture log;
    rec->Queue(TuningRequest(TVRec::kFlagRecording, "6"));
    ASSERT_TRUE(rec->PassUntil([&] {
        return rec->LastRequest().flags == TVRec::kFlagKillRec;
    }));
    rec->Passes(3);
    const QByteArray text = log.Collect();
    EXPECT_EQ(Count(text, QString("TVRec[%1]: Failed to set channel to 6. "
                                  "Reverting to kState_None").arg(m_card)), 1);
    EXPECT_EQ(Count(text, "HandleTuning Request: Program(NULL) channel() "
                          "input() flags(KillRec,)"), 1);
    EXPECT_EQ(rec->GetState(), kState_None);

    // A guide scan's failed step in live TV is only logged.
    RecLogCapture log2;
    rec->Queue(TuningRequest(TVRec::kFlagLiveTV | TVRec::kFlagEITScan, "6"));
    ASSERT_TRUE(rec->PassUntil([&] {
        return rec->LastRequest().flags ==
               (TVRec::kFlagLiveTV | TVRec::kFlagEITScan);
    }));
    rec->Passes(2);
    const QByteArray text2 = log2.Collect();
    EXPECT_TRUE(text2.contains(QString("TVRec[%1]: Failed to set channel to 6.")
                                   .arg(m_card).toUtf8()));
    EXPECT_FALSE(text2.contains("Reverting"));
    EXPECT_FALSE(text2.contains("flags(KillRec,)"));
    EXPECT_EQ(rec->Queued(), 0U);
}

TEST_F(TVRecTuningTest, AnInputOfAnotherCardRecreatesTheChannel)
{
    const uint other = AddCard("DVB", "fake1");
    const uint otherInput = AddInput(other, "Second", m_source);
    FakeDTVChannel::Foreign() = ChannelInputInfo(
        "Second", "8", "", "", m_source, other, otherInput, 0, 0, {});

    auto rec = Controller(m_card);
    ASSERT_EQ(m_channelDevices, QStringList({"fake0"}));
    RecLogCapture log;
    rec->Queue(TuningRequest(TVRec::kFlagRecording, "8", "Second"));
    ASSERT_TRUE(rec->PassUntil([&] {
        return rec->LastRequest().input == "Second";
    }));
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: HW Tuner: %1->%2")
                                  .arg(m_card).arg(other).toUtf8()));
    EXPECT_TRUE(text.contains("Recreating channel..."));
    EXPECT_FALSE(text.contains("TVRec[" + QByteArray::number(m_card) +
                               "]: Recreating channel"));
    EXPECT_EQ(m_channelDevices, QStringList({"fake0", "fake1"}));
    EXPECT_EQ(rec->VideoDevice(), "fake1");
    EXPECT_EQ(rec->GetCaptureCardNum(), m_card);
}

TEST_F(TVRecTuningTest, TableMonitoringByStandard)
{
    ASSERT_TRUE(Exec("INSERT INTO pidcache (chanid, pid, tableid) "
                     "VALUES (2009, 301, 65538)"));
    auto rec = Controller(m_card);

    enum Kind { kATSC, kDVB, kMPEG, kNone };
    struct Case
    {
        const char *channum;
        const char *mode;
        bool        ok;
        Kind        kind;
        uint64_t    waits;
        const char *line;
    };
    const Case cases[] = {
        {"7", "atsc", true, kATSC, kDTVSigMon_WaitForMGT,
         "ATSC channel: 7_1"},
        {"5", "dvb", true, kDVB, 0x8022000000ULL,
         "DVB service_id 1 on net_id 20 tsid 10"},
        // A DVB channel tuned quickly is watched through its program.
        {"5", "mpeg", true, kMPEG, 0x8003000000ULL, "MPEG program number: 1"},
        // ATSC without a minor channel is MPEG.
        {"10", "atsc", true, kMPEG, 0x8003000000ULL, "MPEG program number: 5"},
        // Without a program or ATSC numbers (a channel tuned by its PIDs):
        // only a permanent cached PID will do.
        {"9", "mpeg", true, kNone, 0, "Successfully set up raw pid monitoring."},
    };
    for (const Case &c : cases)
    {
        ASSERT_TRUE(rec->Tune(c.channum, c.mode, c.kind == kNone)) << c.channum;
        RecLogCapture log;
        EXPECT_EQ(rec->SetupMonitor(true), c.ok) << c.channum;
        rec->WithParts([&](ChannelBase *, SignalMonitor *m, RecorderBase *) {
            auto *mon = dynamic_cast<ScriptedMonitor *>(m);
            ASSERT_NE(mon, nullptr);
            EXPECT_EQ(mon->PollInterval(), 50);
            EXPECT_TRUE(mon->HasAllFlags(c.waits)) << c.channum;
            EXPECT_EQ(mon->HasAnyFlags(kDTVSigMon_WaitForMGT), c.kind == kATSC)
                << c.channum;
            MPEGStreamData *sd = mon->GetStreamData();
            switch (c.kind)
            {
                case kATSC:
                    EXPECT_NE(dynamic_cast<ATSCStreamData *>(sd), nullptr);
                    break;
                case kDVB:
                    EXPECT_NE(dynamic_cast<DVBStreamData *>(sd), nullptr);
                    break;
                case kMPEG:
                    ASSERT_NE(sd, nullptr);
                    EXPECT_EQ(dynamic_cast<ATSCStreamData *>(sd), nullptr);
                    EXPECT_EQ(dynamic_cast<DVBStreamData *>(sd), nullptr);
                    EXPECT_EQ(sd->DesiredProgram(), QString(c.channum) == "5" ? 1 : 5);
                    break;
                case kNone:
                    EXPECT_EQ(sd, nullptr);
                    break;
            }
        });
        EXPECT_TRUE(log.Collect().contains(
            QString("TVRec[%1]: %2").arg(m_card).arg(c.line).toUtf8()))
            << c.channum;
        rec->TeardownMonitor();
    }

    // No program and nothing permanent cached: refused.
    ASSERT_TRUE(Exec("DELETE FROM pidcache WHERE tableid = 65538"));
    ASSERT_TRUE(rec->Tune("9", "mpeg", true));
    RecLogCapture log;
    EXPECT_FALSE(rec->SetupMonitor(true));
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: No valid DTV info, ATSC maj(0) "
                                      "min(0), MPEG pn(-1)").arg(m_card).toUtf8()));
    EXPECT_TRUE(text.contains("Failed to setup digital signal monitoring"));
    rec->TeardownMonitor();

    // A recorder running on plain MPEG stream data is given DVB stream
    // data for a DVB channel; its old one goes.
    auto *recorder = new ScriptedRecorder(rec.get(), false);
    recorder->SetStreamData(new MPEGStreamData(1, int(m_card), false));
    rec->InstallRecorder(recorder);
    ASSERT_TRUE(rec->Tune("5", "dvb"));
    ASSERT_TRUE(rec->SetupMonitor(true));
    MPEGStreamData *sd = recorder->GetStreamData();
    EXPECT_NE(dynamic_cast<DVBStreamData *>(sd), nullptr);
    rec->WithParts([&](ChannelBase *, SignalMonitor *m, RecorderBase *) {
        EXPECT_EQ(dynamic_cast<DTVSignalMonitor *>(m)->GetStreamData(), sd);
    });
    rec->TeardownMonitor();
    rec->Teardown(TVRec::kFlagKillRec);
}

TEST_F(TVRecTuningTest, TheTablePIDsOfTheGuideAreCachedForTheNextTune)
{
    auto rec = Controller(m_card);
    ASSERT_TRUE(rec->Tune("7", "atsc"));
    ASSERT_TRUE(rec->SetupMonitor(true));

    // Every class of table the guide lists, by its table id; an unknown
    // type is left out.
    const std::vector<std::pair<uint16_t, uint16_t>> entries = {
        {0x0000, 0x1d00}, {0x0001, 0x1d01}, {0x0002, 0x1d02},
        {0x0003, 0x1d03}, {0x0004, 0x1d04}, {0x0005, 0x1d05},
        {0x0100, 0x1d06}, {0x0200, 0x1d07}, {0x1400, 0x1d08},
        {0x03c8, 0x1d09}, {0x1000, 0x1d0a},
    };
    rec->WithParts([&](ChannelBase *, SignalMonitor *m, RecorderBase *) {
        auto *mon = dynamic_cast<DTVSignalMonitor *>(m);
        HandleSection(mon->GetStreamData(),
                      MakeSection(0xc7, 0, atsctest::MgtBody(entries)), 0x1ffb);
        pid_cache_t cache;
        get_pids_to_cache(mon, cache);
        const pid_cache_t expected = {
            {0x1d00, 0xC8}, {0x1d01, 0xC8}, {0x1d02, 0xC9}, {0x1d03, 0xC9},
            {0x1d04, 0xCC}, {0x1d05, 0xD4}, {0x1d06, 0xCB}, {0x1d07, 0xCC},
            {0x1d08, 0xD3}, {0x1d09, 0xCA},
        };
        EXPECT_TRUE(cache == expected);
    });
    rec->TeardownMonitor();

    // A guide of one terrestrial VCT, one EIT and the RRT of region 200:
    // the RRT is no VCT.
    ASSERT_TRUE(Exec("DELETE FROM pidcache"));
    ASSERT_TRUE(rec->Tune("7", "atsc"));
    ASSERT_TRUE(rec->SetupMonitor(true));
    rec->WithParts([&](ChannelBase *, SignalMonitor *m, RecorderBase *) {
        auto *mon = dynamic_cast<DTVSignalMonitor *>(m);
        HandleSection(mon->GetStreamData(),
                      MakeSection(0xc7, 0, atsctest::MgtBody(
                          {{0x0000, 0x1e00}, {0x0100, 0x1e01},
                           {0x03c8, 0x1e02}})), 0x1ffb);
    });
    rec->TeardownMonitor();
    EXPECT_EQ(Rows("SELECT pid, tableid FROM pidcache WHERE chanid = 2007 "
                   "ORDER BY pid"),
              QStringList({"7680|200", "7681|203", "7682|202"}));

    // The next set-up listens on the cached VCT PID and waits for no MGT.
    ASSERT_TRUE(rec->Tune("7", "atsc"));
    ASSERT_TRUE(rec->SetupMonitor(true));
    rec->WithParts([&](ChannelBase *, SignalMonitor *m, RecorderBase *) {
        auto *mon = dynamic_cast<DTVSignalMonitor *>(m);
        EXPECT_FALSE(mon->HasAnyFlags(kDTVSigMon_WaitForMGT));
        EXPECT_TRUE(mon->GetStreamData()->IsListeningPID(0x1e00));
        EXPECT_FALSE(mon->GetStreamData()->IsListeningPID(0x1e02));
    });
    rec->TeardownMonitor();

}

TEST_F(TVRecTuningTest, NoMonitorForImportCards)
{
    uint input = 0;
    const uint card = AddImportCard(input);
    auto rec = std::make_unique<TuningTVRec>(card, m_dir.Path());
    ASSERT_TRUE(rec->Init());
    EXPECT_TRUE(rec->SetupMonitor(true));
    rec->WithParts([](ChannelBase *, SignalMonitor *m, RecorderBase *) {
        EXPECT_EQ(m, nullptr);
    });
    EXPECT_EQ(m_made, 0);

    RecLogCapture log;
    EXPECT_FALSE(rec->SetSignalMonitoringRate(100, 1));
    EXPECT_TRUE(log.Collect().contains(QString(
        "TVRec[%1]: Signal Monitoring is notsupported by your hardware.")
        .arg(card).toUtf8()));
}

TEST_F(TVRecTuningTest, AntennaAdjustMonitorsWithoutRecording)
{
    auto rec = Controller(m_card);

    // Outside live TV nothing is queued.
    RecLogCapture log;
    EXPECT_FALSE(rec->SetSignalMonitoringRate(100, 1));
    EXPECT_TRUE(log.Collect().contains(QString(
        "TVRec[%1]: Signal can only be monitored in LiveTV Mode.").arg(m_card)
        .toUtf8()));
    EXPECT_EQ(rec->LastRequest().flags, 0U);

    rec->SetStateDirect(kState_WatchingLiveTV);
    RecLogCapture log2;
    EXPECT_TRUE(rec->SetSignalMonitoringRate(100, 0));
    EXPECT_TRUE(log2.Collect().contains(QString(
        "TVRec[%1]: SetSignalMonitoringRate(100, 0) -- end").arg(m_card)
        .toUtf8()));
    EXPECT_EQ(rec->LastRequest().flags, TVRec::kFlagAntennaAdjust);
    EXPECT_EQ(rec->LastRequest().channel, "5");
    rec->WithParts([](ChannelBase *, SignalMonitor *m, RecorderBase *) {
        auto *mon = dynamic_cast<ScriptedMonitor *>(m);
        ASSERT_NE(mon, nullptr);
        // The viewer hears the monitor; no tables are awaited.
        EXPECT_TRUE(mon->Notifies());
        EXPECT_FALSE(mon->HasAnyFlags(kDTVSigMon_WaitForPAT |
                                      kDTVSigMon_WaitForPMT));
    });
    EXPECT_TRUE(rec->HasFlags(TVRec::kFlagSignalMonitorRunning |
                              TVRec::kFlagDummyRecorderRunning |
                              TVRec::kFlagRingBufferReady));
    EXPECT_FALSE(rec->HasFlags(TVRec::kFlagWaitingForSignal));
    rec->Passes(3);
    EXPECT_FALSE(rec->HasFlags(TVRec::kFlagNeedToStartRecorder));
    EXPECT_EQ(rec->Recorder(), nullptr);

    // Rate 0 goes back to live TV on its start channel, with table
    // monitoring and a deadline.
    rec->Tune("8", "mpeg");
    EXPECT_TRUE(rec->SetSignalMonitoringRate(0, 1));
    EXPECT_EQ(rec->LastRequest().flags, TVRec::kFlagLiveTV);
    EXPECT_EQ(rec->LastRequest().channel, "5");
    EXPECT_TRUE(rec->HasFlags(TVRec::kFlagWaitingForSignal));
    rec->WithParts([](ChannelBase *, SignalMonitor *m, RecorderBase *) {
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->HasAnyFlags(kDTVSigMon_WaitForPMT));
    });
}

TEST_F(TVRecTuningTest, AMonitoringRequestThatNeverReadiesGivesUp)
{
    auto rec = Controller(m_card);
    rec->m_liveRBOk = false;
    rec->SetStateDirect(kState_WatchingLiveTV);
    RecLogCapture log;
    EXPECT_FALSE(rec->SetSignalMonitoringRate(100, 1));
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: Failed to create RingBuffer 1")
                                  .arg(m_card).toUtf8()));
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: Gave up waiting for the ring "
                                      "buffer after ").arg(m_card).toUtf8()));
    EXPECT_FALSE(text.contains("-- end"));
    EXPECT_EQ(rec->GetState(), kState_WatchingLiveTV);
}

TEST_F(TVRecTuningTest, StartingANewRecorder)
{
    m_monitorGood = true;
    auto rec = Controller(m_card);

    // A file that cannot be written ends the start.
    ProgramInfo p = Showing(m_card, m_input, 2005, kBase, 600);
    p.SetPathname("/nonexistent-zorv-dir/sub");
    RecLogCapture log;
    rec->StartRecording(&p);
    ASSERT_TRUE(rec->PassUntil([&] { return rec->GetState() == kState_None; }));
    EXPECT_TRUE(log.Collect().contains(QString("TVRec[%1]: RingBuffer "
                                               "'/nonexistent-zorv-dir/sub/")
                                           .arg(m_card).toUtf8()));
    EXPECT_EQ(rec->Recorder(), nullptr);

    // A recorder that never records nor fails is given up after twice the
    // channel time-out; the loop goes on.
    m_neverRecords = true;
    SetClock(kBase.addSecs(3600));
    ProgramInfo q = Showing(m_card, m_input, 2005, kBase.addSecs(3600), 600);
    RecLogCapture log2;
    rec->StartRecording(&q);
    ASSERT_TRUE(rec->PassUntil([&] { return rec->GetState() == kState_None; }));
    EXPECT_TRUE(log2.Collect().contains(QString(
        "TVRec[%1]: Recorder did not start recording within %2 ms")
        .arg(m_card).arg(2 * rec->ChannelTimeout()).toUtf8()));
    EXPECT_EQ(rec->Recorder(), nullptr);
    EXPECT_FALSE(ThreadRunning("RecThread"));
    EXPECT_TRUE(rec->IsRunning());
    m_neverRecords = false;
    SetClock(kBase.addSecs(7200));
    ProgramInfo r = Showing(m_card, m_input, 2005, kBase.addSecs(7200), 600);
    EXPECT_EQ(rec->StartRecording(&r), rsRecording);
}

TEST_F(TVRecTuningTest, AnImportRecordingReadsItsFileWithTheDefaultProfile)
{
    uint input = 0;
    const uint card = AddImportCard(input);
    RecordingRule rule;
    rule.m_title = "Show";
    rule.m_type = kSingleRecord;
    rule.m_recProfile = "No Such";
    ASSERT_TRUE(rule.Save(false));

    auto rec = std::make_unique<TuningTVRec>(card, m_dir.Path());
    ASSERT_TRUE(rec->Init());
    ProgramInfo p = Showing(card, input, 2005, kBase, 600);
    p.SetRecordingRuleID(rule.m_recordID);
    RecLogCapture log;
    // No file to read yet: the recording goes on.
    EXPECT_EQ(rec->StartRecording(&p), rsTuning);
    ASSERT_TRUE(rec->PassUntil([&] {
        return rec->HasFlags(TVRec::kFlagRecorderRunning);
    }));
    EXPECT_TRUE(rec->HasFlags(TVRec::kFlagRingBufferReady));
    EXPECT_TRUE(ThreadRunning("RecThread"));
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("Using profile 'Default' to record"));
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: rec->GetPathname(): '%2/")
                                  .arg(card).arg(m_dir.Path()).toUtf8()));
    EXPECT_FALSE(text.contains("' not open..."));
    rec->StopRecording();
    EXPECT_EQ(rec->GetState(), kState_None);
    EXPECT_FALSE(ThreadRunning("RecThread"));
}
