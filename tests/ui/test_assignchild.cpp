#include <gtest/gtest.h>

#include "assignchild.h"
#include "logcapture.h"
#include "uitesthelpers.h"
#include "zorvuibutton.h"
#include "zorvuigroup.h"
#include "zorvuitext.h"

namespace
{

// The log line holding the text, or empty.
QByteArray LineWith(const QByteArray &log, const QByteArray &text)
{
    for (const QByteArray &line : log.split('\n'))
    {
        if (line.contains(text))
            return line;
    }
    return QByteArray();
}

class AssignChildTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_screen = new ZorvUIType(nullptr, "dialog");
        new ZorvUIText(m_screen, "title");
        auto *group = new ZorvUIGroup(m_screen, "buttons");
        new ZorvUIButton(group, "ok");
    }
    void TearDown() override { delete m_screen; }

    ZorvUIType *m_screen {nullptr};
};

TEST_F(AssignChildTest, FindsChildrenOfTheAskedClass)
{
    ZorvUIText *title = nullptr;
    ZorvUIButton *ok = nullptr;
    ZorvUIType *any = nullptr;
    bool err = false;
    EXPECT_FALSE(AssignChild(m_screen, title, "title", &err));
    EXPECT_FALSE(AssignChild(m_screen, ok, "ok", &err));
    // A base class takes any widget.
    EXPECT_FALSE(AssignChildOrWarn(m_screen, any, "title", &err));
    EXPECT_FALSE(err);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->objectName(), "title");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(any, title);

    // A flag already set stays set.
    err = true;
    EXPECT_FALSE(AssignChild(m_screen, title, "title", &err));
    EXPECT_TRUE(err);
}

TEST_F(AssignChildTest, ReportsWhatIsMissing)
{
    auto *sentinel = reinterpret_cast<ZorvUIButton *>(0x1);
    struct Case
    {
        const char *what;
        bool warn;
        bool container;
        const char *name;
        bool flagBefore;
        bool flagAfter;
        const char *message;
        const char *level;
    };
    const Case cases[] = {
        {"no container", false, false, "ok", false, true,
         "No valid container to search for child 'ok'", " E "},
        {"wrong class", false, true, "title", false, true,
         "Container 'dialog' is missing child 'title'", " E "},
        {"absent", false, true, "cancel", false, true,
         "Container 'dialog' is missing child 'cancel'", " E "},
        {"warn, no container", true, false, "ok", false, false,
         "No valid container to search for child 'ok'", " N "},
        {"warn, absent", true, true, "cancel", false, false,
         "Container 'dialog' is missing child 'cancel'", " N "},
        {"warn keeps a set flag", true, true, "cancel", true, true,
         "Container 'dialog' is missing child 'cancel'", " N "},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ZorvUIButton *button = sentinel;
        bool err = c.flagBefore;
        ZorvUIType *container = c.container ? m_screen : nullptr;
        QByteArray log;
        {
            DebugLogCapture capture;
            verboseMask |= VB_GUI;
            EXPECT_TRUE(c.warn ? AssignChildOrWarn(container, button, c.name, &err)
                               : AssignChild(container, button, c.name, &err));
            // Without a flag the result still tells.
            EXPECT_TRUE(c.warn ? AssignChildOrWarn(container, button, c.name)
                               : AssignChild(container, button, c.name));
            log = capture.Collect();
        }
        EXPECT_EQ(err, c.flagAfter);
        // Without a container the caller's pointer is left alone.
        EXPECT_EQ(button, c.container ? nullptr : sentinel);
        QByteArray line = LineWith(log, c.message);
        ASSERT_FALSE(line.isEmpty()) << log.constData();
        EXPECT_TRUE(line.contains(c.level)) << line.constData();
    }
}

} // namespace
