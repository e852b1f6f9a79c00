#include <gtest/gtest.h>

#include "zorvsystemeventeditor.h"

namespace {

TEST(ZorvSystemEventEditor, OffersEveryEventCommandInKeyOrder)
{
    ZorvSystemEventEditor editor(nullptr, "eventeditor");
    EXPECT_EQ(editor.GetTitle(), "System Event Command Editor");
    EXPECT_EQ(editor.objectName(), "eventeditor");

    // Every key with its label, exactly: the keys are the settings the
    // event handler reads, and a misspelt one is a command that never runs.
    QMap<QString, QString> expected {
        {"EventCmdRecPending", "Recording pending"},
        {"EventCmdRecStarted", "Recording started"},
        {"EventCmdRecStartedWriting", "Recording started writing"},
        {"EventCmdRecFinished", "Recording finished"},
        {"EventCmdRecDeleted", "Recording deleted"},
        {"EventCmdRecExpired", "Recording expired"},
        {"EventCmdLivetvStarted", "LiveTV started"},
        {"EventCmdPlayStarted", "Playback started"},
        {"EventCmdPlayStopped", "Playback stopped"},
        {"EventCmdPlayPaused", "Playback paused"},
        {"EventCmdPlayUnpaused", "Playback unpaused"},
        {"EventCmdPlayChanged", "Playback program changed"},
        {"EventCmdMasterStarted", "Master backend started"},
        {"EventCmdMasterShutdown", "Master backend shutdown"},
        {"EventCmdClientConnected", "Client connected to master backend"},
        {"EventCmdClientDisconnected",
         "Client disconnected from master backend"},
        {"EventCmdSlaveConnected", "Slave backend connected to master"},
        {"EventCmdSlaveDisconnected", "Slave backend disconnected from master"},
        {"EventCmdNetCtrlConnected", "Network Control client connected"},
        {"EventCmdNetCtrlDisconnected", "Network Control client disconnected"},
        {"EventCmdZorvfilldatabaseRan", "zorvfilldatabase ran"},
        {"EventCmdSchedulerRan", "Scheduler ran"},
        {"EventCmdSettingsCacheCleared", "Settings cache cleared"},
        {"EventCmdScreenType", "Screen created or destroyed"},
        {"EventCmdAll", "Any event"},
    };
    for (int n = 1; n <= 10; ++n)
        expected.insert(QString("EventCmdKey%1").arg(n, 2, 10, QChar('0')),
                        QString("Keystroke event #%1").arg(n));
    const QMap<QString, QString> &labels = editor.GetSettingLabels();
    EXPECT_EQ(labels.size(), 35);
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(labels.firstKey(), "EventCmdAll");

    // The keystroke entries follow each other, numbered as their keys.
    const QStringList keys = labels.keys();
    const int first = keys.indexOf("EventCmdKey01");
    ASSERT_GE(first, 0);
    for (int n = 1; n <= 10; ++n)
    {
        const QString key = QString("EventCmdKey%1").arg(n, 2, 10, QChar('0'));
        EXPECT_EQ(keys.value(first + n - 1), key);
        EXPECT_EQ(labels.value(key), QString("Keystroke event #%1").arg(n));
    }
}

} // namespace
