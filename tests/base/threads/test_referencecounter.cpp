// Reference counts: the counting, deletion at zero, the scope guard and the
// messages (read from the logging child).

#include <atomic>
#include <thread>
#include <vector>

#include "logchildrunner.h"
#include "threads/referencecounter.h"

namespace {

class Tracked : public ReferenceCounter
{
  public:
    explicit Tracked(std::atomic<int> &deletions)
      : ReferenceCounter("Tracked"), m_deletions(deletions) {}
    ~Tracked() override { ++m_deletions; }

  private:
    std::atomic<int> &m_deletions;
};

} // namespace

TEST(ReferenceCounter, CountsAndDeletesAtZero)
{
    std::atomic<int> deletions {0};
    auto *obj = new Tracked(deletions);
    EXPECT_EQ(obj->IncrRef(), 2);
    EXPECT_EQ(obj->DecrRef(), 1);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(obj->DecrRef(), 0);
    EXPECT_EQ(deletions, 1);
}

TEST(ReferenceCounter, LockerGivesBackOneReference)
{
    {
        ReferenceLocker nothing(nullptr);
    }

    std::atomic<int> deletions {0};
    auto *obj = new Tracked(deletions);
    obj->IncrRef();
    {
        ReferenceLocker locker(obj);
    }
    EXPECT_EQ(deletions, 0);
    {
        ReferenceLocker locker(obj);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(ReferenceCounter, ConcurrentHoldersDeleteExactlyOnce)
{
    std::atomic<int> deletions {0};
    auto *obj = new Tracked(deletions);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;

    // Each thread holds its own reference while it churns.
    for (int i = 0; i < kThreads; i++)
        obj->IncrRef();
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
    {
        threads.emplace_back([obj] {
            for (int j = 0; j < kRounds; j++)
            {
                obj->IncrRef();
                obj->DecrRef();
            }
            obj->DecrRef();
        });
    }
    for (auto &t : threads)
        t.join();

    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(obj->DecrRef(), 0);
    EXPECT_EQ(deletions, 1);
}

TEST(ReferenceCounterChild, DebugAndMisuseMessages)
{
    LogChildResult r = RunLogChild({"refcount"});
    ASSERT_TRUE(r.ok);

    QByteArray addr = r.info["addr"].toLatin1();
    ASSERT_FALSE(addr.isEmpty());
    EXPECT_EQ(r.MessagesBetween("debug", "noflag"),
              (QList<QByteArray>{"(0x" + addr + ")::IncrRef() -> 2",
                                 "(0x" + addr + ")::DecrRef() -> 1",
                                 "(0x" + addr + ")::DecrRef() -> 0"}));
    EXPECT_TRUE(r.MessagesBetween("noflag", "nocategory").isEmpty());
    EXPECT_TRUE(r.MessagesBetween("nocategory", "count1").isEmpty());
    EXPECT_TRUE(r.MessagesBetween("count1", "count3").isEmpty());
    EXPECT_EQ(r.MessagesBetween("count3", "end"),
              QList<QByteArray>{"Object deleted with non-zero or one reference count!"});
}
