#include "locale/zorvlocale.h"

#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include "locale/iso3166.h"
#include "locale/iso639.h"
#include "database/zorvdb.h"
#include "system/zorvdirs.h"
#include "logging/zorvlogging.h"

namespace
{

// The code becomes part of the defaults file name and of the catalogue
// names, so one built from the settings must be plain letters.
bool IsPlainLocaleCode(const QString &code)
{
    static const QRegularExpression kPlainCode(
        QStringLiteral("^[A-Za-z]+(_[A-Za-z]+)?$"));
    return kPlainCode.match(code).hasMatch();
}

} // namespace

ZorvLocale::ZorvLocale(const QString &localeName)
{
    Init(localeName);
}

void ZorvLocale::Init(const QString &localeName)
{
    ZorvDB *db = GetZorvDB();
    QString language = db->GetSetting("Language", QString());
    QString country = db->GetSetting("Country", QString());

    if (!localeName.isEmpty())
    {
        m_code = localeName;
    }
    else
    {
        QString code;
        if (!language.isEmpty() && !country.isEmpty())
        {
            code = QString("%1_%2").arg(language.section('_', 0, 0),
                                        country.toUpper());
            if (!IsPlainLocaleCode(code))
            {
                LOG(VB_GENERAL, LOG_ERR,
                    QString("ZorvLocale: Ignoring invalid locale code '%1' "
                            "from the settings").arg(code));
                code.clear();
            }
        }

        if (code.isEmpty())
        {
            code = QLocale::system().name();
            if (code.isEmpty() || code == "C")
                code = "en_US";
        }
        m_code = code;
    }

    m_qlocale = QLocale(m_code);
}

void ZorvLocale::ReInit(void)
{
    Init(QString());
}

QString ZorvLocale::GetLanguageCode(void) const
{
    return m_code.section('_', 0, 0);
}

QString ZorvLocale::GetCountryCode(void) const
{
    if (!m_code.contains('_'))
        return QString();
    return m_code.section('_', 1, 1);
}

QString ZorvLocale::GetLanguage(void) const
{
    return GetISO639EnglishLanguageName(GetLanguageCode());
}

QString ZorvLocale::GetNativeLanguage(void) const
{
    return GetISO639LanguageName(GetLanguageCode());
}

QString ZorvLocale::GetCountry(void) const
{
    return GetISO3166EnglishCountryName(GetCountryCode());
}

QString ZorvLocale::GetNativeCountry(void) const
{
    return GetISO3166CountryName(GetCountryCode());
}

bool ZorvLocale::LoadDefaultsFromXML(void)
{
    // A failed read is not retried by this object.
    m_defaultsRead = true;

    const QString path = QString("/locales/%1.xml").arg(m_code.toLower());

    QString filename = GetShareDir() + path;
    if (!QFile::exists(filename))
    {
        filename = GetConfDir() + path;
        if (!QFile::exists(filename))
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("No locale defaults file for %1, skipping")
                    .arg(m_code));
            return false;
        }
    }

    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Unable to open %1").arg(filename));
        return false;
    }

    LOG(VB_GENERAL, LOG_NOTICE,
        QString("Reading locale defaults from %1").arg(filename));

    QDomDocument doc;
    if (!doc.setContent(&file))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Unable to parse %1").arg(filename));
        return false;
    }

    QDomElement root = doc.documentElement();
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling())
    {
        QDomElement setting = n.toElement();
        if (setting.isNull() || setting.tagName() != "setting")
            continue;

        QString name = setting.attribute("name");
        if (name.isEmpty())
            continue;

        QDomText text = setting.firstChild().toText();
        if (text.isNull() || text.data().isEmpty())
            continue;

        if (setting.attribute("global") == "true")
            m_globalDefaults[name] = text.data();
        else
            m_hostDefaults[name] = text.data();
    }

    if (m_globalDefaults.isEmpty() && m_hostDefaults.isEmpty())
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("No locale defaults specified in %1, skipping")
                .arg(filename));
        return false;
    }

    return true;
}

void ZorvLocale::SaveLocaleDefaults(bool overwrite)
{
    if (!m_defaultsRead && !LoadDefaultsFromXML())
        return;

    for (auto it = m_globalDefaults.cbegin(); it != m_globalDefaults.cend(); ++it)
    {
        ZorvDB *db = ZorvDB::getZorvDB();
        if (overwrite || db->GetSetting(it.key()).isEmpty())
            db->SaveSettingOnHost(it.key(), it.value(), QString());
    }

    for (auto it = m_hostDefaults.cbegin(); it != m_hostDefaults.cend(); ++it)
    {
        ZorvDB *db = ZorvDB::getZorvDB();
        if (overwrite || db->GetSetting(it.key()).isEmpty())
            db->SaveSetting(it.key(), it.value());
    }
}

void ZorvLocale::ResetToLocaleDefaults(void)
{
    SaveLocaleDefaults(true);
}

void ZorvLocale::ResetToStandardDefaults(void)
{
    // The standard defaults live with each setting; nothing to write.
}

QString ZorvLocale::GetLocaleSetting(const QString &key)
{
    if (!m_defaultsRead && !LoadDefaultsFromXML())
        return QString();

    auto host = m_hostDefaults.constFind(key);
    if (host != m_hostDefaults.constEnd())
        return *host;
    return m_globalDefaults.value(key);
}
