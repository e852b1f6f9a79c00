// The HLS stream handler with readers made by the test: sharing by URL,
// pacing against a clock and a sleep of the test's own, delivery of every
// packet, and stopping while the reader waits.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <vector>

#include <QMutex>
#include <QWaitCondition>

#include "HLS/hlsringbuffer.h"
#include "recorders/hlsstreamhandler.h"
#include "recorders/iptvtestutil.h"

using iptvtest::RecordLog;

namespace {

// The handler's clock and sleep; every read and every slice slept go into
// one journal, so that the waits between two reads can be told apart.
struct Journal
{
    QMutex                 lock;
    std::atomic<int64_t>   now {1000000};
    std::vector<int64_t>   events;   // -1 marks a read, else a slice in ms

    void Add(int64_t event)
    {
        QMutexLocker locker(&lock);
        events.push_back(event);
    }
    // The sum of the slices after each read, and the longest slice.
    std::vector<int64_t> Waits(int64_t &longestSlice)
    {
        QMutexLocker locker(&lock);
        std::vector<int64_t> waits;
        longestSlice = 0;
        for (int64_t e : events)
        {
            if (e < 0)
                waits.push_back(0);
            else if (!waits.empty())
                waits.back() += e;
            longestSlice = std::max(longestSlice, e);
        }
        return waits;
    }
};
Journal *g_journal = nullptr;

int64_t JournalClock(void) { return g_journal->now.load(); }
void JournalSleep(unsigned long usecs)
{
    g_journal->Add(int64_t(usecs / 1000));
    g_journal->now += int64_t(usecs / 1000);
}

// One read's worth of the script: bytes, their play time and how far the
// clock moves while the read takes place.
struct Block
{
    QByteArray bytes;
    int64_t    playMs {0};
    int64_t    readTakesMs {0};
};

// A reader that plays its script, then waits (until interrupted) or ends
// with an error.
class ScriptedReader : public HLSRingBuffer
{
  public:
    ScriptedReader(const QString &url, std::deque<Block> script, bool opens,
                   bool waitAtEnd)
        : HLSRingBuffer(url, false), m_script(std::move(script)),
          m_opens(opens), m_waitAtEnd(waitAtEnd) {}

    bool OpenFile(const QString & /*url*/, uint /*retry_ms*/) override
    {
        QMutexLocker locker(&m_lock);
        m_open = m_opens;
        return m_open;
    }
    bool IsOpen(void) const override
    {
        QMutexLocker locker(&m_lock);
        return m_open;
    }
    void Interrupt(void) override
    {
        QMutexLocker locker(&m_lock);
        m_interrupted = true;
        m_wake.wakeAll();
    }
    int64_t PlayTimeForBytes(uint64_t bytes) const override
    {
        QMutexLocker locker(&m_lock);
        return m_lastBytes ? int64_t(bytes) * m_lastPlayMs / m_lastBytes : 0;
    }
    // Lets the script go; until then reads wait (a listener can join).
    void Go(void)
    {
        QMutexLocker locker(&m_lock);
        m_go = true;
        m_wake.wakeAll();
    }
    bool Waiting(void) const
    {
        QMutexLocker locker(&m_lock);
        return m_waiting;
    }

  protected:
    int safe_read(void *data, uint sz) override
    {
        QMutexLocker locker(&m_lock);
        while (!m_go && !m_interrupted)
            m_wake.wait(&m_lock, 50);
        if (g_journal)
            g_journal->Add(-1);
        if (m_interrupted)
            return 0;
        if (m_script.empty())
        {
            if (!m_waitAtEnd)
                return -1;
            m_waiting = true;
            while (!m_interrupted)
                m_wake.wait(&m_lock, 50);
            m_waiting = false;
            return 0;
        }
        Block &block = m_script.front();
        const int n = std::min<int>(int(sz), block.bytes.size());
        memcpy(data, block.bytes.constData(), size_t(n));
        if (g_journal)
            g_journal->now += block.readTakesMs;
        m_lastBytes = block.bytes.size();
        m_lastPlayMs = block.playMs;
        block.bytes.remove(0, n);
        block.readTakesMs = 0;
        if (block.bytes.isEmpty())
            m_script.pop_front();
        return n;
    }

  private:
    mutable QMutex    m_lock;
    QWaitCondition    m_wake;
    std::deque<Block> m_script;
    bool              m_opens {true};
    bool              m_waitAtEnd {false};
    bool              m_open {false};
    bool              m_interrupted {false};
    bool              m_go {false};
    bool              m_waiting {false};
    int64_t           m_lastBytes {0};
    int64_t           m_lastPlayMs {0};
};

// A stream data that keeps every packet the handler gets through to it.
class PacketKeeper : public MPEGStreamData
{
  public:
    PacketKeeper(void) : MPEGStreamData(-1, 0, false) {}
    bool ProcessTSPacket(const TSPacket &packet) override
    {
        QMutexLocker locker(&m_lock);
        m_packets.append(reinterpret_cast<const char *>(&packet), 188);
        return true;
    }
    QByteArray Packets(void) const
    {
        QMutexLocker locker(&m_lock);
        return m_packets;
    }

  private:
    mutable QMutex m_lock;
    QByteArray     m_packets;
};

// A handler outside the registry.
class LooseHandler : public HLSStreamHandler
{
  public:
    explicit LooseHandler(const IPTVTuningData &tuning) : HLSStreamHandler(tuning) {}
    ~LooseHandler() override = default;
};

IPTVTuningData Tuning(const QString &url)
{
    return IPTVTuningData(url, 0, IPTVTuningData::FECNone, "", 0, "", 0);
}

class HLSStreamHandlerTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        g_journal = &m_journal;
        HLSStreamHandler::SetClockForTesting(&JournalClock);
        HLSStreamHandler::SetSleepForTesting(&JournalSleep);
        HLSStreamHandler::SetReaderFactoryForTesting([this](const QString &url) {
            QMutexLocker locker(&m_lock);
            auto *reader = new ScriptedReader(url, m_script, m_opens, m_waitAtEnd);
            m_readers.push_back(reader);
            return reader;
        });
    }
    void TearDown(void) override
    {
        HLSStreamHandler::SetReaderFactoryForTesting({});
        HLSStreamHandler::SetClockForTesting(nullptr);
        HLSStreamHandler::SetSleepForTesting(nullptr);
        g_journal = nullptr;
    }

    // The reader of the handler's current run.
    ScriptedReader *LastReader(void)
    {
        QMutexLocker locker(&m_lock);
        return m_readers.empty() ? nullptr : m_readers.back();
    }
    int ReadersMade(void)
    {
        QMutexLocker locker(&m_lock);
        return int(m_readers.size());
    }
    // Runs a script to its end on a handler of its own, with a listener.
    void Play(const QString &url, PacketKeeper &sd)
    {
        HLSStreamHandler *h = HLSStreamHandler::Get(Tuning(url));
        h->AddListener(&sd);
        LastReader()->Go();
        ASSERT_TRUE(iptvtest::WaitUntil([&]() { return !h->IsActive(); }));
        h->RemoveListener(&sd);
        HLSStreamHandler::Return(h);
    }

    QMutex                        m_lock;
    std::deque<Block>             m_script;
    bool                          m_opens {true};
    bool                          m_waitAtEnd {false};
    std::vector<ScriptedReader *> m_readers;   // owned by the handlers
    Journal                       m_journal;
};

TEST_F(HLSStreamHandlerTest, OneHandlerPerPlaylistURL)
{
    RecordLog log;
    const QString url = "http://127.0.0.1:9/share/index.m3u8";
    m_waitAtEnd = true;
    HLSStreamHandler *first = HLSStreamHandler::Get(Tuning(url));
    HLSStreamHandler *second = HLSStreamHandler::Get(Tuning(url));
    HLSStreamHandler *other = HLSStreamHandler::Get(Tuning(url + "?b"));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);

    // The first give-back only counts down.
    HLSStreamHandler::Return(first);
    EXPECT_EQ(first, nullptr);
    HLSStreamHandler *third = HLSStreamHandler::Get(Tuning(url));
    EXPECT_EQ(third, second);
    HLSStreamHandler::Return(third);
    HLSStreamHandler::Return(second);
    HLSStreamHandler::Return(other);
    EXPECT_EQ(second, nullptr);

    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(
        ("HLSSH: Using existing stream handler " + url + " for [data]" + url +
         "[fectype][fec0][fec1] (2 in use)").toUtf8()));
    EXPECT_TRUE(text.contains(("HLSSH: Closing handler for " + url).toUtf8()));

    // A handler nobody registered is left as it is.
    LooseHandler loose(Tuning("http://127.0.0.1:9/loose.m3u8"));
    HLSStreamHandler *ref = &loose;
    HLSStreamHandler::Return(ref);
    EXPECT_EQ(ref, &loose);
}

TEST_F(HLSStreamHandlerTest, PacingFollowsThePlayTimeDelivered)
{
    struct Case
    {
        const char          *name;
        std::vector<Block>   blocks;
        std::vector<int64_t> waits;
    };
    const QByteArray packets = iptvtest::NumberedTSPackets(0, 10);
    const Case cases[] = {
        // Faster than real time: sleep until the clock has caught up.
        {"ahead", {{packets, 1000, 0}, {packets, 1000, 0}, {packets, 500, 200}},
         {1000, 1000, 300, 0}},
        // Slower: never sleep.
        {"behind", {{packets, 1000, 3000}, {packets, 1000, 3000}}, {0, 0, 0}},
        // One long block: one wait is at most 10 s.
        {"capped", {{packets, 25000, 0}, {packets, 0, 0}}, {10000, 10000, 0}},
    };
    int serial = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        m_journal.events.clear();
        m_script.assign(c.blocks.begin(), c.blocks.end());
        PacketKeeper sd;
        Play(QString("http://127.0.0.1:9/pace%1.m3u8").arg(++serial), sd);

        int64_t longest = 0;
        EXPECT_EQ(m_journal.Waits(longest), c.waits);
        EXPECT_LE(longest, 100);
        EXPECT_EQ(sd.Packets(), packets.repeated(int(c.blocks.size())));
    }
}

TEST_F(HLSStreamHandlerTest, EveryPacketArrivesWhateverTheReadSize)
{
    RecordLog log;
    const QByteArray stream = iptvtest::NumberedTSPackets(0, 100);
    // Reads of 1000 bytes cut packets; a block not starting with a sync
    // byte is delivered all the same.
    for (int off = 0; off < stream.size(); off += 1000)
        m_script.push_back({stream.mid(off, 1000), 0, 0});
    m_script.push_back({QByteArray(188, '\0'), 0, 0});

    PacketKeeper sd;
    Play("http://127.0.0.1:9/cut.m3u8", sd);

    QList<uint32_t> expected;
    for (uint32_t i = 0; i < 100; ++i)
        expected << i;
    EXPECT_EQ(iptvtest::PacketNumbers(sd.Packets()), expected);
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("Packet not starting with SYNC Byte (got 0x00)"));
    EXPECT_TRUE(text.contains("data_length = 1000 remainder = 60"));
}

TEST_F(HLSStreamHandlerTest, StopReachesAWaitingReaderAndANewRunGetsAFreshOne)
{
    m_waitAtEnd = true;
    m_script.push_back({iptvtest::NumberedTSPackets(0, 2), 0, 0});
    HLSStreamHandler *h = HLSStreamHandler::Get(Tuning("http://127.0.0.1:9/wait.m3u8"));
    PacketKeeper sd;
    h->AddListener(&sd);
    ScriptedReader *firstReader = LastReader();
    firstReader->Go();
    ASSERT_TRUE(iptvtest::WaitUntil([&]() { return firstReader->Waiting(); }));

    // The last listener goes: the thread stops although the read waits.
    h->RemoveListener(&sd);
    EXPECT_FALSE(h->IsActive());
    EXPECT_EQ(sd.Packets().size(), 2 * 188);

    h->AddListener(&sd);
    EXPECT_TRUE(h->IsActive());
    ASSERT_TRUE(iptvtest::WaitUntil([&]() { return ReadersMade() == 2; }));
    ScriptedReader *secondReader = LastReader();
    secondReader->Go();
    ASSERT_TRUE(iptvtest::WaitUntil([&]() { return sd.Packets().size() == 4 * 188; }));
    ASSERT_TRUE(iptvtest::WaitUntil([&]() { return secondReader->Waiting(); }));

    // The last give-back stops a waiting thread too.
    h->RemoveListener(&sd);
    h->AddListener(&sd);
    // The second reader went with its run: wait for the third before
    // touching the last one.
    ASSERT_TRUE(iptvtest::WaitUntil([&]() { return ReadersMade() == 3; }));
    ScriptedReader *thirdReader = LastReader();
    thirdReader->Go();
    ASSERT_TRUE(iptvtest::WaitUntil([&]() { return thirdReader->Waiting(); }));
    h->RemoveListener(&sd);
    HLSStreamHandler::Return(h);
    EXPECT_EQ(h, nullptr);
}

TEST_F(HLSStreamHandlerTest, AReaderThatCannotOpenEndsTheThread)
{
    RecordLog log;
    m_opens = false;
    const QString url = "http://127.0.0.1:9/closed.m3u8";
    HLSStreamHandler *h = HLSStreamHandler::Get(Tuning(url));
    ASSERT_TRUE(iptvtest::WaitUntil([&]() { return !h->IsActive(); }));

    // Still registered.
    HLSStreamHandler *again = HLSStreamHandler::Get(Tuning(url));
    EXPECT_EQ(again, h);
    EXPECT_TRUE(log.Collect().contains(" (2 in use)"));
    HLSStreamHandler::Return(again);
    HLSStreamHandler::Return(h);
}

} // namespace
