// Dish Network event descriptors: compressed texts, ratings, tags and the
// operator's content themes and categories.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTranslator>

#include "mpeg/dishdescriptors.h"
#include "mpeg/dishhuffman.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

// The operator's canonical codes, built here from their per-length
// character lists: consecutive codes within a length, shifted left on each
// step to a longer length; the last length takes every character not
// listed, highest first.
class DishEncoder
{
  public:
    explicit DishEncoder(uint32_t table)
    {
        using Group = std::pair<int, std::vector<int>>;
        std::vector<Group> groups;
        int lastChar = 0;
        int restLength = 0;
        if (table == 1)
        {
            groups = {
                {3, {0x20}},
                {4, {'e', 't', 'a', 'o', 's', 'n'}},
                {6, {'r', 'i', 'l', 'c', 'h', 'u', 'd', 'p', 'm', 'g', 'y', 'v',
                     0x0a, 0x2e, 'w', 'f'}},
                {7, {'S', 'b', 'T', 0x22, 'k', 'P', 'A', 'C', 'D', 'L', 'M', 'I',
                     'N', 0x3a, 'R', 0x2c}},
                {8, {'E', 'U', 'F', 'H', 'Y', 'V', 0x2d, 'z', 'x', 0x2f, 'O', 0x3f,
                     'W', 'G', 'B', '3'}},
                {9, {'1', 'q', '0', 0x21, 'j', 'Z', '9', '4', 'K', 0x2a, '7', '6',
                     '5', 'J', '8', 0x29}},
                {10, {0x28, 'X', 'Q', 0x3c, '2', 0x27, 0x26}},
            };
            lastChar = 127;
            restLength = 11;
        }
        else
        {
            groups = {
                {2, {0x20}},
                {4, {'e', 'r', 'n', 'a'}},
                {5, {'t', 'o', 's', 'i', 'l', 'u', 'c', 'd'}},
                {7, {'p', 'm', 'v', 'g', 'h', 0x2e, 'f', 0x0a, 'S', 'A', 'E', 'C',
                     0x27, 'z', 'R', 0x22}},
                {8, {'L', 'I', 'O', 'b', 'T', 'N', 'U', 'y', 'D', 'P', 'q', 'V',
                     0x2d, 0x3a, 0x2c, 'H'}},
                {9, {'M', 'x', 'w', 'B', 'G', 'F', '0', 0x3f, '3', 0x2f, '9', '1',
                     '8', 'k', 'j', 0x21}},
                {10, {'6', '5', 'Y', 'Q'}},
                {11, {'4', 'X', '2', 0x2b, 0x2a, 'Z', 'J', 0x29}},
                {12, {0x28, 0x23, 'W', 'K', 0x3c, '7', 0x7d, 0x7b, 0x60, 0x26}},
            };
            lastChar = 254;
            restLength = 13;
        }
        std::vector<bool> listed(size_t(lastChar) + 1, false);
        for (const Group &g : groups)
            for (int c : g.second)
                listed[size_t(c)] = true;
        std::vector<int> rest;
        for (int c = lastChar; c >= 0; --c)
            if (!listed[size_t(c)])
                rest.push_back(c);
        groups.emplace_back(restLength, rest);

        uint32_t code = 0;
        int length = 0;
        bool first = true;
        for (const Group &g : groups)
        {
            for (int c : g.second)
            {
                if (!first)
                    code = (code + 1) << (g.first - length);
                first = false;
                length = g.first;
                m_codes[c] = {code, length};
            }
        }
    }

    // The last byte is filled with 1 bits, which never complete a code.
    Bytes Encode(const QByteArray &text) const
    {
        Bytes out;
        uint32_t acc = 0;
        int bits = 0;
        for (char ch : text)
        {
            const auto &code = m_codes.at(uint8_t(ch));
            for (int b = code.second - 1; b >= 0; --b)
            {
                acc = (acc << 1) | ((code.first >> b) & 1);
                if (++bits == 8)
                {
                    out.push_back(uint8_t(acc));
                    acc = 0;
                    bits = 0;
                }
            }
        }
        if (bits)
            out.push_back(uint8_t((acc << (8 - bits)) | ((1u << (8 - bits)) - 1)));
        return out;
    }

  private:
    std::map<int, std::pair<uint32_t, int>> m_codes;
};

// Every descriptor built here also seeds the fuzz target, which reads the
// first byte as the descriptor's compression table.
Bytes DishDescriptor(uint8_t tag, const Bytes &payload, uint8_t table = 1)
{
    const Bytes d = Descriptor(tag, payload);
    WriteSeed("fuzz_dishdescriptors", QString("dish-%1-%2").arg(tag)
              .arg(qHash(ToByteArray(d))),
              QByteArray(1, char(table)) + ToByteArray(d));
    return d;
}

} // namespace

TEST(DishEventName, LengthDecidesWhetherThereIsAName)
{
    const Bytes one = DishDescriptor(0x91, {0x00});
    DishEventNameDescriptor none(one.data(), int(one.size()));
    ASSERT_TRUE(none.IsValid());
    EXPECT_FALSE(none.HasName());
    EXPECT_TRUE(none.Name(1).isNull());

    // One compressed byte: 0x00 is two table-1 spaces.
    const Bytes two = DishDescriptor(0x91, {0x00, 0x00});
    DishEventNameDescriptor name(two.data(), int(two.size()));
    ASSERT_TRUE(name.HasName());
    EXPECT_EQ("  ", name.Name(1));

    for (uint32_t table : {1u, 2u})
    {
        DishEncoder enc(table);
        const QByteArray title = "Law & Order: Special Victims Unit";
        Bytes payload = {0x15};
        const Bytes text = enc.Encode(title);
        payload.insert(payload.end(), text.begin(), text.end());
        const Bytes d = DishDescriptor(0x91, payload, uint8_t(table));
        EXPECT_EQ(QString(title), DishEventNameDescriptor(d.data(), int(d.size())).Name(table));
    }

    // Too short for the byte before the name, or a foreign tag.
    const Bytes empty = {0x91, 0x00};
    EXPECT_FALSE(DishEventNameDescriptor(empty.data(), 2).IsValid());
    EXPECT_FALSE(DishEventNameDescriptor(two.data(), 2).IsValid());
    const Bytes other = {0x92, 0x01, 0x00};
    EXPECT_FALSE(DishEventNameDescriptor(other.data(), 3).IsValid());
}

TEST(DishEventDescription, MarkerByteIsSkipped)
{
    DishEncoder enc(2);
    const Bytes text = enc.Encode("A man returns home.");
    struct Case { uint8_t third; uint32_t offset; uint32_t length; };
    for (const Case &c : {Case{0x85, 4, uint32_t(text.size())},
                          Case{0x80, 4, uint32_t(text.size())},
                          Case{0x88, 3, uint32_t(text.size()) + 1}})
    {
        Bytes payload = {0x00, c.third};
        payload.insert(payload.end(), text.begin(), text.end());
        const Bytes d = DishDescriptor(0x92, payload, 2);
        DishEventDescriptionDescriptor desc(d.data(), int(d.size()));
        ASSERT_TRUE(desc.IsValid());
        EXPECT_EQ(d.data() + c.offset, desc.DescriptionRaw()) << int(c.third);
        EXPECT_EQ(c.length, desc.DescriptionRawLength());
        EXPECT_TRUE(desc.HasDescription());
        if (c.third != 0x88)
        {
            EXPECT_EQ("A man returns home.", desc.Description(2));
        }
    }

    for (const Bytes &payload : {Bytes{0x00}, Bytes{0x00, 0x85}})
    {
        const Bytes d = DishDescriptor(0x92, payload);
        DishEventDescriptionDescriptor desc(d.data(), int(d.size()));
        ASSERT_TRUE(desc.IsValid());
        EXPECT_EQ(nullptr, desc.DescriptionRaw());
        EXPECT_EQ(0u, desc.DescriptionRawLength());
        EXPECT_FALSE(desc.HasDescription());
        EXPECT_TRUE(desc.Description(1).isNull());
    }
}

TEST(DishEventProperties, FlagsComeFromTheDecodedText)
{
    struct Case { const char *text; uint32_t subtitle; uint32_t audio; };
    const Case cases[] =
    {
        { "1|HD 6|CC 7|Stereo 9|New", 1, 1 },
        { "6|cc 7|Stereo", 0, 1 },
        { "6|CC", 1, 0 },
        { "7|stereo", 0, 0 },
    };
    for (uint32_t table : {1u, 2u})
    {
        DishEncoder enc(table);
        for (const Case &c : cases)
        {
            Bytes payload = {0x00, 0x00};
            const Bytes text = enc.Encode(c.text);
            payload.insert(payload.end(), text.begin(), text.end());
            const Bytes d = DishDescriptor(0x94, payload, uint8_t(table));
            DishEventPropertiesDescriptor props(d.data(), int(d.size()));
            ASSERT_TRUE(props.HasProperties());
            EXPECT_EQ(c.subtitle, props.SubtitleProperties(table)) << c.text;
            EXPECT_EQ(c.audio, props.AudioProperties(table)) << c.text;
        }
    }
    const Bytes bare = DishDescriptor(0x94, {0x00, 0x00});
    DishEventPropertiesDescriptor none(bare.data(), int(bare.size()));
    ASSERT_TRUE(none.IsValid());
    EXPECT_EQ(0u, none.SubtitleProperties(1));
    const Bytes shortOne = {0x94, 0x01, 0x00};
    EXPECT_FALSE(DishEventPropertiesDescriptor(shortOne.data(), 3).IsValid());
}

TEST(DishRatings, MPAAAndVChip)
{
    struct MPAACase { uint8_t rating; uint8_t advisory; float stars; const char *text;
                      const char *adv; };
    const MPAACase mpaa[] =
    {
        { 0xec, 0x41, 1.0F, "PG-13", "S,N" },
        { 0x24, 0x7f, 0.25F, "G", "S,L,mQ,FV,V,mK,N" },
        { 0x5c, 0x80, 0.375F, "", "" },   // code 7 unnamed; bit 0x80 not read
        { 0x18, 0x00, 0.0F, "NR", "" },
    };
    for (const MPAACase &c : mpaa)
    {
        const Bytes d = DishDescriptor(0x89, {c.rating, c.advisory});
        DishEventMPAADescriptor m(d.data(), int(d.size()));
        ASSERT_TRUE(m.IsValid());
        EXPECT_FLOAT_EQ(c.stars, m.stars()) << int(c.rating);
        EXPECT_EQ(c.text, m.rating()) << int(c.rating);
        EXPECT_EQ(c.adv, m.advisory()) << int(c.advisory);
    }

    struct VChipCase { uint8_t rating; uint8_t advisory; const char *text; const char *adv; };
    const VChipCase vchip[] =
    {
        { 0, 0x1f, "", "FV,V,S,L,D" },
        { 6, 0x04, "TV-MA", "S" },
        { 1, 0xe0, "TV-Y", "" },
        { 7, 0x00, "", "" },
    };
    for (const VChipCase &c : vchip)
    {
        const Bytes d = DishDescriptor(0x95, {c.rating, c.advisory});
        DishEventVCHIPDescriptor v(d.data(), int(d.size()));
        ASSERT_TRUE(v.IsValid());
        EXPECT_EQ(c.text, v.rating()) << int(c.rating);
        EXPECT_EQ(c.adv, v.advisory()) << int(c.advisory);
    }

    const Bytes shortOne = {0x89, 0x01, 0xec};
    EXPECT_FALSE(DishEventMPAADescriptor(shortOne.data(), 3).IsValid());
    const Bytes shortV = {0x95, 0x01, 0x01};
    EXPECT_FALSE(DishEventVCHIPDescriptor(shortV.data(), 3).IsValid());
}

namespace {

// Type character, 26-bit series, 14-bit episode, MJD.
Bytes TagsPayload(uint8_t type, uint32_t series, uint32_t episode, uint16_t mjd)
{
    return { type, uint8_t(series >> 18), uint8_t(series >> 10), uint8_t(series >> 2),
             uint8_t(((series & 3) << 6) | ((episode >> 8) & 0x3f)),
             uint8_t(episode), uint8_t(mjd >> 8), uint8_t(mjd) };
}

} // namespace

TEST(DishEventTags, SeriesProgrammeAndAirDate)
{
    struct Case
    {
        uint8_t type; uint32_t series; uint32_t episode;
        const char *seriesid; const char *programid;
    };
    const Case cases[] =
    {
        { 0x7e, 7, 0, "EP       7", "SH       7   0" },
        { 0x7e, 7, 5, "EP       7", "EP       7   5" },
        { 0x7c, 1234567, 0, "MV 1234567", "MV 1234567   0" },
        { 0x7d, 0x3ffffff, 16383, "SP67108863", "SP6710886316383" },
        { 0x41, 7, 5, "", "" },
    };
    // 2010-01-01 is MJD 55197.
    for (const Case &c : cases)
    {
        const Bytes d = DishDescriptor(0x96, TagsPayload(c.type, c.series, c.episode, 55197));
        DishEventTagsDescriptor tags(d.data(), int(d.size()));
        ASSERT_TRUE(tags.IsValid());
        EXPECT_EQ(c.seriesid, tags.seriesid()) << c.seriesid;
        EXPECT_FALSE(tags.seriesid().isNull());
        EXPECT_EQ(c.programid, tags.programid()) << c.programid;
        EXPECT_EQ(QDate(2010, 1, 1), tags.originalairdate());
    }

    // 1939-12-31 is MJD 29628; 1940-01-01 is the first date kept.
    {
        const Bytes d = DishDescriptor(0x96, TagsPayload(0x7e, 1, 1, 29628));
        EXPECT_TRUE(DishEventTagsDescriptor(d.data(), int(d.size())).originalairdate().isNull());
        const Bytes e = DishDescriptor(0x96, TagsPayload(0x7e, 1, 1, 29629));
        EXPECT_EQ(QDate(1940, 1, 1),
                  DishEventTagsDescriptor(e.data(), int(e.size())).originalairdate());
    }

    // Seven bytes: nothing is read.
    Bytes seven = TagsPayload(0x7e, 7, 5, 55197);
    seven.pop_back();
    const Bytes d = DishDescriptor(0x96, seven);
    DishEventTagsDescriptor tags(d.data(), int(d.size()));
    ASSERT_TRUE(tags.IsValid());
    EXPECT_TRUE(tags.seriesid().isNull());
    EXPECT_TRUE(tags.programid().isNull());
    EXPECT_TRUE(tags.originalairdate().isNull());
    EXPECT_TRUE(tags.IsValid());
}

TEST(DishContent, ThemesAndCategories)
{
    struct Case { uint8_t nibbles; uint8_t user; uint32_t theme; const char *category; };
    const Case cases[] =
    {
        { 0x01, 0x06, 9, "Off-Air" },       // level 1 = 0, user byte unmapped
        { 0x02, 0xff, 9, "Dish Network" },
        { 0x12, 0xff, 2, "Dish Network" },
        { 0x13, 0x20, 3, "Comedy" },
        { 0x18, 0x06, 8, "Religious" },     // unmapped byte: the theme's name
        { 0x10, 0x06, 0, "" },              // no theme 0, nothing to fall back to
        { 0x1f, 0xe0, 0, "Tennis" },
    };
    for (const Case &c : cases)
    {
        const Bytes d = DishDescriptor(0x54, {c.nibbles, c.user});
        DishContentDescriptor content(d.data(), int(d.size()));
        ASSERT_TRUE(content.IsValid());
        EXPECT_EQ(c.theme, content.GetTheme()) << int(c.nibbles);
        EXPECT_EQ(c.category, content.GetCategory()) << int(c.user);
        EXPECT_EQ(QString("%1 : %2").arg(c.theme).arg(c.category), content.toString());
    }
    const Bytes empty = {0x54, 0x00};
    EXPECT_FALSE(DishContentDescriptor(empty.data(), 2).IsValid());
}

namespace {

// Counts how often each category text is translated; the texts pass
// through unchanged.
class CountingTranslator : public QTranslator
{
  public:
    QString translate(const char *context, const char *source,
                      const char * /*disambiguation*/ = nullptr,
                      int /*n*/ = -1) const override
    {
        if (context && QByteArray(context) == "(Categories)" && source)
        {
            QMutexLocker locker(&m_lock);
            ++m_counts[QByteArray(source)];
        }
        return QString();
    }
    bool isEmpty(void) const override { return false; }

    int Count(const char *source) const
    {
        QMutexLocker locker(&m_lock);
        auto it = m_counts.find(QByteArray(source));
        return it == m_counts.end() ? 0 : it->second;
    }

  private:
    mutable QMutex                     m_lock;
    mutable std::map<QByteArray, int>  m_counts;
};

// Runs in a fresh process, where neither table is filled yet: one thread
// asks for a genre while the other asks for a Dish category. Exits 0 when
// both finish in time with the right texts and each table was filled once.
void FillBothTablesFromTwoThreads(void)
{
    CountingTranslator translator;
    QCoreApplication::installTranslator(&translator);

    const Bytes genre = Descriptor(0x54, {0x11, 0x00});
    const Bytes dish = Descriptor(0x54, {0x12, 0xff});
    std::atomic<int> ready {0};
    std::atomic<int> done {0};
    QString genreText[2];
    QString dishText[2];
    auto run = [&](int who)
    {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int k = 0; k < 2; ++k)
        {
            if ((who + k) % 2 == 0)
                genreText[who] = ContentDescriptor(genre.data()).GetDescription(0);
            else
                dishText[who] = DishContentDescriptor(dish.data()).GetCategory();
        }
        ++done;
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    for (int wait = 0; wait < 1000 && done.load() < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done.load() < 2)
    {
        fprintf(stderr, "deadlock\n");
        _exit(3); // the threads are stuck; do not join them
    }
    a.join();
    b.join();
    QCoreApplication::removeTranslator(&translator);

    const QString movie = "Movie - Detective/Thriller";
    bool ok = genreText[0] == movie && genreText[1] == movie &&
              dishText[0] == "Dish Network" && dishText[1] == "Dish Network";
    // Texts that only one table holds, each translated when it was filled.
    ok = ok && translator.Count("Detective/Thriller") == 1 &&
         translator.Count("Martial Sports") == 1 &&
         translator.Count("Dish Network") == 1 &&
         translator.Count("Yoga") == 1 &&
         translator.Count("News/Business") == 1;
    if (!ok)
    {
        fprintf(stderr, "texts %s / %s, counts %d %d %d %d %d\n",
                qPrintable(genreText[0]), qPrintable(dishText[1]),
                translator.Count("Detective/Thriller"),
                translator.Count("Martial Sports"), translator.Count("Dish Network"),
                translator.Count("Yoga"), translator.Count("News/Business"));
    }
    _exit(ok ? 0 : 1);
}

} // namespace

TEST(DishContentThreads, GenreAndDishTablesFillOnceWithoutDeadlock)
{
    // A re-executed child starts with both tables empty, whatever the tests
    // before this one filled.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(FillBothTablesFromTwoThreads(), ::testing::ExitedWithCode(0), "");
}
