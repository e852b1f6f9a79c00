#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mpeg/frequencytables.h"
#include "mpeg/frequencytables_p.h"

namespace {

size_t CountTables(const QString &format, const QString &modulation,
                   const QStringList &countries)
{
    size_t n = 0;
    for (const QString &country : countries)
        n += find_freq_tables(format, modulation, country).size();
    return n;
}

const CHANLISTS *Plan(const char *name)
{
    for (const CHANLISTS *p = analogChannelLists; p->name; ++p)
    {
        if (qstrcmp(p->name, name) == 0)
            return p;
    }
    return nullptr;
}

TEST(FrequencyTables, RegistryHoldsEveryFamily)
{
    ASSERT_EQ(get_center_frequency("atsc", "vsb8", "us", 2), 57000000);  // builds

    EXPECT_EQ(CountTables("dvbt", "ofdm", {"gb", "fi", "se", "au", "de", "il", "it",
                                           "cz", "gr", "es", "nz", "fr", "dk", "cl"}), 19U);
    EXPECT_EQ(CountTables("dvbc", "qam", {"de", "gb", "bf"}), 9U);
    EXPECT_EQ(CountTables("atsc", "vsb8", {"us"}), 4U);
    const QStringList plans = {"uscable", "uscablehigh", "ushrc", "ushrchigh",
                               "usirc", "usirchigh"};
    size_t cable = 0;
    for (const char *mod : {"vsb8", "qam256", "qam128", "qam64"})
        cable += CountTables("atsc", mod, plans);
    EXPECT_EQ(cable, 132U);

    size_t analog = 0;
    int planCount = 0;
    for (const CHANLISTS *p = analogChannelLists; p->name; ++p, ++planCount)
        analog += CountTables("analog", "analog", {p->name});
    EXPECT_EQ(planCount, 21);
    EXPECT_EQ(analog, 2438U);

    auto keyed = find_freq_tables("atsc", "qam256", "uscable");
    ASSERT_EQ(keyed.size(), 8U);
    EXPECT_EQ(keyed[4]->nameFormat, "QAM-256 Channel %1");
    EXPECT_EQ(keyed[4]->nameOffset, 23);
    auto us = find_freq_tables("analog", "analog", "us-bcast");
    ASSERT_EQ(us.size(), 68U);
    EXPECT_EQ(us[0]->nameFormat, "us-bcast 2");
    EXPECT_EQ(us[0]->nameOffset, 2);
    EXPECT_EQ(int(us[0]->modulation), DTVModulation::kModulationAnalog);
    auto gb = find_freq_tables("dvbt", "ofdm", "gb");
    ASSERT_EQ(gb.size(), 1U);
    EXPECT_EQ(gb[0]->offset1, 166670);
    EXPECT_EQ(gb[0]->offset2, -166670);
    EXPECT_EQ(int(gb[0]->guardInterval), DTVGuardInterval::kGuardInterval_1_32);
}

TEST(FrequencyTables, AnalogPlans)
{
    struct Row { const char *plan; int count; const char *first; int firstKHz;
                 const char *last; int lastKHz; };
    const Row rows[] =
    {
        {"us-bcast", 68, "2", 55250, "69", 801250},
        {"us-cable", 132, "2", 55250, "T14", 49000},
        {"us-cable-hrc", 125, "1", 72004, "125", 798040},
        {"us-cable-irc", 125, "1", 73263, "125", 799263},
        {"japan-bcast", 62, "1", 91250, "62", 765250},
        {"japan-cable", 51, "13", 109250, "63", 463250},
        {"europe-west", 110, "E2", 48250, "69", 855250},
        {"europe-east", 139, "R1", 49750, "69", 855250},
        {"italy", 59, "A", 53750, "69", 855250},
        {"newzealand", 60, "1", 45250, "69", 855250},
        {"australia", 53, "0", 46250, "69", 814250},
        {"ireland", 86, "A0", 45750, "69", 855250},
        {"france", 94, "K01", 47750, "69", 855250},
        {"china-bcast", 94, "1", 49750, "94", 855250},
        {"southafrica", 59, "4", 175250, "69", 855250},
        {"argentina", 93, "001", 56250, "093", 644250},
        {"australia-optus", 55, "1", 138250, "55", 534250},
        {"singapore", 7, "1", 175250, "7", 743250},
        {"malaysia", 6, "1", 175500, "6", 687300},
        {"israel-hot-matav", 46, "1", 184250, "46", 648250},
        {"try-all", 914, "1", 44000, "914", 957000},
    };
    int i = 0;
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.plan);
        // The plans come in this order.
        ASSERT_STREQ(analogChannelLists[i++].name, r.plan);
        const CHANLISTS *p = Plan(r.plan);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->count, r.count);
        EXPECT_STREQ(p->list[0].name, r.first);
        EXPECT_EQ(p->list[0].freq, r.firstKHz);
        EXPECT_STREQ(p->list[r.count - 1].name, r.last);
        EXPECT_EQ(p->list[r.count - 1].freq, r.lastKHz);
    }
    EXPECT_EQ(analogChannelLists[i].name, nullptr);

    // Names keep the zero-padded width, or are written without padding.
    const CHANLISTS *ew = Plan("europe-west");
    EXPECT_STREQ(ew->list[3].name, "S01");
    EXPECT_STREQ(ew->list[23].name, "SE10");
    EXPECT_EQ(ew->list[23].freq, 105250 + 9 * 7000);
}

TEST(FrequencyTables, IrcAndHrcFollowTheHarmonicFormula)
{
    auto harmonic = [](int n) {
        if (n == 1) return 12;
        if (n <= 4) return n + 7;
        if (n <= 6) return n + 8;
        if (n <= 13) return n + 22;
        if (n <= 22) return n + 6;
        if (n <= 94) return n + 13;
        if (n <= 99) return n - 80;
        return n + 8;
    };
    const CHANLISTS *irc = Plan("us-cable-irc");
    const CHANLISTS *hrc = Plan("us-cable-hrc");
    ASSERT_TRUE(irc && hrc);
    for (int n = 1; n <= 125; ++n)
    {
        SCOPED_TRACE(n);
        int k = harmonic(n);
        bool odd = (n == 42 || n == 98 || n == 99);
        EXPECT_EQ(irc->list[n - 1].freq, 6000 * k + (odd ? 1275 : 1263));
        EXPECT_EQ(hrc->list[n - 1].freq, int((int64_t(k) * 60003 + 5) / 10));
        EXPECT_EQ(QString(irc->list[n - 1].name), QString::number(n));
    }
}

TEST(FrequencyTables, CenterFrequency)
{
    struct Case { const char *fmt, *mod, *country; int chan; int64_t hz; };
    const Case cases[] =
    {
        {"atsc", "vsb8", "us", 2, 57000000},
        {"atsc", "vsb8", "us", 13, 213000000},
        {"atsc", "vsb8", "us", 14, 473000000},
        {"atsc", "vsb8", "us", 69, 803000000},
        {"atsc", "vsb8", "us", 1, -1},
        {"atsc", "vsb8", "us", 70, -1},
        {"atsc", "qam256", "uscable", 125, 801000000},
        {"atsc", "qam256", "uscable", 99, 117000000},
        {"dvbt", "ofdm", "gb", 21, 474000000},
        {"dvbt", "ofdm", "gb", 68, 850000000},
        {"dvbt", "ofdm", "de", 5, 177500000},
        {"analog", "analog", "us-bcast", 2, 57000000},
        {"dvbt", "ofdm", "xx", 21, -1},
        {"nonsense", "vsb8", "us", 2, -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 %2 %3 %4").arg(c.fmt, c.mod, c.country).arg(c.chan).toStdString());
        EXPECT_EQ(get_center_frequency(c.fmt, c.mod, c.country, c.chan), c.hz);
    }
}

TEST(FrequencyTables, ChannelOfFrequency)
{
    get_center_frequency("atsc", "vsb8", "us", 2);  // the reverse lookup never builds

    QString mod = "8vsb";
    EXPECT_EQ(channel_number_of_frequency("atsc", mod, "us", 60000000), 2);
    EXPECT_EQ(mod, "vsb8");
    struct Case { uint64_t hz; int chan; };
    for (const Case &c : {Case{59999999, 2}, Case{63000000, 3}, Case{56000000, -1},
                          Case{57000000, 2}, Case{473000000, 14}})
    {
        QString m = "vsb8";
        EXPECT_EQ(channel_number_of_frequency("atsc", m, "us", c.hz), c.chan) << c.hz;
    }
    QString other = "qam256";
    EXPECT_EQ(channel_number_of_frequency("atsc", other, "nowhere", 60000000), -1);
    EXPECT_EQ(other, "qam256");
}

TEST(FrequencyTables, CopiesOutliveATeardown)
{
    std::vector<std::unique_ptr<FrequencyTable>> copies;
    for (FrequencyTable *ft : copy_matching_freq_tables("dvbt", "ofdm", "au"))
        copies.emplace_back(ft);
    ASSERT_EQ(copies.size(), 2U);

    EXPECT_TRUE(teardown_frequency_tables());
    EXPECT_TRUE(find_freq_tables("dvbt", "ofdm", "au").empty());
    QString mod = "vsb8";
    EXPECT_EQ(channel_number_of_frequency("atsc", mod, "us", 60000000), -1);

    EXPECT_EQ(copies[0]->nameOffset, 5);
    EXPECT_EQ(copies[0]->frequencyStart, 177500000U);
    EXPECT_EQ(copies[1]->nameOffset, 28);
    EXPECT_EQ(copies[1]->offset1, 125000);
    EXPECT_EQ(int(copies[1]->transMode), DTVTransmitMode::kTransmissionMode8K);

    // The next lookup builds the registry again.
    EXPECT_EQ(get_center_frequency("dvbt", "ofdm", "au", 28), 529500000);
    EXPECT_EQ(find_freq_tables("dvbt", "ofdm", "au").size(), 2U);
    EXPECT_TRUE(teardown_frequency_tables());
    EXPECT_TRUE(teardown_frequency_tables());
}

} // namespace
