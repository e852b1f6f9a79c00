#include "locale/zorvtranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTranslator>

#include "hooks/settingssource.h"
#include "system/zorvdirs.h"
#include "locale/zorvlocale.h"
#include "logging/zorvlogging.h"

class ZorvTranslationPrivate
{
  public:
    ~ZorvTranslationPrivate()
    {
        qDeleteAll(m_moduleTranslators);
    }

    bool m_initialised {false};
    QString m_languageSetting;
    QMap<QString, QTranslator *> m_moduleTranslators;
};

ZorvTranslationPrivate ZorvTranslation::d;

namespace
{

// The language becomes part of the catalogue file name, so a setting
// that is not plain letters must not pick a file elsewhere.
bool IsPlainLanguage(const QString &lang)
{
    static const QRegularExpression kPlainLanguage(
        QStringLiteral("^[A-Za-z]+(_[A-Za-z]+)?$"));
    return kPlainLanguage.match(lang).hasMatch();
}

} // namespace

void ZorvTranslation::load(const QString &module_name)
{
    if (!d.m_initialised)
    {
        d.m_initialised = true;
        d.m_languageSetting = SettingsSource::Setting("Language", QString());
    }

    unload(module_name);

    QString lang = d.m_languageSetting.toLower();
    if (lang.isEmpty())
        lang = "en_us";

    if (!IsPlainLanguage(lang))
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("ZorvTranslation: Ignoring invalid language '%1', "
                    "using en_us").arg(lang));
        lang = "en_us";
    }

    if (lang == "en")
    {
        if (SettingsSource *settings = SettingsSource::Current())
            settings->SaveSettingOnHost("Language", "en_US", QString());
        lang = "en_us";
    }

    auto *trans = new QTranslator(nullptr);
    if (trans->load(GetTranslationsDir() + module_name + "_" + lang + ".qm",
                    "."))
    {
        LOG(VB_GENERAL, LOG_INFO,
            QString("Loading %1 translation for module %2")
                .arg(lang, module_name));
        QCoreApplication::installTranslator(trans);
        d.m_moduleTranslators[module_name] = trans;
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Error Loading %1 translation for module %2")
                .arg(lang, module_name));
        delete trans;
    }
}

void ZorvTranslation::unload(const QString &module_name)
{
    auto it = d.m_moduleTranslators.find(module_name);
    if (it == d.m_moduleTranslators.end())
        return;

    QTranslator *trans = *it;
    d.m_moduleTranslators.erase(it);
    QCoreApplication::removeTranslator(trans);
    delete trans;
}

bool ZorvTranslation::LanguageChanged(void)
{
    QString language = SettingsSource::Setting("Language", QString());
    bool changed = !language.isEmpty() && language != d.m_languageSetting;
    d.m_languageSetting = language;
    return changed;
}

void ZorvTranslation::reload(void)
{
    if (!LanguageChanged())
        return;

    const QStringList modules = d.m_moduleTranslators.keys();
    for (const auto &module : modules)
        load(module);
}

QMap<QString, QString> ZorvTranslation::getLanguages(void)
{
    QMap<QString, QString> langs;

    QDir dir(GetTranslationsDir());
    dir.setNameFilters(QStringList("zorvfrontend_*.qm"));
    dir.setFilter(QDir::Files);
    const QFileInfoList files = dir.entryInfoList();

    for (const auto &file : files)
    {
        QStringList parts = file.baseName().split('_');
        if (parts.size() < 2)
            continue;

        QString language = parts.at(1);
        if (language.isEmpty())
            continue;
        QString country = parts.size() > 2 ? parts.at(2) : QString();
        QString code = country.isEmpty()
            ? language : QString("%1_%2").arg(language, country.toUpper());

        ZorvLocale locale(code);
        QString name = locale.GetNativeLanguage();
        if (name.isEmpty())
            name = locale.GetLanguage();

        if (!country.isEmpty())
        {
            QString countryName = locale.GetNativeCountry();
            if (countryName.isEmpty())
                countryName = locale.GetCountry();
            name += QString(" (%1)").arg(countryName);
        }

        langs[code] = name;
    }

    return langs;
}
