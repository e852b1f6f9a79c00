#ifndef HARDWAREPROFILE_H
#define HARDWAREPROFILE_H

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"
#include "housekeeping/housekeeper.h"

// The host's hardware-profile identity: a private identifier, and the
// public one that names the profile's page on the profile server. Two
// scripts of the share directory collect, send and delete the profile;
// the identifiers live in the settings and in files of the configuration
// directory. The private identifier and the server password are secrets:
// they never reach a log.
class ZBASE_PUBLIC HardwareProfile : public QObject
{
    Q_OBJECT

  public:
    HardwareProfile();
    ~HardwareProfile() override = default;

    // Switch the sending on (only with a private identifier) and off.
    void Enable(void);
    void Disable(void);

    // Makes sure both identifiers exist and agree between the settings
    // and the files; saves nothing to the settings.
    void GenerateUUIDs(void);

    QString GetPrivateUUIDFromFile(void) const;
    QString GetPublicUUIDFromFile(void) const;
    QString GetAdminPasswordFromFile(void) const;
    bool WritePrivateUUIDToFile(const QString &uuid);

    bool NeedsUpdate(void) const;
    // With updateTime the run is recorded as the profile task's last run.
    bool SubmitProfile(bool updateTime = true);
    bool DeleteProfile(void);

    // The public profile page; empty without a stored private identifier.
    QString GetProfileURL(void) const;
    // The profile as the collecting script prints it now.
    QString GetHardwareProfile(void) const;

    QDateTime GetLastUpdate(void) const { return m_lastUpdate; }
    QString GetPrivateUUID(void) const { return m_uuid; }
    QString GetPublicUUID(void) const { return m_publicuuid; }

  private:
    // Runs a profile script and waits for it; the exit status, with the
    // standard output in output when asked for.
    static uint RunScript(const QString &script, const QStringList &args,
                          QString *output = nullptr);

    bool      m_enabled {false};
    QString   m_uuid;
    QString   m_publicuuid;
    QDateTime m_lastUpdate;
    QString   m_hardwareProfile;
};

// Sends the profile again every 30 days while sending is switched on.
class ZBASE_PUBLIC HardwareProfileTask : public PeriodicHouseKeeperTask
{
  public:
    HardwareProfileTask(void);

    bool DoCheckRun(const QDateTime &now) override;
    bool DoRun(void) override;
};

#endif // HARDWAREPROFILE_H
