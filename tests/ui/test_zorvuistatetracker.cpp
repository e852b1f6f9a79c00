#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>

#include "events/zorvevent.h"
#include "zorvmainwindow.h"
#include "zorvuistatetracker.h"

namespace
{

// Counts the waits of GetFreshState instead of sleeping; a test may let
// the "UI thread" answer at a given wait.
std::atomic<int> s_waits {0};
std::atomic<unsigned long> s_lastWait {0};
std::atomic<int> s_answerAt {-1};

void CountingSleep(unsigned long usecs)
{
    s_lastWait = usecs;
    if (++s_waits == s_answerAt.load())
    {
        QMap<QString, QVariant> state {{"state", "answered"}};
        ZorvUIStateTracker::SetState(state);
    }
}

// The messages posted to the main window.
class StatusRequests : public QObject
{
  public:
    StatusRequests() { GetZorvMainWindow()->installEventFilter(this); }
    ~StatusRequests() override { GetZorvMainWindow()->removeEventFilter(this); }

    QStringList Take(void)
    {
        QCoreApplication::sendPostedEvents(GetZorvMainWindow());
        QStringList taken = m_messages;
        m_messages.clear();
        return taken;
    }

    bool eventFilter(QObject * /*watched*/, QEvent *event) override
    {
        if (event->type() == ZorvEvent::ZorvEventMessage)
            m_messages << static_cast<ZorvEvent *>(event)->Message();
        return false;
    }

  private:
    QStringList m_messages;
};

class ZorvUIStateTrackerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_waits = 0;
        s_answerAt = -1;
        ZorvUIStateTracker::SetSleepForTesting(CountingSleep);
    }
    void TearDown() override { ZorvUIStateTracker::SetSleepForTesting(nullptr); }

    StatusRequests m_requests;
};

// Kept in one test: the tracker is one per process, starts stale once, and
// a test cannot make it stale again without waiting half a second.
TEST_F(ZorvUIStateTrackerTest, FreshStateAsksTheMainWindowWhenStale)
{
    // The first request finds the tracker stale, asks, and nobody answers:
    // the old (empty) state comes back after the last wait.
    EXPECT_GE(ZorvUIStateTracker::TimeSinceLastUpdate(), 500);
    QMap<QString, QVariant> state {{"junk", 1}};
    ZorvUIStateTracker::GetFreshState(state);
    EXPECT_TRUE(state.isEmpty());
    EXPECT_EQ(s_waits.load(), 100);
    EXPECT_EQ(s_lastWait.load(), 10000UL);
    EXPECT_EQ(m_requests.Take(), QStringList("GETSTATUS"));

    // Still stale; this time the UI thread answers during the third wait,
    // and the wait ends at the check after it.
    s_waits = 0;
    s_answerAt = 3;
    ZorvUIStateTracker::GetFreshState(state);
    EXPECT_EQ(s_waits.load(), 3);
    EXPECT_EQ(state, (QMap<QString, QVariant>{{"state", "answered"}}));
    EXPECT_EQ(m_requests.Take(), QStringList("GETSTATUS"));

    // Freshly set: handed out at once, without asking.
    QMap<QString, QVariant> set {{"state", "idle"}, {"menu", "mainmenu"}};
    ZorvUIStateTracker::SetState(set);
    set["state"] = "changed";
    set.insert("extra", 3);
    s_waits = 0;
    ZorvUIStateTracker::GetFreshState(state);
    EXPECT_EQ(state, (QMap<QString, QVariant>{{"state", "idle"},
                                               {"menu", "mainmenu"}}));
    EXPECT_EQ(s_waits.load(), 0);
    EXPECT_TRUE(m_requests.Take().isEmpty());

    QMap<QString, QVariant> plain;
    ZorvUIStateTracker::GetState(plain);
    EXPECT_EQ(plain, state);
    EXPECT_LT(ZorvUIStateTracker::TimeSinceLastUpdate(), 500);
}

} // namespace
