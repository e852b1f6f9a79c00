#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "recorders/iptvtestutil.h"
#include "recorders/streamhandler.h"

namespace {

// A handler whose body either runs an event loop until asked to stop, or
// reports running and ends at once (as a failed set-up does).
class ProbeHandler : public StreamHandler
{
  public:
    enum Body { kEventLoop, kEndAtOnce };

    explicit ProbeHandler(Body body = kEventLoop)
        : StreamHandler("probe://user:secret@dev"), m_body(body) {}
    ~ProbeHandler() override { Stop(); }

    bool SectionsAllowed(void) const { return m_sectionsAllowed; }
    bool WantBuffering(void) const { return m_wantBuffering; }
    int  Runs(void) const { return m_runs; }
    bool Finished(void) { return isFinished(); }

    std::vector<uint32_t> FilterPids(void)
    {
        std::vector<uint32_t> pids;
        for (const auto &entry : m_pidFilters)
            pids.push_back(entry.first);
        return pids;
    }
    uint32_t StreamTypeOf(uint32_t pid) { return m_pidFilters.at(pid)->m_streamType; }

    using StreamHandler::HighestPIDPriority;
    using StreamHandler::InsertPIDFilter;
    using StreamHandler::SyncFiltersWithListeners;

  protected:
    void run(void) override
    {
        RunProlog();
        ++m_runs;
        ReportRunState(true, false, false);
        if (m_body == kEventLoop)
            exec();
        ReportRunState(false, false, false);
        RunEpilog();
    }

  private:
    Body             m_body;
    std::atomic<int> m_runs {0};
};

} // namespace

TEST(StreamHandler, ListenerFlagsCombineAndBufferingRestartsTheThread)
{
    iptvtest::RecordingStreamData a;
    iptvtest::RecordingStreamData b;
    ProbeHandler handler;

    iptvtest::RecordLog log;
    handler.AddListener(&a, true, false);
    EXPECT_TRUE(handler.IsActive());
    EXPECT_TRUE(handler.SectionsAllowed());
    EXPECT_EQ(handler.Runs(), 1);

    // The second listener wants buffering, which the running body does
    // not report: the thread is started anew.
    handler.AddListener(&b, false, true);
    EXPECT_FALSE(handler.SectionsAllowed());
    EXPECT_TRUE(handler.WantBuffering());
    EXPECT_TRUE(handler.IsActive());
    EXPECT_EQ(handler.Runs(), 2);

    // A listener added twice stays once, and the thread runs on.
    handler.AddListener(&b, false, true);
    EXPECT_EQ(handler.Runs(), 3);

    const QByteArray logged = log.Collect();
    EXPECT_TRUE(logged.contains("Restarting StreamHandler"));
    EXPECT_TRUE(logged.contains("Programmer Error, attempted to add a listener "
                                "which is already being listened to."));
    EXPECT_TRUE(logged.contains(QString("AddListener(0x%1) -- end")
                                .arg(quintptr(&b), 0, 16).toLatin1()));
    // The device key's password never reaches the log.
    EXPECT_TRUE(logged.contains("SH(probe://user:***@dev): "));
    EXPECT_FALSE(logged.contains("secret"));

    handler.RemoveListener(&a);
    handler.RemoveListener(&b);
}

TEST(StreamHandler, LastListenerStopsTheThreadBeforeReturning)
{
    iptvtest::RecordingStreamData a;
    iptvtest::RecordingStreamData b;
    iptvtest::RecordingStreamData stranger;
    ProbeHandler handler;

    {
        iptvtest::RecordLog log;
        handler.AddListener(nullptr);
        handler.RemoveListener(nullptr);
        const QByteArray logged = log.Collect();
        EXPECT_TRUE(logged.contains("AddListener(0x0) -- null data"));
        EXPECT_TRUE(logged.contains("RemoveListener(0x0) -- null data"));
        EXPECT_FALSE(handler.IsActive());
    }

    handler.AddListener(&a);
    handler.AddListener(&b);
    handler.RemoveListener(&stranger);
    EXPECT_TRUE(handler.IsActive());
    handler.RemoveListener(&a);
    EXPECT_TRUE(handler.IsActive());
    handler.RemoveListener(&b);
    EXPECT_FALSE(handler.IsActive());
    EXPECT_TRUE(handler.Finished());

    // A new listener brings the thread back.
    handler.AddListener(&a);
    EXPECT_TRUE(handler.IsActive());
    EXPECT_EQ(handler.Runs(), 2);
    handler.RemoveListener(&a);
    EXPECT_TRUE(handler.Finished());
}

TEST(StreamHandler, StartReturnsWhenTheBodyEndsAtOnce)
{
    ProbeHandler handler(ProbeHandler::kEndAtOnce);
    iptvtest::RecordingStreamData a;
    // Would wait forever if only "running", "failed" or "withdrawn" ended
    // the wait: the body reports running and its end before Start looks.
    // (A Start that finds the last run still reporting running leaves it.)
    for (int i = 0; i < 20; ++i)
        handler.Start();
    handler.AddListener(&a);
    EXPECT_GE(handler.Runs(), 1);
    handler.RemoveListener(&a);
    EXPECT_FALSE(handler.IsActive());
}

TEST(StreamHandler, FiltersFollowTheListenersPids)
{
    ProbeHandler handler;
    EXPECT_EQ(handler.HighestPIDPriority(0x100), kPIDPriorityNone);

    iptvtest::RecordingStreamData a;
    iptvtest::RecordingStreamData b;
    a.AddListeningPID(0x100, kPIDPriorityNormal);
    a.AddListeningPID(0x200, kPIDPriorityNone);
    a.AddListeningPID(0x300, kPIDPriorityNone);
    b.AddListeningPID(0x100, kPIDPriorityHigh);
    handler.AddListener(&a);
    handler.AddListener(&b);
    EXPECT_EQ(handler.HighestPIDPriority(0x100), kPIDPriorityHigh);
    EXPECT_EQ(handler.HighestPIDPriority(0x999), kPIDPriorityNone);

    // 0x200 has an entry and is listed with priority 0: kept. 0x300 is new
    // with priority 0: no entry. 0x400 is listed by nobody: dropped.
    handler.InsertPIDFilter(new PIDInfo(0x200, 2, 0));
    handler.InsertPIDFilter(new PIDInfo(0x400, 2, 0));
    EXPECT_TRUE(handler.SyncFiltersWithListeners());
    const std::vector<uint32_t> pids = handler.FilterPids();
    auto has = [&pids](uint32_t pid)
    {
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    };
    EXPECT_TRUE(has(0x100));
    EXPECT_TRUE(has(0x200));
    EXPECT_FALSE(has(0x300));
    EXPECT_FALSE(has(0x400));
    EXPECT_EQ(handler.StreamTypeOf(0x100), 5U);
    EXPECT_EQ(handler.StreamTypeOf(0x200), 2U);

    handler.RemoveListener(&a);
    handler.RemoveListener(&b);
}
