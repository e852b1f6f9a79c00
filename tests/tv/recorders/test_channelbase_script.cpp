// The channel-change command of an input on a channel that runs commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include "channeltesthelpers.h"
#include "logcapture.h"
#include "tempdir.h"

namespace
{

class ChannelScript : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        m_chan.AddInput(new ChannelInputInfo("In", "3", "", "", 1, 0, 4, 0, 0, {}));
        m_chan.SetCurrentInput(4);
        m_chan.SetCurrentName("12");
    }

    void SetCommand(const QString &command)
    {
        m_chan.Input(4)->externalcommand = command;
    }

    // Polls like the signal monitor until the command has ended.
    uint Finish(void)
    {
        uint status = m_chan.GetScriptStatus();
        for (int i = 0; i < 2000 && status == 1; ++i)
        {
            QThread::msleep(5);
            status = m_chan.GetScriptStatus();
        }
        return status;
    }

    // Whether a process runs with exactly these arguments.
    static bool Running(const QStringList &argv)
    {
        QByteArray wanted = argv.join(QChar('\0')).toUtf8() + '\0';
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs))
        {
            QFile cmdline("/proc/" + pid + "/cmdline");
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll() == wanted)
                return true;
        }
        return false;
    }

    TestChannel m_chan {nullptr, true};
};

TEST_F(ChannelScript, OutcomesOfACommand)
{
    const struct
    {
        const char *command;
        uint        status;
        const char *startchan;  // a success stores the current channel
    } cases[] = {
        {"true", 3, "12"},
        {"false", 2, "3"},
        {"exit 7;", 2, "3"},
        {"/nonexistent/changer", 2, "3"},
    };
    for (const auto &c : cases)
    {
        SetCommand(c.command);
        m_chan.Input(4)->startchan = "3";
        DebugLogCapture log;
        verboseMask |= VB_CHANNEL;
        m_chan.HandleScript("57");
        EXPECT_EQ(Finish(), c.status) << c.command;
        // Collected once: later asks give the stored status.
        EXPECT_EQ(m_chan.GetScriptStatus(), c.status);
        EXPECT_EQ(m_chan.Input(4)->startchan, c.startchan) << c.command;
        QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains(QString("ChannelBase[0]: Running command: "
                                          "%1 57").arg(c.command).toUtf8()))
            << text.constData();
        if (c.status == 3)
        {
            EXPECT_TRUE(text.contains("ChannelBase[0]: GetScriptStatus() 0\n"));
            EXPECT_TRUE(text.contains("ChannelBase[0]: GetScriptStatus() 0 -> 3"));
            EXPECT_TRUE(text.contains("Channel change script succeeded"));
        }
        else
        {
            EXPECT_TRUE(text.contains("Channel change script failed"));
        }
    }
}

TEST_F(ChannelScript, CasesThatRunNothing)
{
    EXPECT_EQ(m_chan.GetScriptStatus(), 0U);

    // No command.
    m_chan.HandleScript("57");
    EXPECT_EQ(m_chan.GetScriptStatus(), 3U);

    DebugLogCapture log;
    SetCommand("INTERNAL");
    m_chan.HandleScript("57");
    EXPECT_EQ(m_chan.GetScriptStatus(), 2U);

    SetCommand("false");
    m_chan.HandleScript("");
    EXPECT_EQ(m_chan.GetScriptStatus(), 3U);
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(" E  ChannelBase[0]: Can not execute internal "
                              "channel changer.")) << text.constData();
    EXPECT_TRUE(text.contains(
        " W  ChannelBase[0]: A channel changer is set, but the freqid field is "
        "empty.\n\t\t\tWe will return success to ease setup pains, but no "
        "script is will actually run."));
    EXPECT_FALSE(text.contains("Running command"));

    // No current input.
    m_chan.SetCurrentInput(-1);
    m_chan.HandleScript("57");
    EXPECT_EQ(m_chan.GetScriptStatus(), 2U);
}

TEST_F(ChannelScript, RunningCommandIsReplaced)
{
    // "exec" lets the terminated shell be the command itself.
    const QString first = "30.0417";
    const QString second = "30.0419";
    auto waitRunning = [](const QString &token, bool running) {
        for (int i = 0; i < 2000; ++i)
        {
            if (Running({"sleep", token}) == running)
                return true;
            QThread::msleep(5);
        }
        return false;
    };

    SetCommand("exec sleep");
    m_chan.HandleScript(first);
    EXPECT_EQ(m_chan.GetScriptStatus(), 1U);
    ASSERT_TRUE(waitRunning(first, true));

    m_chan.HandleScript(second);
    EXPECT_EQ(m_chan.GetScriptStatus(), 1U);
    EXPECT_TRUE(waitRunning(first, false));
    ASSERT_TRUE(waitRunning(second, true));

    // The last command's outcome is the one reported.
    SetCommand("true");
    m_chan.HandleScript("57");
    EXPECT_TRUE(waitRunning(second, false));
    EXPECT_EQ(Finish(), 3U);

    // A command still held when the channel goes is ended with it.
    {
        TestChannel chan(nullptr, true);
        chan.AddInput(new ChannelInputInfo("In", "3", "", "exec sleep", 1, 0,
                                           4, 0, 0, {}));
        chan.SetCurrentInput(4);
        chan.HandleScript(first);
        ASSERT_TRUE(waitRunning(first, true));
    }
    EXPECT_TRUE(waitRunning(first, false));
}

TEST_F(ChannelScript, FrequencyIdIsOneArgumentNeverCode)
{
    TempDir dir;
    ASSERT_TRUE(dir.IsValid());
    const QString args = dir.FilePath("args");
    const QString marker = dir.FilePath("marker");
    const QString freqid =
        QString("a;b $(touch %1) `touch %1` \"q\" 'r' & s|t").arg(marker);

    SetCommand(QString("%1 --argfile %2").arg(TEST_CHILD_PATH, args));
    m_chan.HandleScript(freqid);
    ASSERT_EQ(Finish(), 3U);
    QFile file(args);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QString("--argfile\n%1\n%2\n").arg(args, freqid));
    EXPECT_FALSE(QFile::exists(marker));

    // The administrator's shell still works around the argument.
    const QString out = dir.FilePath("out");
    SetCommand(QString("tune() { echo \"$1\" | tr a-z A-Z > '%1'; }; tune")
                   .arg(out));
    m_chan.HandleScript("ch 57; x");
    ASSERT_EQ(Finish(), 3U);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "CH 57; X\n");
}

} // namespace
