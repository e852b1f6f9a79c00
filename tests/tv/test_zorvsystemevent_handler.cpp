// The system event handler: which command runs for which message, what the
// command's placeholders become, what is announced, and how many run at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <memory>

#include "logcapture.h"
#include "masterlink.h"
#include "recordinginfotest.h"
#include "tempdir.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "system/zorvcommandtemplate.h"
#include "threads/mthreadpool.h"
#include "zorvsystemevent.h"

namespace {

TEST(SystemEventSetting, NameGivesItsCamelCaseKey)
{
    const QList<QPair<QString, QString>> cases {
        {"REC_STARTED", "EventCmdRecStarted"},
        {"REC_STARTED_WRITING", "EventCmdRecStartedWriting"},
        {"LIVETV_STARTED", "EventCmdLivetvStarted"},
        {"SETTINGS_CACHE_CLEARED", "EventCmdSettingsCacheCleared"},
        {"KEY_01", "EventCmdKey01"},
        {"ZORVFILLDATABASE_RAN", "EventCmdZorvfilldatabaseRan"},
        {"__ODD__NAME_", "EventCmdOddName"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZorvSystemEventHandler::EventNameToSetting(c.first), c.second)
            << c.first.toStdString();
}

// The walk over an event's words, without the programme lookup: which
// values reach which placeholder, and what %ARGS% and the programme keys get.
TEST(SystemEventWords, PairsBindTheirPlaceholders)
{
    struct Case
    {
        const char *event;
        QStringList values; // of "%EVENTNAME% %CARDID% %SENDER%"
        uint        chanid;
        bool        validStart;
    };
    const Case cases[] {
        {"SYSTEM_EVENT REC_STARTED CARDID 3 CHANID 1001 "
         "STARTTIME 2026-03-05T10:00:00Z SENDER h",
         {"REC_STARTED", "3", "h"}, 1001, true},
        // A key without its value ends the walk and binds nothing.
        {"SYSTEM_EVENT X CHANID 7 SENDER", {"X"}, 7, false},
        {"SYSTEM_EVENT X STARTTIME", {"X"}, 0, false},
        // The checks follow each other on the current word, so a value
        // that is itself a programme key is read as one.
        {"SYSTEM_EVENT X SENDER CHANID 42", {"X", "CHANID"}, 42, false},
        {"SYSTEM_EVENT X CHANID STARTTIME 20260305100000",
         {"X"}, 0, true},
        // Other keys and their values only travel in %ARGS%.
        {"SYSTEM_EVENT X FOO 5 CARDID 9", {"X", "9"}, 0, false},
        {"SYSTEM_EVENT", {""}, 0, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.event);
        const QStringList tokens =
            QString(c.event).split(' ', Qt::SkipEmptyParts);
        ZorvCommandTemplate command("%EVENTNAME% %CARDID% %SENDER% %ARGS%");
        uint chanid = 99;
        QDateTime start = QDateTime::currentDateTimeUtc();
        ZorvSystemEventHandler::BindEventWords(tokens, command, chanid, start);

        // Every word from the third on arrives in %ARGS%, unchanged.
        EXPECT_EQ(command.GetValues(), c.values + tokens.mid(2));
        EXPECT_EQ(chanid, c.chanid);
        EXPECT_EQ(start.isValid(), c.validStart);
    }
}

// A master backend that answers the pending list (optionally late) and
// takes every MESSAGE; commands are sh scripts that write one argument per
// line to a file of the test's.
class SystemEventHandlerTest : public RecordingInfoTest
{
  protected:
    void SetUp() override
    {
        RecordingInfoTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        Exec("DELETE FROM program");
        ASSERT_TRUE(m_dir.IsValid());
        m_script = m_dir.WriteFile("args.sh",
            "out=$1; shift\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"\n");
        m_link = std::make_unique<MasterLink>();
        m_link->Fake().SetHandler([](const QStringList &request) {
            return request.value(0) == "QUERY_GETALLPENDING"
                       ? QStringList {"0", "0"}
                       : QStringList("OK");
        });
    }
    void TearDown() override
    {
        MThreadPool::globalInstance()->waitForDone();
        m_link.reset();
        RecordingInfoTest::TearDown();
    }

    // A command writing its arguments to <name>.out.
    QString Command(const QString &name, const QString &args) const
    {
        return QString("sh %1 %2 %3").arg(m_script, m_dir.FilePath(name + ".out"),
                                          args);
    }
    QStringList Output(const QString &name) const
    {
        QFile f(m_dir.FilePath(name + ".out"));
        if (!f.open(QIODevice::ReadOnly))
            return {"<none>"};
        QString text = QString::fromUtf8(f.readAll());
        text.chop(1);
        return text.split('\n');
    }
    bool Ran(const QString &name) const
    {
        return QFileInfo::exists(m_dir.FilePath(name + ".out"));
    }

    void Deliver(const QString &message)
    {
        ZorvEvent event(message);
        QCoreApplication::sendEvent(&m_handler.value(), &event);
    }
    void Handle(const QString &message)
    {
        Deliver(message);
        MThreadPool::globalInstance()->waitForDone();
    }

    // The messages the master received.
    QStringList Sent(void) const
    {
        QStringList result;
        for (const QStringList &request : m_link->Commands())
            if (request.value(0) == "MESSAGE")
                result << request.value(1);
        return result;
    }
    bool WaitForSent(const QString &message) const
    {
        for (int i = 0; i < 500; ++i)
        {
            if (Sent().contains(message))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    void Set(const QString &key, const QString &value)
    {
        m_link->Override(key, value);
    }
    QString Host(void) const { return gCoreContext->GetHostName(); }

    TempDir                     m_dir;
    QString                     m_script;
    std::unique_ptr<MasterLink> m_link;
    // Made after the link, so it listens on the link's context.
    struct Handler
    {
        ZorvSystemEventHandler &value(void)
        {
            if (!m_handler)
                m_handler = std::make_unique<ZorvSystemEventHandler>();
            return *m_handler;
        }
        std::unique_ptr<ZorvSystemEventHandler> m_handler;
    } m_handler;
};

TEST_F(SystemEventHandlerTest, EventValuesArriveAsArguments)
{
    Set("EventCmdRecStarted",
        Command("rec", "%EVENTNAME% %CARDID% %ARGS% \"%ARGS%\" %FOO% "
                       "%VERBOSELEVEL%"));
    const uint64_t oldMask = verboseMask;
    verboseMask = VB_GENERAL;
    Handle("SYSTEM_EVENT   REC_STARTED CARDID 3 CHANID 1001 "
           "STARTTIME 2026-03-05T10:00:00Z SENDER h ");
    verboseMask = oldMask;

    const QString args = "CARDID 3 CHANID 1001 STARTTIME 2026-03-05T10:00:00Z "
                         "SENDER h";
    QStringList expected {"REC_STARTED", "3"};
    expected << args.split(' ') << args << "%FOO%" << "2";
    EXPECT_EQ(Output("rec"), expected);
}

TEST_F(SystemEventHandlerTest, HostileValuesStayOneArgumentAndRunNothing)
{
    Set("EventCmdPlayStarted", Command("play", "%SENDER% %PATH% \"%SENDER%\""));
    const QString marker = m_dir.FilePath("touched");
    const QStringList values {
        QString(";touch${IFS}%1").arg(marker),
        QString("$(touch${IFS}%1)").arg(marker),
        QString("`touch${IFS}%1`").arg(marker),
        QString("'\";touch${IFS}%1;'\"").arg(marker),
    };
    for (const QString &value : values)
    {
        SCOPED_TRACE(value.toStdString());
        QFile::remove(m_dir.FilePath("play.out"));
        Handle(QString("SYSTEM_EVENT PLAY_STARTED SENDER %1 PATH %1").arg(value));
        EXPECT_EQ(Output("play"), QStringList({value, value, value}));
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
}

TEST_F(SystemEventHandlerTest, ProgrammeDetailsFromRecordingGuideOrFallback)
{
    Exec("INSERT INTO recorded (chanid, starttime, endtime, title, basename, "
         "recgroup, playgroup, storagegroup, recordid) VALUES (1001, "
         "'2026-03-01 20:00:00', '2026-03-01 20:30:00', 'Recorded News', "
         "'1001_20260301200000.mpg', 'Default', 'Default', 'Default', 0)");
    Exec("INSERT INTO program (chanid, starttime, endtime, title, subtitle, "
         "description, category, airdate, stars, previouslyshown) VALUES "
         "(1001, '2026-03-02 20:00:00', '2026-03-02 21:00:00', 'Guide Show', "
         "'', '', '', 0, 0, 0)");
    Set("EventCmdRecFinished",
        Command("fin", "%TITLE% %CHANID% %STARTTIME% %STARTTIMEISO%"));

    struct Case { const char *what; QString start; QString title; };
    const Case cases[] {
        {"recording", "2026-03-01T20:00:00Z", "Recorded News"},
        {"guide", "20260302201000", "Guide Show"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Handle(QString("SYSTEM_EVENT REC_FINISHED CHANID 1001 STARTTIME %1")
                   .arg(c.start));
        EXPECT_EQ(Output("fin").value(0), c.title);
        EXPECT_EQ(Output("fin").value(1), "1001");
    }

    // Neither: the channel and the time in UTC, the title left alone.
    Handle("SYSTEM_EVENT REC_FINISHED CHANID 1001 STARTTIME 2026-03-09T07:08:09Z");
    EXPECT_EQ(Output("fin"), QStringList({"%TITLE%", "1001", "20260309070809",
                                          "2026-03-09T07:08:09Z"}));
}

TEST_F(SystemEventHandlerTest, MessagesThatRunNothingOrSomethingElse)
{
    Set("EventCmdRecStarted", Command("rec", "%EVENTNAME%"));
    Set("EventCmdSettingsCacheCleared", Command("cache", "%EVENTNAME%"));

    Handle("SYSTEM_EVENT REC_STARTED HOST otherhost");
    Handle("SYSTEM_EVENT_RESULT REC_STARTED SENDER x RESULT 0");
    Handle("GLOBAL_SYSTEM_EVENT REC_STARTED CHANID 5");
    EXPECT_FALSE(Ran("rec"));
    EXPECT_TRUE(WaitForSent(
        QString("SYSTEM_EVENT REC_STARTED CHANID 5 SENDER %1").arg(Host())));

    Handle(QString("LOCAL_SYSTEM_EVENT REC_STARTED HOST %1").arg(Host()));
    EXPECT_EQ(Output("rec"), QStringList("REC_STARTED"));

    Handle("CLEAR_SETTINGS_CACHE");
    EXPECT_EQ(Output("cache"), QStringList("SETTINGS_CACHE_CLEARED"));
}

TEST_F(SystemEventHandlerTest, BothCommandsRunAndOnlyTheEventsIsAnnounced)
{
    Set("EventCmdAll", Command("all", "all %EVENTNAME%"));
    Set("EventCmdRecStarted", Command("rec", "%EVENTNAME%"));
    Set("EventCmdRecFinished", "exit 7");

    DebugLogCapture log;
    Handle("SYSTEM_EVENT REC_STARTED CHANID 1001");
    Handle("SYSTEM_EVENT REC_FINISHED CHANID 1001");
    EXPECT_EQ(Output("all"), QStringList({"all", "REC_FINISHED"}));
    EXPECT_EQ(Output("rec"), QStringList("REC_STARTED"));

    EXPECT_TRUE(WaitForSent(
        QString("SYSTEM_EVENT_RESULT REC_STARTED SENDER %1 RESULT 0").arg(Host())));
    EXPECT_TRUE(WaitForSent(
        QString("SYSTEM_EVENT_RESULT REC_FINISHED SENDER %1 RESULT 7").arg(Host())));
    int results = 0;
    for (const QString &m : Sent())
        results += m.startsWith("SYSTEM_EVENT_RESULT");
    EXPECT_EQ(results, 2);
    EXPECT_TRUE(log.Collect().contains(
        "ZorvSystemEventHandler: Command 'exit 7' returned 7"));
}

TEST_F(SystemEventHandlerTest, AFloodRunsAFewAtATimeAndAllInTheEnd)
{
    // Each run notes its start and end; the pending list comes late, so
    // the handler must not be the one waiting for it.
    const QString log = m_dir.FilePath("flood.log");
    Set("EventCmdKey01", QString("echo start >> %1; sleep 0.2; "
                                 "echo end >> %1").arg(log));
    // The pending list is held back until every event was delivered.
    auto release = std::make_shared<std::atomic<bool>>(false);
    m_link->Fake().SetHandler([release](const QStringList &request) {
        for (int i = 0; i < 1000 && !*release; ++i)
            QThread::msleep(10);
        return request.value(0) == "QUERY_GETALLPENDING"
                   ? QStringList {"0", "0"}
                   : QStringList("OK");
    });

    const int kEvents = 50;
    for (int i = 0; i < kEvents; ++i)
        Deliver("SYSTEM_EVENT KEY_01 CHANID 1001");
    // Every event was taken while the first lookups still wait.
    EXPECT_FALSE(QFileInfo::exists(log));
    *release = true;
    MThreadPool::globalInstance()->waitForDone();

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int running = 0, most = 0, starts = 0;
    for (const QByteArray &line : f.readAll().split('\n'))
    {
        if (line == "start")
        {
            ++starts;
            most = std::max(most, ++running);
        }
        else if (line == "end")
            --running;
    }
    EXPECT_EQ(starts, kEvents);
    EXPECT_LE(most, ZorvSystemEventHandler::kMaxRunning);
    EXPECT_GT(most, 1);
}

TEST_F(SystemEventHandlerTest, WaitingBeyondTheLimitAreDroppedOthersAllRun)
{
    // The running commands hold until the release file exists (bounded,
    // so a broken test cannot hang), which fills the queue exactly.
    const QString release = m_dir.FilePath("release");
    const QString ran = m_dir.FilePath("ran.log");
    const QString cmd = QString(
        "i=0; while [ ! -e %1 ] && [ $i -lt 6000 ]; do sleep 0.01; "
        "i=$((i+1)); done; echo %SECS% >> %2").arg(release, ran);
    Set("EventCmdKey02", cmd);

    const int kKept = ZorvSystemEventHandler::kMaxRunning +
                      ZorvSystemEventHandler::kMaxWaiting;
    const int kDropped = 5;
    QByteArray log;
    {
        DebugLogCapture capture;
        for (int i = 0; i < kKept + kDropped; ++i)
            Deliver(QString("SYSTEM_EVENT KEY_02 SECS %1").arg(i));
        log = capture.Collect();
    }
    QFile(release).open(QIODevice::WriteOnly);
    MThreadPool::globalInstance()->waitForDone();

    const QByteArray dropLine =
        QString("ZorvSystemEventHandler: Too many system event commands "
                "waiting, dropping '%1'").arg(cmd).toUtf8();
    EXPECT_EQ(log.count(dropLine), kDropped);

    QFile f(ran);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<int> seen;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            seen << line.toInt();
    std::sort(seen.begin(), seen.end());
    QList<int> first;
    for (int i = 0; i < kKept; ++i)
        first << i;
    EXPECT_EQ(seen, first);
}

TEST_F(SystemEventHandlerTest, PlayEventNamesThisHost)
{
    ProgramInfo pg;
    pg.SetChanID(1001);
    pg.SetRecordingStartTime(
        QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC).toLocalTime());
    SendZorvSystemPlayEvent("PLAY_STARTED", &pg);
    EXPECT_TRUE(WaitForSent(
        QString("SYSTEM_EVENT PLAY_STARTED HOSTNAME %1 CHANID 1001 STARTTIME "
                "2026-03-01T20:00:00Z SENDER %1").arg(Host())));

    DebugLogCapture log;
    SendZorvSystemPlayEvent("PLAY_STARTED", nullptr);
    EXPECT_TRUE(log.Collect().contains(
        "ZorvSystemEventHandler: SendZorvSystemPlayEvent() called with empty "
        "ProgramInfo"));
}

} // namespace
