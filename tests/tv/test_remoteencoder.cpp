// The recorder client against a fake backend that owns the recorder: its
// own connection, the exact requests, how replies are read, what a lost
// backend gives, the input cache and the signal-lock time-outs.
#include <gtest/gtest.h>

#include <functional>

#include "logcapture.h"
#include "remoteencoder.h"
#include "remoterecordertest.h"

namespace
{
const int kRecorder = 3;

QStringList Replies(int count, const QString &item = "1")
{
    QStringList reply;
    for (int i = 0; i < count; ++i)
        reply << item;
    return reply;
}

class RemoteEncoderTest : public RemoteRecorderTest
{
  protected:
    void SetUp(void) override
    {
        RemoteRecorderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_enc = std::make_unique<RemoteEncoder>(
            kRecorder, "127.0.0.1", static_cast<short>(Owner().Port()));
    }
    void TearDown(void) override
    {
        m_enc.reset();
        RemoteRecorderTest::TearDown();
    }

    // Every following request gets this reply.
    void Reply(const QStringList &reply)
    {
        Owner().SetHandler([reply](const QStringList &) { return reply; });
    }
    int CommandCount(void) { return Commands(Owner()).size(); }

    std::unique_ptr<RemoteEncoder> m_enc;
};

TEST_F(RemoteEncoderTest, OwnConnectionAnnouncedAsPlayback)
{
    Reply({"1"});
    EXPECT_TRUE(m_enc->IsRecording());
    EXPECT_TRUE(m_enc->IsRecording());

    EXPECT_EQ(Owner().ConnectionCount(), 1);
    EXPECT_TRUE(Owner().Requests().contains(QStringList(
        QString("ANN Playback %1 0").arg(gCoreContext->GetHostName()))));
    EXPECT_EQ(Commands(Owner()).size(), 2);
    EXPECT_TRUE(Master().Requests().isEmpty());
    EXPECT_TRUE(m_enc->IsValidRecorder());
    EXPECT_FALSE(RemoteEncoder(-1, "127.0.0.1", 1).IsValidRecorder());
}

TEST_F(RemoteEncoderTest, RequestItems)
{
    Reply(Replies(12));
    QString title, subtitle, desc, category, start = "2013-04-20T18:00:00Z",
        end, callsign, icon, channum = "5", chanid = "1005", series, program;
    uint card = 0;
    bool extra = false;
    QString spacer;
    frm_offset_map_t map;
    QHash<QString, QString> info;

    struct Case
    {
        std::function<void(RemoteEncoder &)> call;
        QStringList items;
    };
    const Case cases[] = {
        {[](RemoteEncoder &e) { e.IsRecording(); }, {"IS_RECORDING"}},
        {[](RemoteEncoder &e) { delete e.GetRecording(); }, {"GET_RECORDING"}},
        {[](RemoteEncoder &e) { e.GetFrameRate(); }, {"GET_FRAMERATE"}},
        {[](RemoteEncoder &e) { e.GetFramesWritten(); }, {"GET_FRAMES_WRITTEN"}},
        {[](RemoteEncoder &e) { e.GetFilePosition(); }, {"GET_FILE_POSITION"}},
        {[](RemoteEncoder &e) { e.GetMaxBitrate(); }, {"GET_MAX_BITRATE"}},
        {[](RemoteEncoder &e) { e.GetKeyframePosition(9000000000ULL); },
         {"GET_KEYFRAME_POS", "9000000000"}},
        {[&](RemoteEncoder &e) { e.FillPositionMap(5, -1, map); },
         {"FILL_POSITION_MAP", "5", "-1"}},
        {[&](RemoteEncoder &e) { e.FillDurationMap(0, 9000000000LL, map); },
         {"FILL_DURATION_MAP", "0", "9000000000"}},
        {[](RemoteEncoder &e) { e.CancelNextRecording(false); },
         {"CANCEL_NEXT_RECORDING", "0"}},
        {[](RemoteEncoder &e) { e.FrontendReady(); }, {"FRONTEND_READY"}},
        {[](RemoteEncoder &e) { e.StopPlaying(); }, {"STOP_PLAYING"}},
        {[](RemoteEncoder &e) { e.SpawnLiveTV("live-h-1", true, "5"); },
         {"SPAWN_LIVETV", "live-h-1", "1", "5"}},
        {[](RemoteEncoder &e) { e.StopLiveTV(); }, {"STOP_LIVETV"}},
        {[](RemoteEncoder &e) { e.PauseRecorder(); }, {"PAUSE"}},
        {[](RemoteEncoder &e) { e.FinishRecording(); }, {"FINISH_RECORDING"}},
        {[](RemoteEncoder &e) { e.SetLiveRecording(true); },
         {"SET_LIVE_RECORDING", "1"}},
        {[](RemoteEncoder &e) { e.GetInput(); }, {"GET_INPUT"}},
        {[](RemoteEncoder &e) { e.SetInput("Tuner 2"); },
         {"SET_INPUT", "Tuner 2"}},
        {[](RemoteEncoder &e) { e.ToggleChannelFavorite("Favs"); },
         {"TOGGLE_CHANNEL_FAVORITE", "Favs"}},
        {[](RemoteEncoder &e) { e.ChangeChannel(1); }, {"CHANGE_CHANNEL", "1"}},
        {[](RemoteEncoder &e) { e.SetChannel("12_1"); }, {"SET_CHANNEL", "12_1"}},
        {[](RemoteEncoder &e) { e.SetSignalMonitoringRate(250, false); },
         {"SET_SIGNAL_MONITORING_RATE", "250", "0"}},
        {[](RemoteEncoder &e) { e.GetPictureAttribute(kPictureAttribute_Brightness); },
         {"GET_BRIGHTNESS"}},
        {[](RemoteEncoder &e) { e.GetPictureAttribute(kPictureAttribute_Contrast); },
         {"GET_CONTRAST"}},
        {[](RemoteEncoder &e) { e.GetPictureAttribute(kPictureAttribute_Colour); },
         {"GET_COLOUR"}},
        {[](RemoteEncoder &e) {
             e.ChangePictureAttribute(kAdjustingPicture_Recording,
                                      kPictureAttribute_Hue, true); },
         {"CHANGE_HUE", "3", "1"}},
        {[](RemoteEncoder &e) {
             e.ChangePictureAttribute(kAdjustingPicture_Channel,
                                      kPictureAttribute_Brightness, false); },
         {"CHANGE_BRIGHTNESS", "2", "0"}},
        {[](RemoteEncoder &e) { e.ChangeDeinterlacer(2); },
         {"CHANGE_DEINTERLACER", "2"}},
        {[](RemoteEncoder &e) { e.CheckChannel("7"); }, {"CHECK_CHANNEL", "7"}},
        {[](RemoteEncoder &e) { e.ShouldSwitchToAnotherCard("1007"); },
         {"SHOULD_SWITCH_CARD", "1007"}},
        {[&](RemoteEncoder &e) { e.CheckChannelPrefix("1", card, extra, spacer); },
         {"CHECK_CHANNEL_PREFIX", "1"}},
        {[&](RemoteEncoder &e) {
             e.GetNextProgram(1, title, subtitle, desc, category, start, end,
                              callsign, icon, channum, chanid, series,
                              program); },
         {"GET_NEXT_PROGRAM_INFO", "5", "1005", "1", "2013-04-20T18:00:00Z"}},
        {[&](RemoteEncoder &e) { e.GetChannelInfo(info, 1005); },
         {"GET_CHANNEL_INFO", "1005"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.items.join(",").toStdString());
        c.call(*m_enc);
        EXPECT_EQ(LastCommand(Owner()),
                  QStringList(QString("QUERY_RECORDER %1").arg(kRecorder)) +
                      c.items);
    }
    // The whole exchange went over one connection.
    EXPECT_EQ(Owner().ConnectionCount(), 1);

    // Channel information goes without the recorder in front, with " " for
    // each missing or empty value.
    m_enc->SetChannelInfo({{"chanid", "1005"}, {"sourceid", "2"},
                           {"oldchannum", "5"}, {"callsign", ""},
                           {"channum", "6"}, {"channame", "Six"}});
    EXPECT_EQ(LastCommand(Owner()),
              QStringList({"SET_CHANNEL_INFO", "1005", "2", "5", " ", "6",
                           "Six", " "}));
}

TEST_F(RemoteEncoderTest, RepliesAreRead)
{
    const struct
    {
        QStringList reply;
        std::function<QString(RemoteEncoder &)> call;
        QString expected;
    } cases[] = {
        {{"1"}, [](RemoteEncoder &e) { return QString::number(e.IsRecording()); }, "1"},
        {{"0"}, [](RemoteEncoder &e) { return QString::number(e.IsRecording()); }, "0"},
        {{"29.97"}, [](RemoteEncoder &e) { return QString::number(e.GetFrameRate()); }, "29.97"},
        {{"9000000000"}, [](RemoteEncoder &e) { return QString::number(e.GetFramesWritten()); },
         "9000000000"},
        {{"123456789012"}, [](RemoteEncoder &e) { return QString::number(e.GetFilePosition()); },
         "123456789012"},
        {{"8000000"}, [](RemoteEncoder &e) { return QString::number(e.GetMaxBitrate()); }, "8000000"},
        {{"-1"}, [](RemoteEncoder &e) { return QString::number(e.GetKeyframePosition(5)); }, "-1"},
        {{"x"}, [](RemoteEncoder &e) { return QString::number(e.SetSignalMonitoringRate(1)); }, "0"},
        {{"42"}, [](RemoteEncoder &e) {
             return QString::number(e.GetPictureAttribute(kPictureAttribute_Hue)); }, "42"},
        {{"1"}, [](RemoteEncoder &e) { return QString::number(e.CheckChannel("5")); }, "1"},
        {{"ERROR"}, [](RemoteEncoder &e) { return QString::number(e.CheckChannel("5")); }, "0"},
        {{"1"}, [](RemoteEncoder &e) { return QString::number(e.SetChannelInfo({})); }, "1"},
        {{"Tuner 2"}, [](RemoteEncoder &e) { return e.SetInput("Tuner 2"); }, "Tuner 2"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.reply.join(",").toStdString());
        Reply(c.reply);
        EXPECT_EQ(c.call(*m_enc), c.expected);
        EXPECT_FALSE(m_enc->GetErrorStatus());
    }

    // A recording is handed out only when it names a channel.
    ProgramInfo recording;
    recording.SetChanID(1005);
    recording.SetTitle("News");
    QStringList wire;
    recording.ToStringList(wire);
    Reply(wire);
    std::unique_ptr<ProgramInfo> got(m_enc->GetRecording());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetTitle(), "News");
    Reply(Replies(3));
    EXPECT_EQ(m_enc->GetRecording(), nullptr);
}

TEST_F(RemoteEncoderTest, LostBackend)
{
    Reply({"1234"});
    ASSERT_EQ(m_enc->GetFramesWritten(), 1234);

    Owner().QueueDrop();
    EXPECT_EQ(m_enc->GetFramesWritten(), -1);
    EXPECT_EQ(m_enc->GetCachedFramesWritten(), 1234);
    EXPECT_TRUE(m_enc->GetErrorStatus());
    EXPECT_FALSE(m_enc->GetErrorStatus());

    // Each request after a failure connects again; nothing is resent.
    const struct
    {
        std::function<QString(RemoteEncoder &)> call;
        QString failed;
    } cases[] = {
        {[](RemoteEncoder &e) { return QString::number(e.GetMaxBitrate()); }, "20200000"},
        {[](RemoteEncoder &e) { return QString::number(e.GetFrameRate()); }, "30"},
        {[](RemoteEncoder &e) { return QString::number(e.GetFilePosition()); }, "-1"},
        {[](RemoteEncoder &e) { return QString::number(e.IsRecording()); }, "0"},
        {[](RemoteEncoder &e) { return QString::number(e.CheckChannel("5")); }, "0"},
        {[](RemoteEncoder &e) {
             return QString::number(e.GetPictureAttribute(kPictureAttribute_Hue)); }, "-1"},
        {[](RemoteEncoder &e) { return QString::number(e.SetChannelInfo({})); }, "0"},
    };
    int connections = Owner().ConnectionCount();
    int commands = CommandCount();
    for (const auto &c : cases)
    {
        Owner().QueueDrop();
        EXPECT_EQ(c.call(*m_enc), c.failed);
        EXPECT_TRUE(m_enc->GetErrorStatus());
        EXPECT_EQ(Owner().ConnectionCount(), ++connections);
        EXPECT_EQ(CommandCount(), ++commands);
    }

    // A frame rate that is no number.
    Reply({"abc"});
    DebugLogCapture log;
    EXPECT_FLOAT_EQ(m_enc->GetFrameRate(), 30.0F);
    EXPECT_TRUE(log.Collect().contains(
        "RemoteEncoder(3): GetFrameRate() failed to parse response 'abc'"));

    // No backend at all.
    RemoteEncoder nowhere(kRecorder, "127.0.0.1", 1);
    gCoreContext->OverrideSettingForSession("BackendConnectRetry", "1");
    EXPECT_EQ(nowhere.GetFramesWritten(), -1);
    EXPECT_TRUE(nowhere.GetErrorStatus());
    gCoreContext->ClearOverrideSettingForSession("BackendConnectRetry");
}

TEST_F(RemoteEncoderTest, ShortRepliesAndOuts)
{
    uint card = 77;
    bool extra = true;
    QString spacer = "keep";
    Reply({"1", "5", "0"});
    {
        DebugLogCapture log;
        EXPECT_FALSE(m_enc->CheckChannelPrefix("1", card, extra, spacer));
        EXPECT_TRUE(log.Collect().contains(
            "RemoteEncoder::SendReceiveStringList(): Response too short"));
    }
    EXPECT_EQ(card, 77U);
    EXPECT_TRUE(extra);
    EXPECT_EQ(spacer, "keep");
    EXPECT_TRUE(m_enc->GetErrorStatus());

    Reply({"1", "5", "0", "X"});
    EXPECT_TRUE(m_enc->CheckChannelPrefix("1", card, extra, spacer));
    EXPECT_EQ(card, 5U);
    EXPECT_FALSE(extra);
    EXPECT_EQ(spacer, "");
    Reply({"0", "0", "1", "_"});
    EXPECT_FALSE(m_enc->CheckChannelPrefix("1", card, extra, spacer));
    EXPECT_TRUE(extra);
    EXPECT_EQ(spacer, "_");

    // Channel information: " " is an empty text; the old number follows.
    QHash<QString, QString> info{{"oldchannum", "4"}, {"other", "x"}};
    Reply({"1005", "2", " ", "5", "Five", " "});
    m_enc->GetChannelInfo(info, 1005);
    EXPECT_EQ(info, (QHash<QString, QString>{
                        {"chanid", "1005"}, {"sourceid", "2"}, {"callsign", ""},
                        {"channum", "5"}, {"channame", "Five"}, {"XMLTV", ""},
                        {"oldchannum", "5"}, {"other", "x"}}));
    Reply(Replies(5));
    m_enc->GetChannelInfo(info, 1005);
    EXPECT_EQ(info["chanid"], "1005");

    // The next program: twelve strings back, or none touched.
    QStringList next = Replies(12, "v");
    next[1] = " ";
    Reply(next);
    QString s[12] = {"t", "st", "d", "c", "start", "e", "cs", "i", "5",
                     "1005", "se", "p"};
    m_enc->GetNextProgram(0, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                          s[8], s[9], s[10], s[11]);
    EXPECT_EQ(s[0], "v");
    EXPECT_EQ(s[1], "");
    EXPECT_EQ(s[11], "v");
    Reply(Replies(11, "w"));
    m_enc->GetNextProgram(0, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                          s[8], s[9], s[10], s[11]);
    EXPECT_EQ(s[0], "v");
}

TEST_F(RemoteEncoderTest, PositionMapsStopAtTheFirstBadItem)
{
    const struct
    {
        QStringList reply;
        frm_offset_map_t expected;
    } cases[] = {
        {{"10", "100", "20", "x", "30", "300"}, {{1, 1}, {10, 100}}},
        {{"10", "100", "20"}, {{1, 1}, {10, 100}}},
        {{"y", "100"}, {{1, 1}}},
        {{"1", "7", "9000000000", "9000000001"},
         {{1, 7}, {9000000000ULL, 9000000001ULL}}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.reply.join(",").toStdString());
        // Entries already in the map stay.
        frm_offset_map_t positions{{1, 1}};
        frm_offset_map_t durations{{1, 1}};
        Reply(c.reply);
        m_enc->FillPositionMap(0, -1, positions);
        m_enc->FillDurationMap(0, -1, durations);
        EXPECT_EQ(positions, c.expected);
        EXPECT_EQ(durations, c.expected);
    }
}

TEST_F(RemoteEncoderTest, InputIsCachedUntilAChange)
{
    // An error answer is not an input name.
    Reply({"ERROR"});
    EXPECT_EQ(m_enc->GetInput(), "Error");
    EXPECT_EQ(m_enc->SetInput("Tuner 2"), "Error");

    const struct
    {
        const char *name;
        std::function<void(RemoteEncoder &)> change;
        bool asksAgain;
    } cases[] = {
        {"set channel", [](RemoteEncoder &e) { e.SetChannel("5"); }, true},
        {"change channel", [](RemoteEncoder &e) { e.ChangeChannel(0); }, true},
        {"set input", [](RemoteEncoder &e) { e.SetInput("Tuner 1"); }, true},
        {"pause", [](RemoteEncoder &e) { e.PauseRecorder(); }, true},
        {"check channel", [](RemoteEncoder &e) { e.CheckChannel("5"); }, false},
        {"failed set channel", [this](RemoteEncoder &e) {
             Owner().QueueDrop();
             e.SetChannel("5"); }, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Reply({"Tuner 1"});
        EXPECT_EQ(m_enc->GetInput(), "Tuner 1");
        const int before = CommandCount();
        EXPECT_EQ(m_enc->GetInput(), "Tuner 1");
        EXPECT_EQ(CommandCount(), before);

        c.change(*m_enc);
        const int changed = CommandCount();
        EXPECT_EQ(m_enc->GetInput(), "Tuner 1");
        EXPECT_EQ(CommandCount(), changed + (c.asksAgain ? 1 : 0));
    }

    // A failed change answers with the cached input.
    Owner().QueueDrop();
    EXPECT_EQ(m_enc->SetInput("Tuner 2"), "Tuner 1");
}

TEST_F(RemoteEncoderTest, PictureAttributesOutsideTheRecorderSendNothing)
{
    for (int attr : {0, 5, 6})
    {
        EXPECT_EQ(m_enc->GetPictureAttribute(static_cast<PictureAttribute>(attr)), -1);
        EXPECT_EQ(m_enc->ChangePictureAttribute(
                      kAdjustingPicture_Channel,
                      static_cast<PictureAttribute>(attr), true), -1);
    }
    EXPECT_EQ(Owner().ConnectionCount(), 0);
}

TEST_F(RemoteEncoderTest, SignalLockTimeoutFromTheCard)
{
    AddCardWithInput(kRecorder, "MPEG", 200, "Tuner 1");
    ASSERT_TRUE(Exec("INSERT INTO cardinput (cardid, sourceid, inputname) "
                     "VALUES (3, 1, 'Slow')"));
    AddCardWithInput(4, "IMPORT", 200, "File");

    EXPECT_EQ(m_enc->GetSignalLockTimeout("Tuner 1"), 500U);
    EXPECT_EQ(m_enc->GetSignalLockTimeout("Nothing"), 4294967295U);
    RemoteEncoder import(4, "127.0.0.1", 1);
    EXPECT_EQ(import.GetSignalLockTimeout("File"), 4294967295U);

    // Read once per input: a changed card shows only in a new client.
    ASSERT_TRUE(Exec("UPDATE capturecard SET channel_timeout = 3000"));
    EXPECT_EQ(m_enc->GetSignalLockTimeout("Tuner 1"), 500U);
    EXPECT_EQ(m_enc->GetSignalLockTimeout("Slow"), 3000U);
    RemoteEncoder fresh(kRecorder, "127.0.0.1", 1);
    EXPECT_EQ(fresh.GetSignalLockTimeout("Tuner 1"), 3000U);

    // A failed query is reported, and its answer kept like any other.
    RemoteEncoder unlucky(kRecorder, "127.0.0.1", 1);
    {
        HiddenTable hidden("capturecard");
        ASSERT_TRUE(hidden.Ok());
        DebugLogCapture log;
        EXPECT_EQ(unlucky.GetSignalLockTimeout("Tuner 1"), 4294967295U);
        EXPECT_TRUE(log.Collect().contains("Getting timeout"));
    }
    EXPECT_EQ(unlucky.GetSignalLockTimeout("Tuner 1"), 4294967295U);
    EXPECT_EQ(Owner().ConnectionCount(), 0);
}

} // namespace
