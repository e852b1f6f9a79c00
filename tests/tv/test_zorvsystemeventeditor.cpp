#include <gtest/gtest.h>

#include "zorvsystemeventeditor.h"

namespace {

TEST(ZorvSystemEventEditor, OffersEveryEventCommandInKeyOrder)
{
    ZorvSystemEventEditor editor(nullptr, "eventeditor");
    EXPECT_EQ(editor.GetTitle(), "System Event Command Editor");
    EXPECT_EQ(editor.objectName(), "eventeditor");

    const QMap<QString, QString> &labels = editor.GetSettingLabels();
    EXPECT_EQ(labels.size(), 35);
    EXPECT_EQ(labels.firstKey(), "EventCmdAll");
    EXPECT_EQ(labels.value("EventCmdAll"), "Any event");
    EXPECT_EQ(labels.value("EventCmdZorvfilldatabaseRan"),
              "zorvfilldatabase ran");
    EXPECT_EQ(labels.value("EventCmdClientDisconnected"),
              "Client disconnected from master backend");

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
