#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>

#include "locale/iso639.h"
#include "localetestenv.h"

namespace
{

// The keys of the English-name table, and the rows whose wording matters
// to the rest of the system, as the standard's edition gives them.
static const char kEnglishKeys[] =
    "aar abk ace ach ada ady afa afh afr aka akk alb ale alg amh ang apa "
    "ara arc arg arm arn arp art arw asm ast ath aus ava ave awa aym aze "
    "bad bai bak bal bam ban baq bas bat bej bel bem ben ber bho bih bik "
    "bin bis bla bnt bos bra bre btk bua bug bul bur byn cad cai car cat "
    "cau ceb cel cha chb che chg chi chk chm chn cho chp chr chu chv chy "
    "cmc cop cor cos cpe cpf cpp cre crh crp csb cus cze dak dan dar day "
    "del den dgr din div doi dra dsb dua dum dut dyu dzo efi egy eka elx "
    "eng enm epo est ewe ewo fan fao fat fij fin fiu fon fre frm fro fry "
    "ful fur gaa gay gba gem geo ger gez gil gla gle glg glv gmh goh gon "
    "gor got grb grc gre grn guj gwi hai hat hau haw heb her hil him hin "
    "hit hmn hmo hsb hun hup iba ibo ice ido iii ijo iku ile ilo ina inc "
    "ind ine inh ipk ira iro ita jav jbo jpn jpr jrb kaa kab kac kal kam "
    "kan kar kas kau kaw kaz kbd kha khi khm kho kik kin kir kmb kok kom "
    "kon kor kos kpe krc kro kru kua kum kur kut lad lah lam lao lat lav "
    "lez lim lin lit lol loz ltz lua lub lug lui lun luo lus mac mad mag "
    "mah mai mak mal man mao map mar mas may mdf mdr men mga mic min mis "
    "mkh mlg mlt mnc mni mno moh mol mon mos mul mun mus mwr myn myv nah "
    "nai nap nar nau nav nbl nde ndo nds nep new nia nic niu nno nob nog "
    "non nor nso nub nwc nya nym nyn nyo nzi oci oji ori orm osa oss ota "
    "oto paa pag pal pam pan pap pau peo per phi phn pli pol pon por pra "
    "pro pus qaa qtz que raj rap rar roa roh rom rum run rus sad sag sah "
    "sai sal sam san sas sat scc sco scr sel sem sga sgn shn sid sin sio "
    "sit sla slo slv sma sme smi smj smn smo sms sna snd snk sog som son "
    "sot spa srd srr ssa ssw suk sun sus sux swa swe syr tah tai tam tat "
    "tel tem ter tet tgk tgl tha tib tig tir tiv tkl tlh tli tmh tog ton "
    "tpi tsi tsn tso tuk tum tup tur tut tvl twi tyv udm uga uig ukr umb "
    "und urd uzb vai ven vie vol vot wak wal war was wel wen wln wol xal "
    "xho yao yap yid yor ypk zap zen zha znd zul zun";

static const struct { const char *code; const char *name; } kQuotedNames[] =
{
    { "nar", "Narrative" },
    { "qaa", "Original language" },
    { "qtz", "Reserved for local use" },
    { "und", "Undetermined" },
    { "mul", "Multiple languages" },
    { "mis", "Miscellaneous languages" },
    { "sgn", "Sign Languages" },
    { "mol", "Moldavian" },
    { "scc", "Serbian" },
    { "scr", "Croatian" },
    { "ang", "Old English (ca.450-1100)" },
    { "dum", "Middle Dutch (ca.1050-1350)" },
    { "enm", "Middle English (1100-1500)" },
    { "frm", "Middle French (ca.1400-1800)" },
    { "fro", "Old French (842-ca.1400)" },
    { "gmh", "Middle High German (ca.1050-1500)" },
    { "goh", "Old High German (ca.750-1050)" },
    { "mga", "Middle Irish (900-1200)" },
    { "non", "Old Norse" },
    { "ota", "Ottoman Turkish (1500-1928)" },
    { "peo", "Old Persian (ca.600-400 B.C.)" },
    { "pro", "Old Provençal (to 1500)" },
    { "sga", "Old Irish (to 900)" },
    { "nwc", "Classical Newari; Old Newari" },
    { "grc", "Greek, Ancient (to 1453)" },
    { "gre", "Greek, Modern (1453-)" },
    { "egy", "Egyptian (Ancient)" },
    { "glg", "Gallegan" },
    { "fry", "Frisian" },
    { "sin", "Sinhalese" },
    { "arn", "Araucanian" },
    { "wal", "Walamo" },
    { "div", "Divehi" },
    { "nai", "North American Indian" },
    { "nso", "Northern Sotho" },
    { "roh", "Raeto-Romance" },
    { "pus", "Pushto" },
    { "xal", "Kalmyk" },
    { "uig", "Uighur" },
    { "kir", "Kirghiz" },
    { "sot", "Sotho, Southern" },
    { "day", "Dayak" },
    { "btk", "Batak (Indonesia)" },
    { "bih", "Bihari" },
    { "him", "Himachali" },
    { "kar", "Karen" },
    { "ina", "Interlingua" },
    { "nds", "Low German; Low Saxon" },
    { "nno", "Norwegian Nynorsk" },
    { "nob", "Norwegian Bokmål" },
};

QString NameOf(const char *code)
{
    return iso639_str_toName(reinterpret_cast<const unsigned char *>(code));
}

} // namespace

TEST(Iso639Key, PacksThreeLettersFoldingOnlyTheByteForm)
{
    EXPECT_EQ(0x656E67, iso639_str3_to_key("eng"));
    EXPECT_EQ(0x656E67, iso639_str3_to_key("ENG"));
    EXPECT_EQ(0x656E67, iso639_str3_to_key(
                  reinterpret_cast<const unsigned char *>("EnG")));
    EXPECT_EQ(QString("eng"), iso639_key_to_str3(0x656E67));
    EXPECT_EQ(QString("und"), iso639_key_to_str3(0x756E64));

    EXPECT_EQ(0x656E67, iso639_str3_to_key(QString("eng")));
    EXPECT_EQ(0x656E67, iso639_str3_to_key(QString("english")));
    // The text form does not fold.
    EXPECT_EQ(0x454E47, iso639_str3_to_key(QString("ENG")));
    // Too short to be a code: undetermined.
    for (const char *s : { "", "e", "en" })
        EXPECT_EQ(0x756E64, iso639_str3_to_key(QString(s))) << s;
    // A character outside Latin-1 packs as zero.
    EXPECT_EQ(0x650067, iso639_str3_to_key(QString::fromUtf8("e\xe4\xb8\xadg")));
}

TEST(Iso639Tables, EnglishNameTableHoldsExactlyTheStandardKeys)
{
    const QStringList expected =
        QString(kEnglishKeys).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(471, expected.size());

    QStringList actual;
    for (auto it = _iso639_key_to_english_name.cbegin();
         it != _iso639_key_to_english_name.cend(); ++it)
    {
        actual << iso639_key_to_str3(it.key());
        EXPECT_FALSE(it.value().isEmpty()) << iso639_key_to_str3(it.key()).toStdString();
    }
    EXPECT_EQ(expected, actual);
}

TEST(Iso639Tables, QuotedRowsReadAsQuoted)
{
    for (const auto &row : kQuotedNames)
    {
        EXPECT_EQ(QString::fromUtf8(row.name),
                  iso639_key_toName(iso639_str3_to_key(row.code)))
            << row.code;
    }
    const struct { const char *code; const char *name; } kExamples[] =
    {
        { "cat", "Catalan; Valencian" },
        { "spa", "Spanish; Castilian" },
        { "dut", "Dutch; Flemish" },
        { "afa", "Afro-Asiatic (Other)" },
        { "tut", "Altaic (Other)" },
        { "cpe", "Creoles and pidgins, English based (Other)" },
        { "cpf", "Creoles and pidgins, French-based (Other)" },
        { "smi", "Sami languages (Other)" },
        { "eng", "English" },
        { "ger", "German" },
        { "fre", "French" },
    };
    for (const auto &row : kExamples)
    {
        EXPECT_EQ(QString::fromUtf8(row.name),
                  iso639_key_toName(iso639_str3_to_key(row.code)))
            << row.code;
    }
    // Only the two ends of the reserved range have rows.
    EXPECT_EQ(QString("Unknown"), NameOf("qab"));
}

TEST(Iso639Tables, TwoLetterAndCanonicalTablesHaveTheirSizes)
{
    int twoLetter = 0;
    for (char a = 'a'; a <= 'z'; ++a)
    {
        for (char b = 'a'; b <= 'z'; ++b)
        {
            const char code[3] = { a, b, 0 };
            QString str3 = iso639_str2_to_str3(code);
            if (str3 == "und")
                continue;
            ++twoLetter;
            // Every two-letter row leads to a named language.
            EXPECT_TRUE(_iso639_key_to_english_name.contains(
                            iso639_str3_to_key(str3))) << code;
        }
    }
    EXPECT_EQ(185, twoLetter);

    int canonical = 0;
    int native = 0;
    for (int a = 'a'; a <= 'z'; ++a)
    {
        for (int b = 'a'; b <= 'z'; ++b)
        {
            for (int c = 'a'; c <= 'z'; ++c)
            {
                int key = (a << 16) | (b << 8) | c;
                int canon = iso639_key_to_canonical_key(key);
                if (canon != key)
                {
                    ++canonical;
                    EXPECT_TRUE(_iso639_key_to_english_name.contains(canon));
                    EXPECT_FALSE(_iso639_key_to_english_name.contains(key));
                }
            }
            const QChar code[2] = { QChar(a), QChar(b) };
            if (!GetISO639LanguageName(QString(code, 2)).isEmpty())
                ++native;
        }
    }
    EXPECT_EQ(22, canonical);
    EXPECT_EQ(74, native);
}

TEST(Iso639Tables, CanonicalKeys)
{
    const struct { const char *from; const char *to; } kCases[] =
    {
        { "deu", "ger" }, { "fra", "fre" }, { "zho", "chi" },
        { "srp", "scc" }, { "hrv", "scr" }, { "cym", "wel" },
        { "ger", "ger" }, { "eng", "eng" },
    };
    for (const auto &c : kCases)
    {
        EXPECT_EQ(iso639_str3_to_key(c.to),
                  iso639_key_to_canonical_key(iso639_str3_to_key(c.from)))
            << c.from;
    }
    EXPECT_EQ(0, iso639_key_to_canonical_key(0));
}

TEST(Iso639Names, KeyAndCodeLookups)
{
    EXPECT_EQ(QString("Unknown"), iso639_key_toName(iso639_str3_to_key("fra")));
    EXPECT_EQ(QString("French"), iso639_key_toName(iso639_str3_to_key("fre")));
    EXPECT_EQ(QString("Unknown"), iso639_key_toName(0));

    const struct { const char *code; const char *name; } kCases[] =
    {
        { "fra", "French" }, { "FRA", "French" }, { "fre", "French" },
        { "deu", "German" }, { "en", "English" }, { "de", "German" },
        { "sr", "Serbian" }, { "EN", "Unknown" }, { "e", "Unknown" },
        { "engl", "Unknown" }, { "", "Unknown" }, { "xx", "Unknown" },
        { "xyz", "Unknown" },
    };
    for (const auto &c : kCases)
        EXPECT_EQ(QString(c.name), NameOf(c.code)) << c.code;
    EXPECT_EQ(QString("Unknown"), iso639_str_toName(nullptr));
}

TEST(Iso639Names, TwoLetterToThreeLetter)
{
    const struct { const char *in; const char *out; } kCases[] =
    {
        { "de", "ger" }, { "zh", "chi" }, { "sr", "scc" }, { "hr", "scr" },
        { "mo", "mol" }, { "sq", "alb" }, { "fr", "fre" }, { "no", "nor" },
        { "nb", "nob" }, { "nn", "nno" }, { "bh", "bih" }, { "en_us", "eng" },
        { "DE", "und" }, { "xx", "und" }, { "e", "und" }, { "", "und" },
    };
    for (const auto &c : kCases)
        EXPECT_EQ(QString(c.out), iso639_str2_to_str3(c.in)) << c.in;
}

TEST(Iso639Names, EnglishAndNativeNamesOfTwoLetterCodes)
{
    EXPECT_EQ(QString("German"), GetISO639EnglishLanguageName("de"));
    EXPECT_EQ(QString("Undetermined"), GetISO639EnglishLanguageName("xx"));
    EXPECT_EQ(QString("Undetermined"), GetISO639EnglishLanguageName("DE"));

    const struct { const char *code; const char *name; } kCases[] =
    {
        { "de", "Deutsch" },
        { "bs", "Bosanski" },
        { "nb", "Norsk, bokmål" },
        { "ja", "日本語" },
        { "ru", "русский" },
        { "ar", "العربية" },
        { "hi", "हिंदी" },
        { "zh", "漢語" },
        { "zu", "Isi-Zulu" },
        { "DE", "" },
        { "xx", "" },
        { "deu", "" },
    };
    for (const auto &c : kCases)
        EXPECT_EQ(QString::fromUtf8(c.name), GetISO639LanguageName(c.code)) << c.code;
}

namespace
{

class Iso639Preferences : public LocaleTestEnv
{
  protected:
    void SetUp() override
    {
        LocaleTestEnv::SetUp();
        iso639_clear_language_list();
        gCoreContext->ResetLanguage();
    }

    void TearDown() override
    {
        LocaleTestEnv::TearDown();
        iso639_clear_language_list();
        gCoreContext->ResetLanguage();
    }

    QStringList SettingKeys(void) const override
    {
        return { "Language", "ISO639Language0", "ISO639Language1",
                 "ISO639Language2", "ISO639Language3" };
    }

    static std::vector<int> Keys(std::initializer_list<const char *> codes)
    {
        std::vector<int> keys;
        for (const char *code : codes)
            keys.push_back(iso639_str3_to_key(code));
        return keys;
    }
};

} // namespace

TEST_F(Iso639Preferences, StopAtTheFirstEmptyIndex)
{
    SetGlobal("ISO639Language0", "GER");
    SetGlobal("ISO639Language2", "fre");
    EXPECT_EQ(QStringList({ "ger" }), iso639_get_language_list());
    EXPECT_EQ(Keys({ "ger" }), iso639_get_language_key_list());

    iso639_clear_language_list();
    SetGlobal("ISO639Language1", "dut");
    EXPECT_EQ(QStringList({ "ger", "dut", "fre" }), iso639_get_language_list());
    EXPECT_EQ(Keys({ "ger", "dut", "fre" }), iso639_get_language_key_list());
}

TEST_F(Iso639Preferences, ShortValuesGiveTheUndeterminedKey)
{
    SetGlobal("ISO639Language0", "en");
    EXPECT_EQ(QStringList({ "en" }), iso639_get_language_list());
    EXPECT_EQ(Keys({ "und" }), iso639_get_language_key_list());
}

TEST_F(Iso639Preferences, FallBackToTheLanguageSetting)
{
    const struct { const char *language; const char *code; } kCases[] =
    {
        { "de_DE", "ger" }, { "xx_YY", "und" }, { "FR", "fre" }, { "", "eng" },
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.language);
        ClearSettings();
        if (*c.language)
            SetGlobal("Language", c.language);
        gCoreContext->ResetLanguage();
        iso639_clear_language_list();
        EXPECT_EQ(QStringList({ c.code }), iso639_get_language_list());
        EXPECT_EQ(Keys({ c.code }), iso639_get_language_key_list());
    }
}

TEST_F(Iso639Preferences, CachedUntilCleared)
{
    SetGlobal("ISO639Language0", "ger");
    EXPECT_EQ(Keys({ "ger" }), iso639_get_language_key_list());

    SetGlobal("ISO639Language0", "fre");
    EXPECT_EQ(QStringList({ "ger" }), iso639_get_language_list());
    EXPECT_EQ(Keys({ "ger" }), iso639_get_language_key_list());

    iso639_clear_language_list();
    EXPECT_EQ(Keys({ "fre" }), iso639_get_language_key_list());
    EXPECT_EQ(QStringList({ "fre" }), iso639_get_language_list());
}

TEST_F(Iso639Preferences, ConcurrentFirstCallsFillOnce)
{
    SetGlobal("ISO639Language0", "ger");
    SetGlobal("ISO639Language1", "fre");
    const std::vector<int> expected = Keys({ "ger", "fre" });

    for (int round = 0; round < 20; ++round)
    {
        iso639_clear_language_list();
        std::atomic<bool> go {false};
        std::atomic<int> wrong {0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
        {
            threads.emplace_back([&, i]()
            {
                while (!go.load())
                    std::this_thread::yield();
                if (i % 2)
                {
                    if (iso639_get_language_list() != QStringList({ "ger", "fre" }))
                        ++wrong;
                }
                else if (iso639_get_language_key_list() != expected)
                {
                    ++wrong;
                }
            });
        }
        go = true;
        for (auto &t : threads)
            t.join();
        ASSERT_EQ(0, wrong.load()) << "round " << round;
        EXPECT_EQ(expected, iso639_get_language_key_list());
    }
}
