#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "localetestenv.h"
#include "locale/zorvtranslation.h"

namespace
{

class TranslationTest : public LocaleTestEnv
{
  protected:
    void SetUp() override
    {
        LocaleTestEnv::SetUp();
        ZorvTranslation::unload("zorvfrontend");
        ZorvTranslation::unload("zorvtestplugin");
    }

    void TearDown() override
    {
        ZorvTranslation::unload("zorvfrontend");
        ZorvTranslation::unload("zorvtestplugin");
        LocaleTestEnv::TearDown();
    }

    // Puts the catalogues built with the tests into the translations
    // directory under the given names (all of them when none are given).
    void InstallCatalogues(const QStringList &names = QStringList())
    {
        QDir built(TEST_I18N_DIR);
        QStringList files = names;
        if (files.isEmpty())
            files = built.entryList({ "*.qm" }, QDir::Files);
        QDir().mkpath(GetTranslationsDir());
        for (const auto &name : files)
            CopyCatalogue(name, name);
    }

    static void CopyCatalogue(const QString &from, const QString &to)
    {
        QString dest = GetTranslationsDir() + to;
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile::remove(dest);
        ASSERT_TRUE(QFile::copy(QString(TEST_I18N_DIR "/") + from, dest)) << from.toStdString();
    }

    // Makes the class see the setting as it now stands.
    static void UseLanguage(const QString &language)
    {
        ClearAndSet(language);
        ZorvTranslation::LanguageChanged();
    }

    static void ClearAndSet(const QString &language)
    {
        GetZorvDB()->ClearSettingOnHost("Language", QString());
        if (!language.isEmpty())
            SetGlobal("Language", language);
    }

    static QString Hello(void)
    {
        return QCoreApplication::translate("ZorvTranslationTest", "Hello");
    }

    static QString PluginHello(void)
    {
        return QCoreApplication::translate("ZorvPluginTest", "Hello");
    }
};

} // namespace

TEST_F(TranslationTest, LoadsTheCatalogueOfTheLanguageSetting)
{
    StartConsoleLogging();
    InstallCatalogues();
    UseLanguage("de_DE");

    OutputCapture capture(1);
    ZorvTranslation::load("zorvfrontend");
    EXPECT_TRUE(capture.WaitFor("Loading de_de translation for module zorvfrontend"))
        << capture.Peek().constData();
    capture.Stop();
    EXPECT_EQ(QString("Hallo (DE)"), Hello());

    ZorvTranslation::unload("zorvfrontend");
    EXPECT_EQ(QString("Hello"), Hello());
}

TEST_F(TranslationTest, EmptySettingLoadsEnUs)
{
    StartConsoleLogging();
    InstallCatalogues({ "zorvfrontend_de_de.qm" });
    UseLanguage(QString());

    OutputCapture capture(1);
    ZorvTranslation::load("zorvfrontend");
    EXPECT_TRUE(capture.WaitFor("Error Loading en_us translation for module zorvfrontend"))
        << capture.Peek().constData();
    capture.Stop();
    EXPECT_EQ(QString("Hello"), Hello());

    InstallCatalogues({ "zorvfrontend_en_us.qm" });
    ZorvTranslation::load("zorvfrontend");
    EXPECT_EQ(QString("Hello (US)"), Hello());
}

TEST_F(TranslationTest, EnglishIsSavedAsEnUs)
{
    InstallCatalogues();
    UseLanguage("en");
    ZorvTranslation::load("zorvfrontend");
    EXPECT_EQ(QString("Hello (US)"), Hello());
    EXPECT_EQ(QString("en_US"), GetZorvDB()->GetSetting("Language"));
    EXPECT_TRUE(GetZorvDB()->GetSettingOnHost("Language", gCoreContext->GetHostName()).isEmpty());
}

TEST_F(TranslationTest, LanguageThatIsNotPlainLettersLoadsEnUs)
{
    InstallCatalogues();
    // "../de" would name <i18n>/zorvfrontend_../de.qm.
    CopyCatalogue("zorvfrontend_de.qm", "zorvfrontend_../de.qm");
    for (const char *language : { "../de", "de/../de", "de de" })
    {
        SCOPED_TRACE(language);
        UseLanguage(language);
        ZorvTranslation::load("zorvfrontend");
        EXPECT_EQ(QString("Hello (US)"), Hello());
    }
}

TEST_F(TranslationTest, LoadingTwiceInstallsOneTranslator)
{
    InstallCatalogues();
    UseLanguage("de_DE");
    ZorvTranslation::load("zorvfrontend");
    ZorvTranslation::load("zorvfrontend");
    EXPECT_EQ(QString("Hallo (DE)"), Hello());

    // Unloading a module never loaded touches nothing.
    ZorvTranslation::unload("zorvneverloaded");
    EXPECT_EQ(QString("Hallo (DE)"), Hello());

    // One unload removes it all: no second translator stayed behind.
    ZorvTranslation::unload("zorvfrontend");
    EXPECT_EQ(QString("Hello"), Hello());
}

TEST_F(TranslationTest, ReloadActsOnlyOnAChange)
{
    InstallCatalogues();
    UseLanguage("de_DE");
    ZorvTranslation::load("zorvfrontend");
    ZorvTranslation::load("zorvtestplugin");
    EXPECT_EQ(QString("Hallo (DE)"), Hello());
    EXPECT_EQ(QString("Hallo Plugin"), PluginHello());

    // A reload would now find French text under the German name.
    CopyCatalogue("zorvfrontend_fr.qm", "zorvfrontend_de_de.qm");
    ZorvTranslation::reload();
    EXPECT_EQ(QString("Hallo (DE)"), Hello());
    ClearAndSet(QString());
    ZorvTranslation::reload();
    EXPECT_EQ(QString("Hallo (DE)"), Hello());

    ClearAndSet("fr");
    ZorvTranslation::reload();
    EXPECT_EQ(QString("Bonjour"), Hello());
    EXPECT_EQ(QString("Bonjour Plugin"), PluginHello());
}

TEST_F(TranslationTest, LanguagesOfTheFrontendCatalogues)
{
    EXPECT_TRUE(ZorvTranslation::getLanguages().isEmpty());

    InstallCatalogues();
    QMap<QString, QString> expected;
    expected["de"] = "Deutsch";
    expected["de_DE"] = "Deutsch (Deutschland)";
    expected["fr"] = QString::fromUtf8("Français");
    expected["pt_BR"] = QString::fromUtf8("Português (Brasil)");
    expected["en_US"] = "English (United States)";
    EXPECT_EQ(expected, ZorvTranslation::getLanguages());
}
