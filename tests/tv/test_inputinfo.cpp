// Input records in their string-list form, and the input-group map.
#include <gtest/gtest.h>

#include "channeldbtest.h"
#include "inputgroupmap.h"
#include "inputinfo.h"

namespace
{

QStringList Items(const InputInfo &info)
{
    QStringList list;
    info.ToStringList(list);
    return list;
}

TEST(InputInfo, StringListFormOfEachRecord)
{
    InputInfo plain("a", 1, 2, 3, 4, 5);
    EXPECT_EQ(Items(plain), QStringList({"a", "1", "2", "3", "4", "5"}));

    TunedInputInfo tuned("a", 1, 2, 3, 4, 5, 1051);
    EXPECT_EQ(Items(tuned),
              QStringList({"a", "1", "2", "3", "4", "5", "1051"}));

    // The per-channel fields never travel.
    ChannelInputInfo chan("a", "7", "3", "changer", 1, 3, 2, 4, 5, {});
    EXPECT_EQ(Items(chan), QStringList({"a", "1", "2", "3", "4", "5"}));

    QStringList list = Items(tuned);
    TunedInputInfo back;
    auto it = list.cbegin();
    ASSERT_TRUE(back.FromStringList(it, list.cend()));
    EXPECT_EQ(it, list.cend());
    EXPECT_EQ(Items(back), list);
}

TEST(InputInfo, EmptyNamesComeBackNull)
{
    for (const QString &name : {QString(), QString(""), QString("<EMPTY>")})
    {
        QStringList list = Items(InputInfo(name, 1, 2, 3, 4, 5));
        EXPECT_EQ(list.first(), "<EMPTY>");
        InputInfo back("old", 0, 0, 0, 0, 0);
        auto it = list.cbegin();
        ASSERT_TRUE(back.FromStringList(it, list.cend()));
        EXPECT_TRUE(back.name.isNull()) << name.toStdString();
        EXPECT_TRUE(back.IsEmpty());
    }
}

TEST(InputInfo, ShortListsFailKeepingWhatWasRead)
{
    QStringList five({"x", "11", "12", "13", "14"});
    InputInfo info;
    auto it = five.cbegin();
    EXPECT_FALSE(info.FromStringList(it, five.cend()));
    EXPECT_EQ(info.name, "x");
    EXPECT_EQ(info.sourceid, 11U);
    EXPECT_EQ(info.inputid, 12U);
    EXPECT_EQ(info.cardid, 13U);
    EXPECT_EQ(info.mplexid, 14U);
    EXPECT_EQ(info.livetvorder, 0U);

    QStringList six({"y", "1", "2", "3", "4", "5"});
    TunedInputInfo tuned;
    it = six.cbegin();
    EXPECT_FALSE(tuned.FromStringList(it, six.cend()));
    EXPECT_EQ(tuned.livetvorder, 5U);
    EXPECT_EQ(tuned.chanid, 0U);

    // Numbers that are not numbers read as 0.
    QStringList junk({"z", "one", "-2", "3", "4", "5"});
    it = junk.cbegin();
    ASSERT_TRUE(info.FromStringList(it, junk.cend()));
    EXPECT_EQ(info.sourceid, 0U);
    EXPECT_EQ(info.inputid, 0U);

    QStringList none;
    it = none.cbegin();
    EXPECT_FALSE(info.FromStringList(it, none.cend()));
}

TEST(InputInfo, ComparesAndClears)
{
    InputInfo info("Tuner", 7, 2, 9, 4, 5);
    EXPECT_TRUE(info == 2U);
    EXPECT_FALSE(info == 9U);
    EXPECT_FALSE(info == 7U);
    EXPECT_TRUE(info == QString("Tuner"));

    TunedInputInfo tuned("Tuner", 7, 2, 9, 4, 5, 1051);
    InputInfo &base = tuned;
    base.Clear();
    EXPECT_EQ(tuned.chanid, 0U);
    EXPECT_TRUE(tuned.name.isNull());
    EXPECT_EQ(tuned.sourceid, 0U);

    ChannelInfoList channels(2);
    ChannelInputInfo chan("S-Video", "3", "5", "cmd", 1, 2, 3, 0, 0, channels);
    chan.groups = {4, 5};
    EXPECT_EQ(chan.sourceid, 1U);
    EXPECT_EQ(chan.cardid, 2U);
    EXPECT_EQ(chan.inputid, 3U);
    ChannelInputInfo copy(chan);
    EXPECT_EQ(copy.groups, chan.groups);
    EXPECT_EQ(copy.channels.size(), 2U);
    EXPECT_EQ(copy.externalcommand, "cmd");
    chan.Clear();
    EXPECT_TRUE(chan.channels.empty());
    EXPECT_TRUE(chan.groups.empty());
    EXPECT_TRUE(chan.startchan.isNull());
    EXPECT_EQ(chan.inputid, 0U);
}

using InputGroupMapDB = ChannelDBTest;

TEST_F(InputGroupMapDB, SharedGroups)
{
    // Inputs 1 and 2 ungrouped on card 3, input 3 ungrouped on card 4,
    // input 4 of card 3 in group 7; inputs 5 and 6 in 5 and 9, in opposite
    // row orders.
    ASSERT_TRUE(Exec("INSERT INTO cardinput (cardinputid, cardid, inputname) "
                     "VALUES (1, 3, 'a'), (2, 3, 'b'), (3, 4, 'c'), "
                     "(4, 3, 'd'), (5, 5, 'e'), (6, 6, 'f')"));
    ASSERT_TRUE(Exec("INSERT INTO inputgroup "
                     "(cardinputid, inputgroupid, inputgroupname) VALUES "
                     "(4, 7, 'g7'), (5, 5, 'g5'), (6, 9, 'g9'), "
                     "(5, 9, 'g9'), (6, 5, 'g5')"));

    InputGroupMap map;
    EXPECT_EQ(map.GetSharedInputGroup(1, 2), 1003U);
    EXPECT_EQ(map.GetSharedInputGroup(1, 3), 0U);
    EXPECT_EQ(map.GetSharedInputGroup(4, 1), 0U);
    EXPECT_EQ(map.GetSharedInputGroup(5, 6), 5U);
    EXPECT_EQ(map.GetSharedInputGroup(6, 5), 9U);
    EXPECT_EQ(map.GetSharedInputGroup(1, 99), 0U);
    EXPECT_EQ(map.GetSharedInputGroup(99, 1), 0U);
    EXPECT_EQ(map.GetSharedInputGroup(99, 99), 0U);
    EXPECT_TRUE(map.Build());
}

TEST_F(InputGroupMapDB, FailedQueryKeepsTheOther)
{
    ASSERT_TRUE(Exec("INSERT INTO cardinput (cardinputid, cardid, inputname) "
                     "VALUES (1, 3, 'a'), (2, 3, 'b')"));
    ASSERT_TRUE(Exec("INSERT INTO inputgroup "
                     "(cardinputid, inputgroupid, inputgroupname) VALUES "
                     "(1, 8, 'g'), (2, 8, 'g')"));
    {
        HiddenTable hidden("inputgroup");
        ASSERT_TRUE(hidden.Ok());
        InputGroupMap map;
        EXPECT_FALSE(map.Build());
        EXPECT_EQ(map.GetSharedInputGroup(1, 2), 1003U);
    }
    {
        HiddenTable hidden("cardinput");
        ASSERT_TRUE(hidden.Ok());
        InputGroupMap map;
        EXPECT_FALSE(map.Build());
        EXPECT_EQ(map.GetSharedInputGroup(1, 2), 8U);
    }
}

} // namespace
