#ifndef RECORDINGPROFILE_H
#define RECORDINGPROFILE_H

// The settings of a recording profile as the recorders read them: values
// by name, where a name the profile lacks gives nothing.

#include <optional>

#include <QMap>
#include <QString>

#include "zorvtvexp.h"

class ZTV_PUBLIC RecordingProfile
{
  public:
    explicit RecordingProfile(const QString &name = QString()) : m_name(name) {}

    QString getName(void) const { return m_name; }

    void setValue(const QString &setting, const QString &value)
    {
        m_settings[setting] = value;
    }
    std::optional<QString> byName(const QString &setting) const
    {
        auto it = m_settings.constFind(setting);
        if (it == m_settings.constEnd())
            return std::nullopt;
        return *it;
    }

  private:
    QString                m_name;
    QMap<QString, QString> m_settings;
};

#endif // RECORDINGPROFILE_H
