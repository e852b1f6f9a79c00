#include "database/oldsettings.h"

#include <QFile>

#include "logging/zorvlogging.h"

Settings::Settings(const QString &strSettingsFile)
    : m_pSettings(new QMap<QString, QString>)
{
    ReadSettings(strSettingsFile.isEmpty() ? QString("settings.txt")
                                           : strSettingsFile);
}

Settings::~Settings()
{
    delete m_pSettings;
}

QString Settings::GetSetting(const QString &key,
                             const QString &defaultValue) const
{
    auto it = m_pSettings->constFind(key);
    return (it == m_pSettings->constEnd()) ? defaultValue : *it;
}

int Settings::GetNumSetting(const QString &key, int defaultValue) const
{
    auto it = m_pSettings->constFind(key);
    if (it == m_pSettings->constEnd())
        return defaultValue;
    bool ok = false;
    int value = it->toInt(&ok, 10);
    return ok ? value : defaultValue;
}

float Settings::GetFloatSetting(const QString &key, float defaultValue) const
{
    auto it = m_pSettings->constFind(key);
    if (it == m_pSettings->constEnd())
        return defaultValue;
    bool ok = false;
    float value = it->toFloat(&ok);
    return ok ? value : defaultValue;
}

void Settings::SetSetting(const QString &key, const QString &newValue)
{
    m_pSettings->insert(key, newValue);
}

void Settings::SetSetting(const QString &key, int newValue)
{
    m_pSettings->insert(key, QString::number(newValue));
}

void Settings::SetSetting(const QString &key, float newValue)
{
    m_pSettings->insert(key, QString::number(double(newValue), 'g', 6));
}

bool Settings::LoadSettingsFiles(const QString &filename,
                                 const QString &prefix,
                                 const QString &confdir)
{
    const QString paths[] = {
        prefix + "/share/zorvtv/" + filename,
        prefix + "/etc/zorvtv/" + filename,
        confdir + "/" + filename,
        "./" + filename,
    };
    bool result = false;
    for (const QString &path : paths)
        result |= ReadSettings(path);
    return result;
}

bool Settings::ReadSettings(const QString &pszFile)
{
    const QString loc = "(old)Settings::ReadSettings(" + pszFile + ") - ";

    QFile file(pszFile);
    if (!file.open(QIODevice::ReadOnly))
    {
        LOG(VB_FILE, LOG_ERR, loc + "No such file " + pszFile);
        return false;
    }

    while (!file.atEnd())
    {
        QByteArray raw = file.readLine();
        // Only the line feed goes: a carriage return stays in the value.
        if (raw.endsWith('\n'))
            raw.chop(1);
        QString line = QString::fromLatin1(raw);

        if (line.isEmpty() || line.at(0) == '#')
            continue;

        int eq = line.indexOf('=');
        if (eq < 0)
            continue;

        // "int Width=5": the type prefix and the character after it go.
        QString key;
        QString type = line.left(3);
        if (type == "flt" || type == "int" || type == "str")
            key = line.mid(4, qMax(0, eq - 4));
        else
            key = line.left(eq);
        QString value = line.mid(eq + 1);

        m_pSettings->insert(key, value);
        LOG(VB_FILE, LOG_DEBUG,
            loc + QString("'%1' = '%2'.").arg(key, value));
    }
    return true;
}
