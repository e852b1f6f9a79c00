// The LCD client against a server played by the test on 127.0.0.1, and
// against the stand-in server program that the client starts itself.
// Every connection run looks for a running process of the server's name,
// so a stand-in runs for the length of each test that connects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "devicetesthelpers.h"
#include "devices/lcddevice.h"
#include "sockettesthelpers.h"
#include "tempdir.h"
#include "database/zorvdb.h"
#include "events/zorvevent.h"

namespace
{
const char *const kSettings[] = {
    "LCDEnable", "LCDServerHost", "LCDServerPort", "LCDShowMusic",
    "LCDShowChannel", "LCDShowGeneric", "LCDShowVolume", "LCDShowMenu",
    "LCDKeyString",
};

void SetSetting(const QString &key, const QString &value)
{
    GetZorvDB()->OverrideSettingForSession(key, value);
}

// Drops every client and setting the test made.
void ResetLCD(void)
{
    SetSetting("LCDEnable", "0");
    LCD::SetupLCD();
    for (const char *key : kSettings)
        GetZorvDB()->ClearOverrideSettingForSession(key);
}

// Whether a process of that id runs the stand-in server.
bool IsStandInServer(qint64 pid)
{
    QFile comm(QString("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) &&
           comm.readAll().trimmed() == "zorvlcdserver";
}

// Receives the keys the client posts to the active window.
class KeyWindow : public QWidget
{
  public:
    std::vector<int> m_keys;

  protected:
    bool event(QEvent *e) override
    {
        if (e->type() == ExternalKeycodeEvent::kEventType)
        {
            m_keys.push_back(static_cast<ExternalKeycodeEvent *>(e)->getKeycode());
            return true;
        }
        return QWidget::event(e);
    }
};

class LcdTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { StartTestConsoleLog(VB_NETWORK); }

    void SetUp() override
    {
        // A stand-in server process that no client talks to: the client's
        // check for a running server finds it.
        m_standIn.setProgram(TEST_FAKELCDSERVER_PATH);
        m_standIn.setProcessChannelMode(QProcess::ForwardedChannels);
        m_standIn.start();
        ASSERT_TRUE(m_standIn.waitForStarted(10000));

        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        SetSetting("LCDEnable", "1");
        SetSetting("LCDServerHost", "127.0.0.1");
        SetSetting("LCDServerPort", QString::number(m_server.serverPort()));
    }

    void TearDown() override
    {
        ResetLCD();
        m_peer.reset();
        if (m_standIn.state() != QProcess::NotRunning)
        {
            m_standIn.kill();
            m_standIn.waitForFinished(10000);
        }
    }

    // Sets the client up from the settings and takes its connection.
    LCD *Connect(void)
    {
        LCD::SetupLCD();
        LCD *lcd = LCD::Get();
        if (!lcd || !m_server.waitForNewConnection(10000))
            return nullptr;
        m_peer.reset(m_server.nextPendingConnection());
        return lcd;
    }

    // Connects and greets with the given CONNECTED line.
    LCD *ConnectReady(const QByteArray &greeting = "CONNECTED 20 4")
    {
        LCD *lcd = Connect();
        if (!lcd || NextLine() != "HELLO")
            return nullptr;
        Send(greeting + "\n");
        // The greeting has been handled once a command gets through.
        bool ready = PumpUntil([&] {
            lcd->stopAll();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return m_peer->canReadLine();
        });
        if (!ready)
            return nullptr;
        LinesUntilMarker(lcd);
        return lcd;
    }

    void Send(const QByteArray &data)
    {
        m_peer->write(data);
        m_peer->flush();
    }

    // The next line the client sent, or "<none>".
    QString NextLine(void)
    {
        if (!m_peer)
            return "<none>";
        if (!PumpUntil([this] { return m_peer->canReadLine(); }))
            return "<none>";
        QByteArray line = m_peer->readLine();
        line.chop(1);
        return QString::fromLatin1(line);
    }

    // Sends a marker command: whatever came before it arrives first.
    QStringList LinesUntilMarker(LCD *lcd)
    {
        lcd->resetServer();
        QStringList lines;
        for (int i = 0; i < 100; ++i)
        {
            QString line = NextLine();
            if (line == "RESET" || line == "<none>")
                break;
            lines << line;
        }
        return lines;
    }

    QProcess                    m_standIn;
    QTcpServer                  m_server;
    std::unique_ptr<QTcpSocket> m_peer;
};
}

TEST_F(LcdTest, SetupMakesNoConnectionWhenOff)
{
    struct Case { const char *enable; const char *host; const char *port; };
    const QString port = QString::number(m_server.serverPort());
    const Case cases[] = {
        {"0", "127.0.0.1", nullptr},
        {"1", "127.0.0.1", "1024"},
        {"1", "", nullptr},
    };
    for (const Case &c : cases)
    {
        SetSetting("LCDEnable", c.enable);
        SetSetting("LCDServerHost", c.host);
        SetSetting("LCDServerPort", c.port ? QString(c.port) : port);
        LCD::SetupLCD();
        // A connection run is over when SetupLCD returns.
        EXPECT_FALSE(m_server.waitForNewConnection(200))
            << c.enable << " '" << c.host << "' " << (c.port ? c.port : "");
        if (QString(c.enable) == "0")
        {
            EXPECT_EQ(LCD::Get(), nullptr);
        }
    }
}

TEST_F(LcdTest, LocalhostMeansTheLoopbackAddress)
{
    const QString port = QString::number(m_server.serverPort());

    SetSetting("LCDServerHost", "localhost");
    QByteArray log = LoggedDuring([] { LCD::SetupLCD(); });
    EXPECT_TRUE(log.contains(QString("Connecting to lcd server: 127.0.0.1:%1 "
                                     "(try 1 of 10)").arg(port).toLatin1()))
        << log.constData();
    EXPECT_TRUE(m_server.waitForNewConnection(10000));
    delete m_server.nextPendingConnection();

    // Only the exact spelling is replaced.
    SetSetting("LCDServerHost", "LOCALHOST");
    log = LoggedDuring([] { LCD::SetupLCD(); });
    EXPECT_TRUE(log.contains(QString("Connecting to lcd server: LOCALHOST:%1")
                                 .arg(port).toLatin1()))
        << log.constData();
}

TEST_F(LcdTest, GreetingMakesTheClientReady)
{
    LCD *lcd = Connect();
    ASSERT_NE(lcd, nullptr);
    EXPECT_EQ(NextLine(), "HELLO");

    // Not ready before the greeting: nothing goes out.
    lcd->switchToTime();
    lcd->setVolumeLevel(0.5F);
    EXPECT_EQ(lcd->getLCDWidth(), 0);

    Send("CONNECTED 20 4\n");
    ASSERT_TRUE(PumpUntil([lcd] { return lcd->getLCDWidth() == 20; }));
    EXPECT_EQ(lcd->getLCDHeight(), 4);

    lcd->switchToTime();
    EXPECT_EQ(NextLine(), "SWITCH_TO_TIME");
}

TEST_F(LcdTest, BadGreetings)
{
    LCD *lcd = nullptr;
    QByteArray log = LoggedDuring([&] { lcd = ConnectReady("CONNECTED abc 4"); });
    ASSERT_NE(lcd, nullptr) << "the client is still ready";
    EXPECT_TRUE(log.contains("received bad int for width in CONNECTED "
                             "response from LCDServer")) << log.constData();
    EXPECT_EQ(lcd->getLCDWidth(), 0);
    EXPECT_EQ(lcd->getLCDHeight(), 4);

    log = LoggedDuring([&] { lcd = ConnectReady("CONNECTED 20"); });
    ASSERT_NE(lcd, nullptr);
    EXPECT_TRUE(log.contains("received bad no. of arguments in CONNECTED "
                             "response from LCDServer")) << log.constData();
    EXPECT_EQ(lcd->getLCDWidth(), 20);

    log = LoggedDuring([&] { lcd = ConnectReady("CONNECTED"); });
    ASSERT_NE(lcd, nullptr);
    EXPECT_TRUE(log.contains("received bad no. of arguments")) << log.constData();
}

TEST_F(LcdTest, CommandLines)
{
    LCD *lcd = ConnectReady();
    ASSERT_NE(lcd, nullptr);

    struct Case { std::function<void()> action; const char *line; };
    const std::vector<Case> cases = {
        {[lcd] { lcd->switchToChannel("5\"1", "News", "Late"); },
         "SWITCH_TO_CHANNEL \"5\"\"1\" \"News\" \"Late\""},
        {[lcd] { lcd->setVolumeLevel(1.5F); }, "SET_VOLUME_LEVEL 1"},
        {[lcd] { lcd->setVolumeLevel(-2.0F); }, "SET_VOLUME_LEVEL 0"},
        {[lcd] { lcd->setVolumeLevel(0.5F); }, "SET_VOLUME_LEVEL 0.5"},
        {[lcd] { lcd->setChannelProgress("1:00", -0.2F); },
         "SET_CHANNEL_PROGRESS \"1:00\" 0"},
        {[lcd] { lcd->setChannelProgress("1:00", 0.25F); },
         "SET_CHANNEL_PROGRESS \"1:00\" 0.25"},
        {[lcd] { lcd->setGenericProgress(std::nanf("")); },
         "SET_GENERIC_PROGRESS 0 0"},
        {[lcd] { lcd->setGenericProgress(1.0F / 3.0F); },
         "SET_GENERIC_PROGRESS 0 0.333333"},
        {[lcd] { lcd->setGenericBusy(); }, "SET_GENERIC_PROGRESS 1 0.0"},
        {[lcd] { lcd->setMusicProgress("", 7.0F); },
         "SET_MUSIC_PROGRESS \"\" 1"},
        {[lcd] { lcd->setMusicShuffle(2); }, "SET_MUSIC_PLAYER_PROP SHUFFLE 2"},
        {[lcd] { lcd->setMusicRepeat(1); }, "SET_MUSIC_PLAYER_PROP REPEAT 1"},
        {[lcd] { lcd->switchToMusic("A", "B", "C"); },
         "SWITCH_TO_MUSIC \"A\" \"B\" \"C\""},
        {[lcd] { lcd->switchToVolume("TV"); }, "SWITCH_TO_VOLUME \"TV\""},
        {[lcd] { lcd->switchToNothing(); }, "SWITCH_TO_NOTHING"},
        {[lcd] { lcd->switchToTime(); }, "SWITCH_TO_TIME"},
        {[lcd] { lcd->stopAll(); }, "STOP_ALL"},
        {[lcd] { lcd->sendToServer(QString::fromLatin1("\xe9t\xe9")); }, "\xe9t\xe9"},
    };
    for (const Case &c : cases)
    {
        c.action();
        EXPECT_EQ(NextLine(), QString::fromLatin1(c.line));
    }
    EXPECT_EQ(LCD::quotedString("ab\"c"), "\"ab\"\"c\"");
}

TEST_F(LcdTest, ShowFlagsComeFromTheSettings)
{
    SetSetting("LCDShowChannel", "0");
    SetSetting("LCDShowVolume", "yes");
    LCD *lcd = ConnectReady();
    ASSERT_NE(lcd, nullptr);

    lcd->switchToChannel("0");
    lcd->setChannelProgress("", 0.5F);
    lcd->switchToVolume("TV");
    lcd->setVolumeLevel(0.5F);
    lcd->switchToMusic("A", "B", "C");
    EXPECT_EQ(LinesUntilMarker(lcd),
              (QStringList{"SWITCH_TO_MUSIC \"A\" \"B\" \"C\""}));
}

TEST_F(LcdTest, LedGroups)
{
    LCD *lcd = ConnectReady();
    ASSERT_NE(lcd, nullptr);

    struct Case { std::function<void()> action; int state; };
    const std::vector<Case> cases = {
        {[lcd] { lcd->setSpeakerLEDs(SPEAKER_LR, true); }, 16},
        {[lcd] { lcd->setSpeakerLEDs(SPEAKER_51, true); }, 32},
        {[lcd] { lcd->setVariousLEDs(VARIOUS_HDTV, true); }, 32 | 512 | 64},
        {[lcd] { lcd->setVariousLEDs(VARIOUS_SPDIF, true); }, 32 | 512 | 64 | 1024},
        {[lcd] { lcd->setVariousLEDs(VARIOUS_HDTV, false); }, 32 | 1024},
        {[lcd] { lcd->setVariousLEDs(VARIOUS_SPDIF, false); }, 32},
        {[lcd] { lcd->setFunctionLEDs(FUNC_TV, true); }, 32 | 10},
        {[lcd] { lcd->setFunctionLEDs(FUNC_MEDIA, true); }, 32 | 4},
        {[lcd] { lcd->setAudioFormatLEDs(LCDAudioFormatSet(0x82000), true); },
         32 | 4 | 0x2000},
        {[lcd] { lcd->setVideoFormatLEDs(VIDEO_DIVX, true); },
         32 | 4 | 0x2000 | 0x100000},
        {[lcd] { lcd->setAudioFormatLEDs(AUDIO_MP3, false); }, 32 | 4 | 0x100000},
        {[lcd] { lcd->setSpeakerLEDs(SPEAKER_51, false); }, 4 | 0x100000},
        {[lcd] { lcd->setTunerLEDs(LCDTunerSet(0x80), true); }, 4 | 0x100000 | 0x80},
        {[lcd] { lcd->setVideoSrcLEDs(LCDVideoSourceSet(0x100), true); },
         4 | 0x100000 | 0x80 | 0x100},
    };
    for (const Case &c : cases)
    {
        c.action();
        EXPECT_EQ(NextLine(), QString("UPDATE_LEDS %1").arg(c.state));
    }
}

TEST_F(LcdTest, MenusAndGenericScreens)
{
    LCD *lcd = ConnectReady();
    ASSERT_NE(lcd, nullptr);

    QList<LCDMenuItem> menu;
    menu << LCDMenuItem(true, CHECKED, "Watch \"TV\"", 0, false)
         << LCDMenuItem(false, UNCHECKED, "Recordings", 2, true);
    lcd->switchToMenu(menu, "Main", false);
    QString line = NextLine();
    EXPECT_EQ(line, "SWITCH_TO_MENU \"Main\" FALSE "
                    "\"Watch \"\"TV\"\"\" CHECKED TRUE FALSE 0 "
                    "\"Recordings\" UNCHECKED FALSE TRUE 2");

    lcd->switchToMenu({LCDMenuItem(false, NOTCHECKABLE, "Exit")}, "App");
    EXPECT_EQ(NextLine(), "SWITCH_TO_MENU \"App\" TRUE \"Exit\" NOTCHECKABLE "
                          "FALSE FALSE 0");

    QList<LCDTextItem> texts;
    texts << LCDTextItem(1, ALIGN_LEFT, "left", "Generic", false, "w1")
          << LCDTextItem(2, ALIGN_RIGHT, "right", "Progress", true)
          << LCDTextItem(3, ALIGN_CENTERED, "mid");
    lcd->switchToGeneric(texts);
    EXPECT_EQ(NextLine(), "SWITCH_TO_GENERIC "
                          "1 ALIGN_LEFT \"left\" \"Generic\" FALSE "
                          "2 ALIGN_RIGHT \"right\" \"Progress\" TRUE "
                          "3 ALIGN_CENTERED \"mid\" \"Generic\" FALSE");

    // Empty screens send nothing.
    lcd->switchToMenu({}, "Main");
    lcd->switchToGeneric({});
    EXPECT_TRUE(LinesUntilMarker(lcd).isEmpty());
}

TEST_F(LcdTest, PanelKeysGoToTheActiveWindow)
{
    KeyWindow window;
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == &window; }));

    LCD *lcd = ConnectReady();
    ASSERT_NE(lcd, nullptr);

    struct Case { QByteArray reply; int key; };
    const Case cases[] = {
        {"KEY C\n", Qt::Key_Left},
        {"KEY F\n", Qt::Key_Escape},
        {"KEY A\n", Qt::Key_Up},
        {"KEY Z\n", 0},
        {"OK\nKEY C\n", Qt::Key_Left},
        {"OK\r\nKEY D\r\n", Qt::Key_Right},
    };
    for (const Case &c : cases)
    {
        window.m_keys.clear();
        Send(c.reply);
        ASSERT_TRUE(PumpUntil([&] { return !window.m_keys.empty(); }))
            << c.reply.constData();
        EXPECT_EQ(window.m_keys, std::vector<int>{c.key}) << c.reply.constData();
    }

    // A reply that arrives in pieces waits for its end.
    window.m_keys.clear();
    Send("KEY ");
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(window.m_keys.empty());
    Send("E\nKEY B\n");
    ASSERT_TRUE(PumpUntil([&] { return window.m_keys.size() == 2; }));
    EXPECT_EQ(window.m_keys, (std::vector<int>{Qt::Key_Space, Qt::Key_Down}));

    // The key string is read again with each greeting.
    SetSetting("LCDKeyString", "AB");
    Send("CONNECTED 20 4\n");
    window.m_keys.clear();
    Send("KEY C\nKEY B\n");
    ASSERT_TRUE(PumpUntil([&] { return window.m_keys.size() == 2; }));
    EXPECT_EQ(window.m_keys, (std::vector<int>{0, Qt::Key_Down}));
}

TEST_F(LcdTest, HuhNamesTheLastCommand)
{
    LCD *lcd = ConnectReady();
    ASSERT_NE(lcd, nullptr);
    lcd->switchToVolume("DVD");
    ASSERT_EQ(NextLine(), "SWITCH_TO_VOLUME \"DVD\"");

    OutputCapture capture(1);
    Send("HUH?\n");
    EXPECT_TRUE(PumpUntil([&] {
        return capture.Peek().contains("last command: SWITCH_TO_VOLUME \"DVD\"");
    }));
    QByteArray log = capture.Stop();
    EXPECT_TRUE(log.contains("Something is getting passed to LCDServer that it "
                             "does not understand")) << log.constData();
}

TEST_F(LcdTest, DeadConnectionIsReportedOnceAndRestarted)
{
    LCD *lcd = ConnectReady();
    ASSERT_NE(lcd, nullptr);
    const quint16 port = m_server.serverPort();

    // The server goes away.
    m_peer->abort();
    m_peer.reset();
    m_server.close();

    const QByteArray died = "Connection to LCDServer died unexpectedly. "
                            "Trying to reconnect every 10 seconds...";
    OutputCapture capture(1);
    EXPECT_TRUE(PumpUntil([&] {
        lcd->switchToTime();
        return capture.Peek().contains(died);
    }));
    for (int i = 0; i < 5; ++i)
    {
        lcd->switchToTime();
        lcd->setSpeakerLEDs(SPEAKER_LR, true);
        QCoreApplication::processEvents();
    }
    LOG(VB_GENERAL, LOG_INFO, "dead-connection-marker");
    capture.WaitFor("dead-connection-marker");
    QByteArray log = capture.Stop();
    EXPECT_EQ(log.count(died), 1) << log.constData();

    // Back again: the retry finds it.
    ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, port));
    lcd->restartConnection();
    ASSERT_TRUE(m_server.waitForNewConnection(10000));
    m_peer.reset(m_server.nextPendingConnection());
    EXPECT_EQ(NextLine(), "HELLO");
    Send("CONNECTED 16 2\n");
    ASSERT_TRUE(PumpUntil([lcd] { return lcd->getLCDWidth() == 16; }));
    lcd->switchToTime();
    EXPECT_EQ(NextLine(), "SWITCH_TO_TIME");
}

TEST_F(LcdTest, OtherThreadsHandTheirLinesOver)
{
    LCD *lcd = ConnectReady();
    ASSERT_NE(lcd, nullptr);

    // Decoder threads set LEDs; the socket stays with the client's thread.
    std::thread decoder([lcd] {
        lcd->setSpeakerLEDs(SPEAKER_LR, true);
        lcd->setAudioFormatLEDs(AUDIO_AC3, true);
    });
    decoder.join();
    EXPECT_EQ(NextLine(), "UPDATE_LEDS 16");
    EXPECT_EQ(NextLine(), QString("UPDATE_LEDS %1").arg(16 | AUDIO_AC3));
}

TEST_F(LcdTest, ShutdownDropsEverything)
{
    LCD *lcd = ConnectReady();
    ASSERT_NE(lcd, nullptr);
    lcd->shutdown();
    lcd->switchToTime();
    lcd->setSpeakerLEDs(SPEAKER_LR, true);
    ASSERT_TRUE(PumpUntil([this] {
        return m_peer->state() != QAbstractSocket::ConnectedState ||
               m_peer->bytesAvailable() > 0;
    }));
    EXPECT_EQ(m_peer->readAll(), QByteArray());
}

namespace
{
// No stand-in runs: the client has to start the server program itself
// from the install prefix.
class LcdStartTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { StartTestConsoleLog(VB_NETWORK); }

    void SetUp() override
    {
        m_program = TestInstallPrefix() + "/bin/zorvlcdserver";
        QFile::remove(m_program);
        QFile::remove(m_program + ".conf");
    }

    void TearDown() override
    {
        ResetLCD();
        QFile::remove(m_program);
        QFile::remove(m_program + ".conf");
        // The started server ends with its client; make sure of it.
        QFile pidFile(m_tmp.FilePath("pid"));
        if (pidFile.open(QIODevice::ReadOnly))
        {
            qint64 pid = pidFile.readAll().trimmed().toLongLong();
            if (pid > 0)
            {
                PumpUntil([pid] { return !IsStandInServer(pid); }, 5000);
                if (IsStandInServer(pid))
                    ::kill(pid_t(pid), SIGKILL);
            }
        }
    }

    TempDir m_tmp;
    QString m_program;
};
}

TEST_F(LcdStartTest, StartsTheServerFromTheInstallPrefix)
{
    ASSERT_TRUE(QFile::copy(TEST_FAKELCDSERVER_PATH, m_program));

    // A free port of the system's choosing, for the server to take.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QFile conf(m_program + ".conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(QString("port=%1\npidfile=%2\n")
                   .arg(port).arg(m_tmp.FilePath("pid")).toLocal8Bit());
    conf.close();
    SetSetting("LCDEnable", "1");
    SetSetting("LCDServerHost", "127.0.0.1");
    SetSetting("LCDServerPort", QString::number(port));

    QByteArray log = LoggedDuring([] { LCD::SetupLCD(); });
    EXPECT_TRUE(log.contains("Starting zorvlcdserver")) << log.constData();
    LCD *lcd = LCD::Get();
    ASSERT_NE(lcd, nullptr);
    EXPECT_TRUE(PumpUntil([lcd] { return lcd->getLCDWidth() == 20; }));
    EXPECT_EQ(lcd->getLCDHeight(), 4);
}

TEST_F(LcdStartTest, MissingServerProgramIsAFailedStart)
{
    SetSetting("LCDEnable", "1");
    SetSetting("LCDServerHost", "127.0.0.1");
    SetSetting("LCDServerPort", "6545");

    QByteArray log = LoggedDuring([] { LCD::SetupLCD(); });
    EXPECT_TRUE(log.contains("Starting zorvlcdserver")) << log.constData();
    EXPECT_TRUE(log.contains("Failed start ZorvTV LCD Server")) << log.constData();
    EXPECT_FALSE(log.contains("Connecting to lcd server")) << log.constData();
}

TEST(LCDItemTest, ValuesAndCopies)
{
    LCDMenuItem item(true, NOTCHECKABLE, "Recordings", 3, true);
    EXPECT_EQ(item.isChecked(), 2);
    EXPECT_EQ(item.getScrollPos(), 3U);
    item.incrementScrollPos();
    item.incrementScrollPos();
    EXPECT_EQ(item.getScrollPos(), 5U);
    // The indent moves on its own.
    item.setIndent(7);
    EXPECT_EQ(item.getIndent(), 7U);
    EXPECT_EQ(item.getScrollPos(), 5U);

    LCDMenuItem copy = item;
    copy.setItemName("Videos");
    copy.setChecked(CHECKED);
    copy.incrementScrollPos();
    EXPECT_EQ(item.ItemName(), "Recordings");
    EXPECT_EQ(item.isChecked(), NOTCHECKABLE);
    EXPECT_EQ(item.getScrollPos(), 5U);
    EXPECT_EQ(copy.getScrollPos(), 6U);

    LCDTextItem text(2, ALIGN_CENTERED, "Now", "Time", true, "clock");
    LCDTextItem other(text);
    other.setText("Later");
    other.setRow(4);
    EXPECT_EQ(text.getText(), "Now");
    EXPECT_EQ(text.getRow(), 2U);
    EXPECT_EQ(text.getScreen(), "Time");
    EXPECT_EQ(text.getWidget(), "clock");
    EXPECT_TRUE(text.getScroll());
    EXPECT_EQ(other.getText(), "Later");
}
