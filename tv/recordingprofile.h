#ifndef RECORDINGPROFILE_H
#define RECORDINGPROFILE_H

// The settings of a recording profile as the recorders read them: values
// by name, where a name the profile lacks gives nothing. A profile is found
// by its name within the profile group of a card type; its settings are
// the codec parameters stored for it.

#include <optional>

#include <QMap>
#include <QString>

#include "zorvtvexp.h"

class ZTV_PUBLIC RecordingProfile
{
  public:
    explicit RecordingProfile(const QString &name = QString()) : m_name(name) {}

    QString getName(void) const { return m_name; }
    // 0 until a profile was loaded.
    int getProfileNum(void) const { return m_id; }

    // Loads the named profile of the card type's profile group, preferring
    // a group of this host over the shared one. False, with the profile
    // unchanged, when there is none.
    bool loadByType(const QString &name, const QString &cardtype);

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
    int                    m_id {0};
    QString                m_name;
    QMap<QString, QString> m_settings;
};

#endif // RECORDINGPROFILE_H
