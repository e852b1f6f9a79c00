#include <gtest/gtest.h>

#include <QLocale>

#include "localetestenv.h"
#include "locale/zorvlocale.h"

namespace
{

class LocaleTest : public LocaleTestEnv
{
  protected:
    QStringList SettingKeys(void) const override
    {
        return { "Language", "Country", "LocaleTestGlobal", "LocaleTestHost",
                 "LocaleTestBoth", "LocaleTestKept", "LocaleTestTraversal" };
    }
};

const char kDefaults[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<defaults>\n"
    "  <setting name=\"LocaleTestGlobal\" global=\"true\">g-value</setting>\n"
    "  <setting name=\"LocaleTestHost\">h-value</setting>\n"
    "  <setting name=\"LocaleTestCaps\" global=\"TRUE\">caps</setting>\n"
    "  <setting name=\"LocaleTestBoth\" global=\"true\">both-global</setting>\n"
    "  <setting name=\"LocaleTestBoth\">both-host</setting>\n"
    "  <setting name=\"LocaleTestKept\">kept-default</setting>\n"
    "  <setting name=\"LocaleTestEmpty\"></setting>\n"
    "  <setting name=\"LocaleTestComment\"><!-- why -->text</setting>\n"
    "  <setting global=\"true\">nameless</setting>\n"
    "  <other name=\"LocaleTestOther\">other</other>\n"
    "  <group><setting name=\"LocaleTestNested\">nested</setting></group>\n"
    "  <setting name=\"LocaleTestHost\">h-value-2</setting>\n"
    "</defaults>\n";

} // namespace

TEST_F(LocaleTest, CodeFromNameOrSettings)
{
    const struct
    {
        const char *language;
        const char *country;
        const char *name;
        const char *code;  // null: the system's code
        const char *languageCode;
        const char *countryCode;
    } kCases[] =
    {
        { "de", "at", "", "de_AT", "de", "AT" },
        { "en", "gb", "", "en_GB", "en", "GB" },
        { "pt_BR", "br", "", "pt_BR", "pt", "BR" },
        { "de", "de", "fr", "fr", "fr", "" },
        { "", "", "fr", "fr", "fr", "" },
        { "", "", "sr_RS_latin", "sr_RS_latin", "sr", "RS" },
        { "de", "", "", nullptr, nullptr, nullptr },
        { "", "at", "", nullptr, nullptr, nullptr },
        // Codes that would reach outside the locales directory.
        { "../x", "at", "", nullptr, nullptr, nullptr },
        { "de", "a/t", "", nullptr, nullptr, nullptr },
        { "de 1", "at", "", nullptr, nullptr, nullptr },
    };

    for (const auto &c : kCases)
    {
        SCOPED_TRACE(QString("%1/%2/%3").arg(c.language, c.country, c.name).toStdString());
        ClearSettings();
        if (*c.language)
            SetGlobal("Language", c.language);
        if (*c.country)
            SetGlobal("Country", c.country);

        ZorvLocale locale(c.name);
        QString expected = c.code ? QString(c.code) : SystemCode();
        EXPECT_EQ(expected, locale.GetLocaleCode());
        if (c.code)
        {
            EXPECT_EQ(QString(c.languageCode), locale.GetLanguageCode());
            EXPECT_EQ(QString(c.countryCode), locale.GetCountryCode());
        }
        EXPECT_EQ(QLocale(expected), locale.ToQLocale());
    }
}

TEST_F(LocaleTest, NamesOfLanguageAndCountry)
{
    SetGlobal("Language", "de");
    SetGlobal("Country", "at");
    ZorvLocale locale;
    EXPECT_EQ(QString("German"), locale.GetLanguage());
    EXPECT_EQ(QString("Deutsch"), locale.GetNativeLanguage());
    EXPECT_EQ(QString("Austria"), locale.GetCountry());
    EXPECT_EQ(QString::fromUtf8("Österreich"), locale.GetNativeCountry());
    EXPECT_EQ(QLocale::German, locale.ToQLocale().language());
    EXPECT_EQ(QLocale::Austria, locale.ToQLocale().country());

    ZorvLocale bare("fr");
    EXPECT_EQ(QString("French"), bare.GetLanguage());
    EXPECT_EQ(QString::fromUtf8("Français"), bare.GetNativeLanguage());
    EXPECT_TRUE(bare.GetCountry().isEmpty());
    EXPECT_TRUE(bare.GetNativeCountry().isEmpty());
}

TEST_F(LocaleTest, ReInitTakesTheSettingsAgain)
{
    ZorvLocale locale("fr");
    SetGlobal("Language", "de");
    SetGlobal("Country", "ch");
    locale.ReInit();
    EXPECT_EQ(QString("de_CH"), locale.GetLocaleCode());
    EXPECT_EQ(QLocale::Switzerland, locale.ToQLocale().country());
}

TEST_F(LocaleTest, SystemLocaleCGivesEnUS)
{
    if (!IsChild("SystemLocaleCGivesEnUS"))
    {
        RunInChild("LocaleTest", "SystemLocaleCGivesEnUS",
                   { "LC_ALL=C", "LANG=C", "LANGUAGE=" });
        return;
    }
    ASSERT_EQ(QString("C"), QLocale::system().name());
    ZorvLocale locale;
    EXPECT_EQ(QString("en_US"), locale.GetLocaleCode());
    EXPECT_EQ(QLocale::English, locale.ToQLocale().language());
    EXPECT_EQ(QLocale::UnitedStates, locale.ToQLocale().country());
}

TEST_F(LocaleTest, DefaultsFileIsReadFromShareDirFirst)
{
    ShareFile("locales/en_us.xml",
              "<d><setting name=\"LocaleTestGlobal\">share</setting></d>");
    ConfFile("locales/en_us.xml",
             "<d><setting name=\"LocaleTestGlobal\">conf</setting></d>");
    ZorvLocale locale("en_US");
    EXPECT_EQ(QString("share"), locale.GetLocaleSetting("LocaleTestGlobal"));

    ConfFile("locales/fr_ca.xml",
             "<d><setting name=\"LocaleTestGlobal\">conf</setting></d>");
    ZorvLocale conf("fr_CA");
    EXPECT_EQ(QString("conf"), conf.GetLocaleSetting("LocaleTestGlobal"));
}

TEST_F(LocaleTest, DefaultsFileFormat)
{
    ShareFile("locales/de_at.xml", kDefaults);
    SetGlobal("Language", "de");
    SetGlobal("Country", "AT");
    ZorvLocale locale;
    ASSERT_TRUE(locale.LoadDefaultsFromXML());

    const struct { const char *key; const char *value; } kCases[] =
    {
        { "LocaleTestGlobal", "g-value" },
        { "LocaleTestHost", "h-value-2" },   // a later row replaces
        { "LocaleTestCaps", "caps" },
        { "LocaleTestBoth", "both-host" },   // the host value wins
        { "LocaleTestEmpty", "" },
        { "LocaleTestComment", "" },
        { "LocaleTestOther", "" },
        { "LocaleTestNested", "" },
        { "localetestglobal", "" },          // keys match exactly
    };
    for (const auto &c : kCases)
        EXPECT_EQ(QString(c.value), locale.GetLocaleSetting(c.key)) << c.key;
}

TEST_F(LocaleTest, BadDefaultsFilesLeaveNoDefaults)
{
    StartConsoleLogging();
    const struct { const char *code; const char *data; const char *message; } kCases[] =
    {
        { "xx_AA", nullptr, "No locale defaults file for xx_AA, skipping" },
        { "xx_BB", "<d><setting name=\"A\"></setting><x name=\"B\">b</x></d>",
          "No locale defaults specified in " },
        { "xx_CC", "<d><setting name=\"A\">a</d>", "Unable to parse " },
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.code);
        if (c.data)
            ShareFile(QString("locales/%1.xml").arg(QString(c.code).toLower()), c.data);
        OutputCapture capture(1);
        ZorvLocale locale(c.code);
        EXPECT_FALSE(locale.LoadDefaultsFromXML());
        EXPECT_TRUE(capture.WaitFor(c.message)) << capture.Peek().constData();
        capture.Stop();
        EXPECT_TRUE(locale.GetLocaleSetting("A").isEmpty());
    }
}

TEST_F(LocaleTest, FailedReadIsNotRetried)
{
    ZorvLocale locale("xx_DD");
    EXPECT_TRUE(locale.GetLocaleSetting("LocaleTestGlobal").isEmpty());
    ShareFile("locales/xx_dd.xml",
              "<d><setting name=\"LocaleTestGlobal\">late</setting></d>");
    EXPECT_TRUE(locale.GetLocaleSetting("LocaleTestGlobal").isEmpty());
    locale.SaveLocaleDefaults(true);
    EXPECT_TRUE(GetZorvDB()->GetSetting("LocaleTestGlobal").isEmpty());
}

TEST_F(LocaleTest, SaveKeepsSetValuesAndResetOverwrites)
{
    ShareFile("locales/de_at.xml", kDefaults);
    ZorvDB *db = GetZorvDB();
    const QString host = gCoreContext->GetHostName();
    db->SaveSettingOnHost("LocaleTestKept", "mine", host);
    db->SaveSettingOnHost("LocaleTestHost", "", host);

    ZorvLocale locale("de_AT");
    locale.SaveLocaleDefaults(false);

    // Global defaults go to the row without a host.
    EXPECT_EQ(QString("g-value"), db->GetSetting("LocaleTestGlobal"));
    EXPECT_TRUE(db->GetSettingOnHost("LocaleTestGlobal", host).isEmpty());
    // Host defaults go to this host's row; an empty value counts as unset.
    EXPECT_EQ(QString("h-value-2"), db->GetSettingOnHost("LocaleTestHost", host));
    EXPECT_EQ(QString("mine"), db->GetSetting("LocaleTestKept"));
    // The global default written just before already gives it a value.
    EXPECT_TRUE(db->GetSettingOnHost("LocaleTestBoth", host).isEmpty());

    locale.ResetToStandardDefaults();
    EXPECT_EQ(QString("mine"), db->GetSetting("LocaleTestKept"));

    locale.ResetToLocaleDefaults();
    EXPECT_EQ(QString("kept-default"), db->GetSetting("LocaleTestKept"));
    EXPECT_EQ(QString("both-host"), db->GetSettingOnHost("LocaleTestBoth", host));
}

TEST_F(LocaleTest, ReInitKeepsTheDefaultsAlreadyRead)
{
    ShareFile("locales/de_at.xml", kDefaults);
    ShareFile("locales/fr_fr.xml",
              "<d><setting name=\"LocaleTestGlobal\">fr</setting></d>");
    ZorvLocale locale("de_AT");
    EXPECT_EQ(QString("g-value"), locale.GetLocaleSetting("LocaleTestGlobal"));
    SetGlobal("Language", "fr");
    SetGlobal("Country", "fr");
    locale.ReInit();
    EXPECT_EQ(QString("fr_FR"), locale.GetLocaleCode());
    EXPECT_EQ(QString("g-value"), locale.GetLocaleSetting("LocaleTestGlobal"));
}

TEST_F(LocaleTest, CodeFromSettingsOpensNoFileOutsideLocales)
{
    // "../x" with "at" would name <share>/x_at.xml.
    ShareFile("x_at.xml",
              "<d><setting name=\"LocaleTestTraversal\">outside</setting></d>");
    SetGlobal("Language", "../x");
    SetGlobal("Country", "at");
    ZorvLocale locale;
    EXPECT_EQ(SystemCode(), locale.GetLocaleCode());
    EXPECT_TRUE(locale.GetLocaleSetting("LocaleTestTraversal").isEmpty());
}

TEST_F(LocaleTest, CoreContextGivesTheQtLocaleOfTheSettings)
{
    // The core context makes its locale on first use, once per process.
    if (!IsChild("CoreContextGivesTheQtLocaleOfTheSettings"))
    {
        RunInChild("LocaleTest", "CoreContextGivesTheQtLocaleOfTheSettings");
        return;
    }
    SetGlobal("Language", "de");
    SetGlobal("Country", "DE");
    QLocale locale = gCoreContext->GetQLocale();
    EXPECT_EQ(QLocale::German, locale.language());
    EXPECT_EQ(QLocale::Germany, locale.country());
}
