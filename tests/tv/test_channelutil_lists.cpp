#include <gtest/gtest.h>

#include <clocale>
#include <thread>

#include "channeldbtest.h"
#include "channelinfo.h"
#include "channelutil.h"
#include "logcapture.h"

namespace {

ChannelInfo Chan(uint chanid, const QString &channum, const QString &callsign,
                 uint major = 0, uint minor = 0, bool visible = true,
                 uint mplexid = 0)
{
    return ChannelInfo(channum, callsign, chanid, major, minor, mplexid, visible,
                       callsign, QString(), 1);
}

QStringList Numbers(const ChannelInfoList &list)
{
    QStringList out;
    for (const ChannelInfo &c : list)
        out << QString("%1/%2").arg(c.channum, c.callsign);
    return out;
}

class ChannelSort : public ::testing::Test
{
  protected:
    // The comparisons that fall back to the locale see a fixed one.
    void SetUp(void) override { setlocale(LC_ALL, "C.UTF-8"); }
};

TEST_F(ChannelSort, ChannelNumbersWithTheATSCRules)
{
    struct Case { ChannelInfoList in; QStringList want; };
    const Case cases[] = {
        {{Chan(1, "10", "A"), Chan(2, "2", "B"), Chan(3, "2_1", "C"), Chan(4, "2-2", "D")},
         {"2/B", "2_1/C", "2-2/D", "10/A"}},
        {{Chan(1, "8", "A"), Chan(2, "71", "B", 7, 1)}, {"71/B", "8/A"}},
        {{Chan(1, "8", "A"), Chan(2, "71", "B", 5, 3)}, {"8/A", "71/B"}},
        {{Chan(1, "5", "Z"), Chan(2, "5", "A"), Chan(3, "abc", "A"), Chan(4, "4", "M")},
         {"4/M", "5/A", "5/Z", "abc/A"}},
    };
    for (const Case &c : cases)
    {
        ChannelInfoList list = c.in;
        ChannelUtil::SortChannels(list, "channum");
        EXPECT_EQ(Numbers(list), c.want);
    }

    // Equal number and callsign keep their order; duplicates drop.
    ChannelInfoList same {Chan(1, "5", "A"), Chan(2, "5", "A"), Chan(3, "4", "A")};
    ChannelUtil::SortChannels(same, "channum");
    EXPECT_EQ(same[1].chanid, 1U);
    EXPECT_EQ(same[2].chanid, 2U);
    ChannelUtil::SortChannels(same, "channum", true);
    ASSERT_EQ(same.size(), 2U);
    EXPECT_EQ(same[1].chanid, 1U);

    ChannelInfoList byCall {Chan(1, "1", "B"), Chan(2, "2", "A"), Chan(3, "3", "B")};
    ChannelUtil::SortChannels(byCall, "CallSign", true);
    EXPECT_EQ(Numbers(byCall), QStringList({"2/A", "1/B"}));

    ChannelInfoList empty;
    ChannelUtil::SortChannels(empty, "channum", true);
    EXPECT_TRUE(empty.empty());
}

TEST_F(ChannelSort, ThreadsSortLikeOne)
{
    ChannelInfoList list;
    for (uint i = 0; i < 600; ++i)
    {
        const uint n = (i * 7919) % 300;
        QString channum = (i % 3 == 0) ? QString("%1_%2").arg(n / 10).arg(n % 10)
                        : (i % 3 == 1) ? QString::number(n)
                                       : QString("%1-%2").arg(n % 40).arg(i % 4);
        list.push_back(Chan(i + 1, channum, QString("C%1").arg(i % 17), n % 9, i % 2));
    }
    ChannelInfoList expected = list;
    ChannelUtil::SortChannels(expected, "channum");

    std::vector<ChannelInfoList> copies(4, list);
    std::vector<std::thread> threads;
    for (ChannelInfoList &copy : copies)
        threads.emplace_back([&copy] { ChannelUtil::SortChannels(copy, "channum"); });
    for (std::thread &t : threads)
        t.join();
    for (const ChannelInfoList &copy : copies)
        EXPECT_EQ(Numbers(copy), Numbers(expected));
}

TEST(ChannelNavigation, NextAndPrevious)
{
    ChannelInfoList none;
    EXPECT_EQ(ChannelUtil::GetNextChannel(none, 1, 0, kChannelDirectionUp), 0U);

    ChannelInfoList list {Chan(1, "1", "A", 0, 0, true, 5),
                          Chan(2, "2", "B", 0, 0, false, 5),
                          Chan(3, "1", "A", 0, 0, true, 6),
                          Chan(4, "4", "D", 0, 0, true, 5)};
    EXPECT_EQ(ChannelUtil::GetNextChannel(list, 99, 0, kChannelDirectionUp), 3U);
    EXPECT_EQ(ChannelUtil::GetNextChannel(list, 99, 0, kChannelDirectionUp, false), 2U);
    EXPECT_EQ(ChannelUtil::GetNextChannel(list, 1, 0, kChannelDirectionDown), 4U);
    EXPECT_EQ(ChannelUtil::GetNextChannel(list, 4, 0, kChannelDirectionFavorite), 1U);
    EXPECT_EQ(ChannelUtil::GetNextChannel(list, 1, 0, kChannelDirectionUp, true, true), 4U);
    EXPECT_EQ(ChannelUtil::GetNextChannel(list, 1, 6, kChannelDirectionUp), 3U);
    EXPECT_EQ(ChannelUtil::GetNextChannel(list, 3, 7, kChannelDirectionUp), 3U);
    EXPECT_EQ(ChannelUtil::GetNextChannel(list, 2, 0, ChannelChangeDirection(3)), 2U);

    // Down from the first goes to the first record with the last one's id;
    // that one is hidden, so the walk steps on back to the start.
    ChannelInfoList repeated {Chan(1, "1", "A"), Chan(9, "2", "B", 0, 0, false),
                              Chan(9, "3", "C")};
    EXPECT_EQ(ChannelUtil::GetNextChannel(repeated, 1, 0, kChannelDirectionDown), 1U);
}

class ChannelListDB : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Source 1 has two cards, source 2 none.
        m_a = AddCard("MPEG", "a");
        m_b = AddCard("MPEG", "b");
        AddInput(m_a, "Tuner", 1);
        AddInput(m_a, "Other", 1);
        AddInput(m_b, "Tuner", 1);
        ASSERT_TRUE(Exec("INSERT INTO channel (chanid, sourceid, channum, callsign, "
                         "visible, mplexid, xmltvid) VALUES "
                         "(1001, 1, '5', 'ABC', 1, 32767, 'abc.x'), "
                         "(1002, 1, '6', 'DEF', 0, 4, ''), "
                         "(1003, 1, '', 'NONUM', 1, 0, ''), "
                         "(2001, 2, '7', 'GHI', 1, NULL, '')"));
        ASSERT_TRUE(Exec("INSERT INTO channelgroup (chanid, grpid) VALUES "
                         "(1001, 3), (1001, 4), (1002, 4), (2001, 3)"));
    }

    static std::map<uint, ChannelInfo> ById(const ChannelInfoList &list)
    {
        std::map<uint, ChannelInfo> map;
        for (const ChannelInfo &c : list)
            map.emplace(c.chanid, c);
        return map;
    }

    uint m_a {0};
    uint m_b {0};
};

TEST_F(ChannelListDB, LoadingWithCardsAndGroups)
{
    std::map<uint, ChannelInfo> all = ById(ChannelUtil::GetAllChannels(0));
    ASSERT_EQ(all.size(), 3U);
    std::vector<uint> cards = all[1001].GetCardIds();
    std::sort(cards.begin(), cards.end());
    EXPECT_EQ(cards, std::vector<uint>({m_a, m_b}));
    std::vector<uint> groups = all[1001].GetGroupIds();
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, std::vector<uint>({3, 4}));
    EXPECT_EQ(all[1001].mplexid, 0U);
    EXPECT_EQ(all[1001].xmltvid, "abc.x");
    EXPECT_EQ(all[2001].GetCardIds(), std::vector<uint>({0}));
    EXPECT_EQ(all[1002].mplexid, 4U);
    EXPECT_FALSE(all[1002].visible);

    ChannelInfoList connected = ChannelUtil::GetChannels(0, false);
    EXPECT_EQ(ById(connected).size(), 2U);
    EXPECT_EQ(ById(ChannelUtil::GetChannels(1, true)).size(), 1U);

    std::map<uint, ChannelInfo> group4 = ById(ChannelUtil::GetChannels(0, false, "", 4));
    ASSERT_EQ(group4.size(), 2U);
    EXPECT_EQ(group4[1001].GetGroupIds(), std::vector<uint>({4}));

    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, sourceid, channum, callsign) "
                     "VALUES (2002, 2, '8', 'JKL')"));
    std::map<uint, ChannelInfo> source2 = ById(ChannelUtil::GetAllChannels(2));
    EXPECT_EQ(source2[2002].GetGroupIds(), std::vector<uint>({0}));

    EXPECT_EQ(ById(ChannelUtil::GetChannels(0, false, "channum, callsign")).size(), 2U);
    {
        DebugLogCapture log;
        const size_t refused =
            ChannelUtil::GetChannels(0, false, "channum; DROP TABLE channel").size();
        QByteArray text = log.Collect();
        EXPECT_EQ(refused, 0U);
        EXPECT_TRUE(text.contains("is not a column of channel")) << text.constData();
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM channel"), "5");

    HiddenTable hidden("channelgroup");
    ASSERT_TRUE(hidden.Ok());
    EXPECT_TRUE(ChannelUtil::GetAllChannels(0).empty());
}

TEST_F(ChannelListDB, CountsIdsAndConflicts)
{
    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, sourceid, channum) VALUES "
                     "(1, 0, '1'), (2, 0, '2')"));
    EXPECT_EQ(ChannelUtil::GetChannelCount(-1), 6);
    EXPECT_EQ(ChannelUtil::GetChannelCount(0), 2);
    EXPECT_EQ(ChannelUtil::GetChannelCount(1), 3);
    EXPECT_EQ(ChannelUtil::GetChanIDs(0).size(), 6U);
    std::vector<uint32_t> ids = ChannelUtil::GetChanIDs(2);
    EXPECT_EQ(ids, std::vector<uint32_t>({2001}));

    EXPECT_FALSE(ChannelUtil::IsConflicting("5", 1, 1001));
    EXPECT_TRUE(ChannelUtil::IsConflicting("5", 1, 1002));
    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, sourceid, channum) VALUES (2003, 2, '5')"));
    EXPECT_FALSE(ChannelUtil::IsConflicting("5", 1, 1001));
    EXPECT_TRUE(ChannelUtil::IsConflicting("5", 0, 1001));
    EXPECT_FALSE(ChannelUtil::IsConflicting("9", 0, 0));
}

} // namespace
