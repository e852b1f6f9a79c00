// The recorder queries against a fake master backend: the exact requests
// with their time-out choice, how replies are read, what an unanswered
// request gives, the backend's own controllers, free recorders and the
// recording status of every card.
#include <gtest/gtest.h>

#include <QMutex>
#include <QPair>

#include <functional>

#include "logcapture.h"
#include "remoteencoder.h"
#include "remoterecordertest.h"
#include "tvrec.h"
#include "tvremoteutil.h"
#include "tvremoteutil_p.h"

namespace
{
QMutex                           s_seenLock;
QList<QPair<QStringList, bool>>  s_seen;

void Observe(const QStringList &request, bool quick)
{
    QMutexLocker locker(&s_seenLock);
    s_seen.append({request, quick});
}

QList<QPair<QStringList, bool>> TakeSeen(void)
{
    QMutexLocker locker(&s_seenLock);
    QList<QPair<QStringList, bool>> seen = s_seen;
    s_seen.clear();
    return seen;
}

// Each reading is one second later than the one before.
std::atomic<qint64> s_now {0};
qint64 SteppingClock(void)
{
    return s_now += 1000;
}

ProgramInfo Program(uint chanid = 1005)
{
    ProgramInfo p;
    p.SetChanID(chanid);
    p.SetTitle("News");
    p.SetSubtitle("Late");
    p.SetScheduledStartTime(QDateTime(QDate(2013, 4, 20), QTime(18, 0), Qt::UTC));
    p.SetScheduledEndTime(QDateTime(QDate(2013, 4, 20), QTime(19, 0), Qt::UTC));
    p.SetRecordingStartTime(p.GetScheduledStartTime());
    // The channel name has no setter; it travels as item 10.
    QStringList wire;
    p.ToStringList(wire);
    wire[10] = "Channel Five";
    return ProgramInfo(wire);
}

QStringList Wire(const ProgramInfo &p)
{
    QStringList list;
    p.ToStringList(list);
    return list;
}

QStringList InputWire(const QString &name, uint cardid)
{
    QStringList list;
    InputInfo(name, 1, cardid * 10, cardid, 0, 1).ToStringList(list);
    return list;
}

QString Describe(RemoteEncoder *enc)
{
    if (!enc)
        return "none";
    QString text = QString::number(enc->GetRecorderNumber());
    delete enc;
    return text;
}

// A controller in this process whose answers the test sets.
class TestTVRec : public TVRec
{
  public:
    explicit TestTVRec(uint cardid) : TVRec(cardid) {}

    TVState GetState(void) const override { return m_state; }
    uint GetFlags(void) const override { return 0x120; }
    void RecordPending(const ProgramInfo *rcinfo, int secsleft,
                       bool hasLater) override
    {
        m_calls << QString("pending %1 %2 %3").arg(rcinfo->GetChanID())
                       .arg(secsleft).arg(hasLater);
    }
    void StopLiveTV(void) override { m_calls << "stop live"; }
    void StopRecording(bool killFile) override
    {
        m_calls << QString("stop %1").arg(killFile);
    }
    bool IsBusy(TunedInputInfo *busy_input, int time_buffer) const override
    {
        m_calls << QString("busy %1").arg(time_buffer);
        if (busy_input)
            busy_input->chanid = 1005;
        return true;
    }

    TVState             m_state {kState_WatchingLiveTV};
    mutable QStringList m_calls;
};

class RemoteQueriesTest : public RemoteRecorderTest
{
  protected:
    void SetUp(void) override
    {
        RemoteRecorderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TakeSeen();
        SetRemoteRequestObserverForTesting(Observe);
    }
    void TearDown(void) override
    {
        SetRemoteRequestObserverForTesting(nullptr);
        SetRemoteStateClockForTesting(nullptr);
        RemoteRecorderTest::TearDown();
    }

    void Reply(const QStringList &reply)
    {
        Master().SetHandler([reply](const QStringList &) { return reply; });
    }
    // Answers by the request's first two items.
    void Route(std::function<QStringList(const QString &, const QString &)> f)
    {
        Master().SetHandler([f](const QStringList &request) {
            return f(request.value(0), request.value(1));
        });
    }
    QList<QStringList> MasterCommands(void) { return Commands(Master()); }
};

TEST_F(RemoteQueriesTest, EveryRequestAnsweredAndNot)
{
    const ProgramInfo p = Program();
    const QString port = QString::number(Owner().Port());
    const QStringList busy = QStringList("0") +
        [] { QStringList l; TunedInputInfo("T", 1, 30, 3, 0, 1, 1005)
                                .ToStringList(l); return l; }();

    struct Case
    {
        const char *name;
        std::function<QString()> call;
        QStringList request;
        bool quick;
        QStringList reply;
        QString answered;
        QString failed;
    };
    const Case cases[] = {
        {"flags", [] { return QString::number(RemoteGetFlags(3)); },
         {"QUERY_REMOTEENCODER 3", "GET_FLAGS"}, false, {"288"}, "288", "0"},
        {"state", [] { return QString::number(RemoteGetState(3)); },
         {"QUERY_REMOTEENCODER 3", "GET_STATE"}, false, {"7"}, "7", "8"},
        {"record pending", [&] { return QString::number(
                                   RemoteRecordPending(3, &p, -1, true)); },
         QStringList({"QUERY_REMOTEENCODER 3", "RECORD_PENDING", "-1", "1"}) +
             Wire(p), false, {"oK"}, "1", "0"},
        {"stop live TV", [] { return QString::number(RemoteStopLiveTV(3)); },
         {"QUERY_REMOTEENCODER 3", "STOP_LIVETV"}, false, {"ok"}, "1", "0"},
        {"stop live TV refused", [] { return QString::number(RemoteStopLiveTV(3)); },
         {"QUERY_REMOTEENCODER 3", "STOP_LIVETV"}, false, {"NO"}, "0", "0"},
        {"stop recorder", [] { return QString::number(RemoteStopRecording(3)); },
         {"QUERY_REMOTEENCODER 3", "STOP_RECORDING"}, false, {"OK"}, "1", "0"},
        {"stop program", [&] { RemoteStopRecording(&p); return QString(); },
         QStringList("STOP_RECORDING") + Wire(p), false, {"1"}, "", ""},
        {"cancel next", [] { RemoteCancelNextRecording(3, false); return QString(); },
         {"QUERY_RECORDER 3", "CANCEL_NEXT_RECORDING", "0"}, false, {"ok"}, "", ""},
        {"next free", [] { return Describe(RemoteRequestNextFreeRecorder(2)); },
         {"GET_NEXT_FREE_RECORDER", "2"}, true, {"5", "127.0.0.1", port}, "5", "none"},
        {"free recorder", [] { return Describe(RemoteRequestRecorder()); },
         {"GET_FREE_RECORDER"}, true, {"-1", "", "0"}, "-1", "none"},
        {"recorder of program", [&] { return Describe(RemoteGetExistingRecorder(&p)); },
         QStringList("GET_RECORDER_NUM") + Wire(p), false,
         {"4", "127.0.0.1", port}, "4", "none"},
        {"recorder of number", [] { return Describe(RemoteGetExistingRecorder(6)); },
         {"GET_RECORDER_FROM_NUM", "6"}, false, {"127.0.0.1", port}, "6", "none"},
        {"free inputs", [] {
             QStringList names;
             for (const InputInfo &in : RemoteRequestFreeInputList(3, {7, 8}))
                 names << QString("%1/%2").arg(in.name).arg(in.cardid);
             return names.join(","); },
         {"QUERY_RECORDER 3", "GET_FREE_INPUTS", "7", "8"}, false,
         InputWire("Tuner 1", 3) + InputWire("", 4), "Tuner 1/3,/4", ""},
        {"busy input", [] {
             InputInfo in = RemoteRequestBusyInputID(3);
             return QString("%1/%2").arg(in.name).arg(in.cardid); },
         {"QUERY_RECORDER 3", "GET_BUSY_INPUT"}, false, InputWire("T", 3),
         "T/3", "/0"},
        {"is busy", [] {
             TunedInputInfo in("old", 9, 9, 9, 9, 9, 9);
             bool b = RemoteIsBusy(3, in);
             return QString("%1:%2").arg(b).arg(in.chanid); },
         {"QUERY_REMOTEENCODER 3", "IS_BUSY"}, false, busy, "0:1005", "1:0"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Reply(c.reply);
        EXPECT_EQ(c.call(), c.answered);
        QList<QPair<QStringList, bool>> seen = TakeSeen();
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].first, c.request);
        EXPECT_EQ(seen[0].second, c.quick);
        EXPECT_EQ(MasterCommands().last(), c.request);

        Reply({"ERROR", "no such recorder"});
        EXPECT_EQ(c.call(), c.failed);
        TakeSeen();
    }

    // A reply too short for its layout names no recorder.
    Reply({"5", "127.0.0.1"});
    EXPECT_EQ(Describe(RemoteRequestRecorder()), "none");
    EXPECT_EQ(Describe(RemoteRequestNextFreeRecorder(1)), "none");
    EXPECT_EQ(Describe(RemoteGetExistingRecorder(&p)), "none");
    Reply({"127.0.0.1"});
    EXPECT_EQ(Describe(RemoteGetExistingRecorder(6)), "none");
}

TEST_F(RemoteQueriesTest, HandedOutClientsTalkToTheOwner)
{
    Reply({"5", "127.0.0.1", QString::number(Owner().Port())});
    std::unique_ptr<RemoteEncoder> enc(RemoteRequestRecorder());
    ASSERT_NE(enc, nullptr);
    Owner().SetHandler([](const QStringList &) { return QStringList("1"); });
    EXPECT_TRUE(enc->IsRecording());
    EXPECT_EQ(Commands(Owner()),
              QList<QStringList>({{"QUERY_RECORDER 5", "IS_RECORDING"}}));
}

TEST_F(RemoteQueriesTest, UnreachableMaster)
{
    // Each request is sent once more on a new connection before it fails.
    const struct
    {
        std::function<QString()> call;
        QString failed;
    } cases[] = {
        {[] { return QString::number(RemoteGetState(3)); }, "8"},
        {[] { return QString::number(RemoteGetFlags(3)); }, "0"},
        {[] { TunedInputInfo in; return QString::number(RemoteIsBusy(3, in)); }, "1"},
    };
    for (const auto &c : cases)
    {
        Master().QueueDrop();
        Master().QueueDrop();
        EXPECT_EQ(c.call(), c.failed);
    }
}

TEST_F(RemoteQueriesTest, ControllersOfThisBackendAreAskedDirectly)
{
    TestTVRec rec(3);
    const ProgramInfo p = Program();
    Reply({"1"});

    // Outside a backend the master answers even for a card of ours.
    EXPECT_EQ(RemoteGetState(3), kState_WatchingLiveTV);
    ASSERT_EQ(MasterCommands().size(), 1);

    const bool wasBackend = gCoreContext->IsBackend();
    gCoreContext->SetBackend(true);
    rec.m_state = kState_RecordingOnly;
    EXPECT_EQ(RemoteGetState(3), kState_RecordingOnly);
    EXPECT_EQ(RemoteGetFlags(3), 0x120U);
    EXPECT_TRUE(RemoteRecordPending(3, &p, 90, false));
    EXPECT_TRUE(RemoteStopLiveTV(3));
    EXPECT_TRUE(RemoteStopRecording(3));
    TunedInputInfo in("old", 9, 9, 9, 9, 9, 9);
    EXPECT_TRUE(RemoteIsBusy(3, in));
    EXPECT_EQ(in.chanid, 1005U);
    EXPECT_EQ(in.name, "");
    EXPECT_EQ(rec.m_calls, QStringList({"pending 1005 90 0", "stop live",
                                        "stop 0", "busy 5"}));
    EXPECT_EQ(MasterCommands().size(), 1);
    EXPECT_TRUE(TakeSeen().size() == 1);

    // Another backend's recorder, and the requests without a shortcut.
    EXPECT_EQ(RemoteGetState(4), kState_WatchingLiveTV);
    RemoteCancelNextRecording(3, true);
    EXPECT_EQ(MasterCommands().mid(1),
              QList<QStringList>({{"QUERY_REMOTEENCODER 4", "GET_STATE"},
                                  {"QUERY_RECORDER 3", "CANCEL_NEXT_RECORDING",
                                   "1"}}));
    gCoreContext->SetBackend(wasBackend);
}

TEST_F(RemoteQueriesTest, ReplyReaders)
{
    const QStringList two = InputWire("A", 1) + InputWire("B", 2);
    const struct
    {
        const char *name;
        QStringList reply;
        int inputs;
        QString busy;
    } cases[] = {
        {"empty list", {"EMPTY_LIST"}, 0, ""},
        {"nothing", {}, 0, ""},
        {"two and strays", two + QStringList({"x", "y", "z"}), 2, "A"},
        {"one short", InputWire("A", 1).mid(0, 5), 0, ""},
        {"no name", InputWire("", 7), 1, ""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(ReadFreeInputsReply(c.reply).size()), c.inputs);
        EXPECT_EQ(ReadBusyInputReply(c.reply).name, c.busy);
    }

    // Busy: a tuned input must follow the flag, else the answer is busy.
    QStringList tuned;
    TunedInputInfo("T", 1, 2, 3, 4, 5, 6).ToStringList(tuned);
    TunedInputInfo in;
    EXPECT_FALSE(ReadIsBusyReply(QStringList("0") + tuned, in));
    EXPECT_EQ(in.chanid, 6U);
    EXPECT_TRUE(ReadIsBusyReply(QStringList("0") + tuned.mid(0, 6), in));
    EXPECT_TRUE(ReadIsBusyReply({}, in));
    EXPECT_TRUE(ReadIsBusyReply(QStringList("2") + tuned, in));
}

TEST_F(RemoteQueriesTest, FreeRecorders)
{
    for (uint card : {1U, 2U, 3U, 5U})
        AddCardWithInput(card, "MPEG", 1000);
    // Card 1 reports card 2's input, card 2 both, 3 none, 5 its own.
    Route([](const QString &first, const QString &second) -> QStringList {
        if (second != "GET_FREE_INPUTS")
            return {"127.0.0.1", "6543"};
        if (first == "QUERY_RECORDER 1")
            return InputWire("B", 2);
        if (first == "QUERY_RECORDER 2")
            return InputWire("A", 1) + InputWire("B", 2);
        if (first == "QUERY_RECORDER 5")
            return InputWire("E", 5);
        return {"EMPTY_LIST"};
    });

    {
        DebugLogCapture log;
        verboseMask |= VB_CHANNEL;
        EXPECT_EQ(RemoteRequestFreeRecorderList({9}),
                  std::vector<uint>({2, 1, 5}));
        EXPECT_TRUE(log.Collect().contains(
            "RemoteRequestFreeRecorderList returned { 2 1 5}"));
    }
    EXPECT_EQ(MasterCommands().first(),
              QStringList({"QUERY_RECORDER 1", "GET_FREE_INPUTS", "9"}));

    EXPECT_EQ(Describe(RemoteRequestFreeRecorderFromList({"5", "2"}, {})), "5");
    EXPECT_EQ(MasterCommands().last(),
              QStringList({"GET_RECORDER_FROM_NUM", "5"}));
    EXPECT_EQ(Describe(RemoteRequestFreeRecorderFromList({"3", "x", "9"}, {})),
              "none");
}

TEST_F(RemoteQueriesTest, RecordingStatus)
{
    for (uint card : {1U, 2U, 3U, 4U})
        AddCardWithInput(card, "MPEG", 1000);
    const ProgramInfo p = Program();
    // Card 1 errs, 2 records, 3 never finishes changing, 4 plays live TV.
    Route([&p](const QString &first, const QString &second) -> QStringList {
        if (second == "GET_RECORDING")
            return Wire(p);
        if (first.endsWith(" 1"))
            return {"ERROR"};
        if (first.endsWith(" 2"))
            return {"7"};
        if (first.endsWith(" 3"))
            return {"8"};
        return {"1"};
    });
    SetRemoteStateClockForTesting(SteppingClock);

    // Without a list it stops at the first recording card.
    EXPECT_TRUE(RemoteGetRecordingStatus());
    EXPECT_EQ(MasterCommands(),
              QList<QStringList>({{"QUERY_REMOTEENCODER 1", "GET_STATE"},
                                  {"QUERY_REMOTEENCODER 2", "GET_STATE"}}));

    std::vector<TunerStatus> list(1);
    EXPECT_TRUE(RemoteGetRecordingStatus(&list, false));
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].cardId, 2U);
    EXPECT_TRUE(list[0].recording);
    EXPECT_EQ(list[0].title, "News");
    EXPECT_EQ(list[0].subtitle, "Late");
    EXPECT_EQ(list[0].channelName, "Channel Five");
    EXPECT_EQ(list[0].startTime, p.GetScheduledStartTime());
    EXPECT_EQ(list[0].endTime, p.GetScheduledEndTime());

    const int before = MasterCommands().size();
    EXPECT_TRUE(RemoteGetRecordingStatus(&list, true));
    ASSERT_EQ(list.size(), 4U);
    for (uint i : {0U, 2U})
    {
        EXPECT_EQ(list[i].cardId, i + 1);
        EXPECT_FALSE(list[i].recording);
        EXPECT_EQ(list[i].title, "Error querying recorder state");
        EXPECT_TRUE(list[i].channelName.isEmpty());
        EXPECT_FALSE(list[i].startTime.isValid());
    }
    EXPECT_TRUE(list[1].recording);
    EXPECT_FALSE(list[3].recording);
    EXPECT_TRUE(list[3].title.isEmpty());

    // The card stuck in a change was polled, but not for good.
    int polls = 0;
    for (const QStringList &command : MasterCommands().mid(before))
        polls += command.first() == "QUERY_REMOTEENCODER 3" ? 1 : 0;
    EXPECT_GT(polls, 1);
    EXPECT_LE(polls, 8);

    // Nothing records.
    Reply({"0"});
    EXPECT_FALSE(RemoteGetRecordingStatus(&list, false));
    EXPECT_TRUE(list.empty());
}

} // namespace
