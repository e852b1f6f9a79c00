#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>

#include "locale/iso3166.h"

namespace
{

// The codes of the English table and the rows whose wording matters, as
// the standard's edition gives them.
static const char kEnglishCodes[] =
    "AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF "
    "BG BH BI BJ BM BN BO BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK "
    "CL CM CN CO CR CU CV CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES "
    "ET FI FJ FK FM FO FR GA GB GD GE GF GH GI GL GM GN GP GQ GR GS GT "
    "GU GW GY HK HM HN HR HT HU ID IE IL IN IO IQ IR IS IT JM JO JP KE "
    "KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA "
    "MC MD MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC "
    "NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS "
    "PT PW PY QA RE RO RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO "
    "SR ST SV SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA "
    "UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW";

static const struct { const char *code; const char *name; } kQuotedCountries[] =
{
    { "AN", "Netherlands Antilles" },
    { "AX", "Aland Islands" },
    { "CI", "Cote D'Ivoire" },
    { "RE", "Reunion" },
    { "VN", "Vietnam" },
    { "TL", "Timor-Leste" },
    { "MO", "Macao" },
    { "LY", "Libyan Arab Jamahiriya" },
    { "VA", "Holy See (Vatican City State)" },
    { "FK", "Falkland Islands (Malvinas)" },
    { "CC", "Cocos (Keeling) Islands" },
    { "CD", "Congo, The Democratic Republic of the" },
    { "FM", "Micronesia, Federated States of" },
    { "IR", "Iran, Islamic Republic of" },
    { "KP", "Korea, Democratic People's Republic of" },
    { "KR", "Korea, Republic of" },
    { "LA", "Lao People's Democratic Republic" },
    { "MD", "Moldova, Republic of" },
    { "MK", "Macedonia, the Former Yugoslav Republic of" },
    { "PS", "Palestinian Territory, Occupied" },
    { "TW", "Taiwan, Province of China" },
    { "TZ", "Tanzania, United Republic of" },
    { "VG", "Virgin Islands, British" },
    { "VI", "Virgin Islands, U.S." },
    { "GB", "United Kingdom" },
    { "US", "United States" },
    { "BN", "Brunei Darussalam" },
    { "SY", "Syrian Arab Republic" },
    { "UM", "United States Minor Outlying Islands" },
};

} // namespace

TEST(Iso3166, FirstFillsFromSeveralThreadsGiveOneTable)
{
    // Runs first in this file so that the threads race for the fill.
    std::vector<std::thread> threads;
    std::atomic<int> wrong {0};
    for (int i = 0; i < 8; ++i)
    {
        threads.emplace_back([&wrong, i]()
        {
            if (i % 2)
            {
                if (GetISO3166CountryName("DE") != QString("Deutschland"))
                    ++wrong;
            }
            else if (GetISO3166EnglishCountryMap().size() != 239)
            {
                ++wrong;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(70, GetISO3166CountryMap().size());
}

TEST(Iso3166, EnglishTableHoldsExactlyTheStandardCodes)
{
    const QMap<QString, QString> map = GetISO3166EnglishCountryMap();
    const QStringList expected =
        QString(kEnglishCodes).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(239, expected.size());
    EXPECT_EQ(expected, map.keys());

    auto it = map.cbegin();
    EXPECT_EQ(QString("AD"), it.key());
    EXPECT_EQ(QString("Andorra"), it.value());
    ++it;
    EXPECT_EQ(QString("AE"), it.key());
    EXPECT_EQ(QString("United Arab Emirates"), it.value());

    for (auto i = map.cbegin(); i != map.cend(); ++i)
    {
        EXPECT_FALSE(i.value().isEmpty()) << i.key().toStdString();
        // Plain ASCII throughout.
        for (QChar c : i.value())
            EXPECT_LT(c.unicode(), 0x80) << i.key().toStdString();
    }

    for (const auto &row : kQuotedCountries)
        EXPECT_EQ(QString(row.name), GetISO3166EnglishCountryName(row.code)) << row.code;
    EXPECT_EQ(QString("Antigua and Barbuda"), GetISO3166EnglishCountryName("AG"));
    EXPECT_EQ(QString("Saint Vincent and the Grenadines"),
              GetISO3166EnglishCountryName("VC"));
    EXPECT_EQ(QString("Heard Island and McDonald Islands"),
              GetISO3166EnglishCountryName("HM"));
}

TEST(Iso3166, LookupsMatchTheUpperCaseCodeExactly)
{
    const struct { const char *code; const char *english; const char *native; } kCases[] =
    {
        { "DE", "Germany", "Deutschland" },
        { "EE", "Estonia", "Eesti" },
        { "AT", "Austria", "Österreich" },
        { "JP", "Japan", "日本" },
        { "GR", "Greece", "Ελλάδα" },
        { "HK", "Hong Kong", "Hong Kong, 香港" },
        { "AE", "United Arab Emirates", "الإمارات العربيّة المتحدّة" },
        { "VN", "Vietnam", "Việt Nam" },
        { "CH", "Switzerland", "" },
        { "ET", "Ethiopia", "" },
        { "AN", "Netherlands Antilles", "" },
        { "de", "", "" },
        { "CS", "", "" },
        { " DE", "", "" },
        { "", "", "" },
    };
    for (const auto &c : kCases)
    {
        EXPECT_EQ(QString::fromUtf8(c.english), GetISO3166EnglishCountryName(c.code)) << c.code;
        EXPECT_EQ(QString::fromUtf8(c.native), GetISO3166CountryName(c.code)) << c.code;
    }
}

TEST(Iso3166, NativeTableIsASubsetAndMapsAreCopies)
{
    QMap<QString, QString> native = GetISO3166CountryMap();
    ASSERT_EQ(70, native.size());
    const QMap<QString, QString> english = GetISO3166EnglishCountryMap();
    for (const auto &code : native.keys())
        EXPECT_TRUE(english.contains(code)) << code.toStdString();

    native.clear();
    native.insert("XX", "Nowhere");
    EXPECT_EQ(70, GetISO3166CountryMap().size());
    EXPECT_TRUE(GetISO3166CountryName("XX").isEmpty());
}
