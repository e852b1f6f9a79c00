// The updater merges notices and sends them as backend messages.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "corecontexttesthelpers.h"
#include "threads/mthreadpool.h"
#include "programinfo.h"
#include "programinfoupdater.h"

namespace
{
class UpdaterTest : public CoreContextTest
{
  protected:
    void SetUp() override
    {
        CoreContextTest::SetUp();
        m_saved = gCoreContext;
        gCoreContext = m_ctx;
        // In a backend the messages go to the local listeners.
        m_ctx->SetBackend(true);
        m_ctx->addListener(&m_listener);
    }
    void TearDown() override
    {
        MThreadPool::globalInstance()->waitForDone();
        m_ctx->removeListener(&m_listener);
        gCoreContext = m_saved;
        CoreContextTest::TearDown();
    }
    // Everything sent once the updater's run has ended.
    QStringList Sent(void)
    {
        MThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        return m_listener.Messages();
    }

    const QDateTime m_start {QDateTime::fromString("2013-04-20T18:30:00Z",
                                                   Qt::ISODate)};
    EventRecorder    m_listener;
    ZorvCoreContext *m_saved {nullptr};
    ProgramInfoUpdater m_updater;
};
} // namespace

TEST_F(UpdaterTest, NoticesOfOneRecordingMerge)
{
    m_updater.QueueNotice(1051, m_start, kPINoticeFileSize, 10);
    m_updater.QueueNotice(1051, m_start, kPINoticeChanged);
    EXPECT_EQ(Sent(), QStringList("MASTER_UPDATE_PROG_INFO 1051 2013-04-20T18:30:00Z"));
    m_listener.Clear();

    m_updater.QueueNotice(1051, m_start, kPINoticeChanged);
    m_updater.QueueNotice(1051, m_start, kPINoticeFileSize, 10);
    EXPECT_EQ(Sent(), QStringList("MASTER_UPDATE_PROG_INFO 1051 2013-04-20T18:30:00Z"));
    m_listener.Clear();

    for (uint64_t size : {100, 200, 300})
        m_updater.QueueNotice(1051, m_start, kPINoticeFileSize, size);
    EXPECT_EQ(Sent(), QStringList("UPDATE_FILE_SIZE 1051 2013-04-20T18:30:00Z 300"));
    m_listener.Clear();

    // One second apart is another recording.
    m_updater.QueueNotice(1051, m_start, kPINoticeChanged);
    m_updater.QueueNotice(1051, m_start.addSecs(1), kPINoticeChanged);
    QStringList two = Sent();
    two.sort();
    EXPECT_EQ(two, QStringList({"MASTER_UPDATE_PROG_INFO 1051 2013-04-20T18:30:00Z",
                                "MASTER_UPDATE_PROG_INFO 1051 2013-04-20T18:30:01Z"}));
}

TEST_F(UpdaterTest, ListChangesGoFirstAndInOrder)
{
    m_updater.QueueNotice(1051, m_start, kPINoticeChanged);
    m_updater.QueueNotice(1051, m_start, kPINoticeAdded);
    m_updater.QueueNotice(1051, m_start, kPINoticeDeleted);
    EXPECT_EQ(Sent(), QStringList({"RECORDING_LIST_CHANGE ADD 1051 2013-04-20T18:30:00Z",
                                   "RECORDING_LIST_CHANGE DELETE 1051 2013-04-20T18:30:00Z",
                                   "MASTER_UPDATE_PROG_INFO 1051 2013-04-20T18:30:00Z"}));
    m_listener.Clear();

    // An unknown kind starts a run and sends nothing.
    m_updater.QueueNotice(1051, m_start, PINoticeType(7));
    EXPECT_TRUE(Sent().isEmpty());

    // After a run has ended, a notice starts a new one.
    m_updater.QueueNotice(1052, m_start, kPINoticeAdded);
    EXPECT_EQ(Sent(), QStringList("RECORDING_LIST_CHANGE ADD 1052 2013-04-20T18:30:00Z"));
}

TEST(ProgramInfoStatics, UpdaterIsMadeOnceUnderTheLock)
{
    ProgramInfoUpdater *first = ProgramInfo::updater;
    ASSERT_NE(first, nullptr);

    std::atomic<bool> done {false};
    ProgramInfo::staticDataLock.lock();
    std::thread other([&] {
        ProgramInfo::InitStatics();
        done = true;
    });
    QThread::msleep(100);
    EXPECT_FALSE(done.load());
    ProgramInfo::staticDataLock.unlock();
    other.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(ProgramInfo::updater, first);
}
