#include "housekeeping/hardwareprofile.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QUrl>

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "system/zorvdirs.h"
#include "system/zorvsystemlegacy.h"

namespace
{
const char kTaskTag[] = "HardwareProfiler";
const char kSendScript[] = "hardwareprofile/sendProfile.py";
const char kDeleteScript[] = "hardwareprofile/deleteProfile.py";

// Where the profiles go: configuration, ending with a separator.
const char kServerSetting[] = "HardwareProfileServer";
const char kDefaultServer[] = "https://hwprofile.zorvtv.org/";

const QString kHidden { "[hidden]" };

QString ProfileDir(void)
{
    return GetConfDir() + "/HardwareProfile";
}

QString ServerBase(void)
{
    return gCoreContext->GetSetting(kServerSetting, kDefaultServer);
}

// The scripts keep the server's password in a file named after its host.
QString TokenFileName(void)
{
    return "token-" + QUrl(ServerBase()).host();
}

QString FirstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    return stream.readLine();
}
} // namespace

HardwareProfile::HardwareProfile()
{
    m_enabled = gCoreContext->GetNumSetting("HardwareProfileEnabled", 0) == 1;
    m_uuid = gCoreContext->GetSetting("HardwareProfileUUID");
    m_publicuuid = gCoreContext->GetSetting("HardwareProfilePublicUUID");

    if (m_enabled)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT lastrun FROM housekeeping"
                      " WHERE tag = :TAG AND hostname = :HOST");
        query.bindValue(":TAG", kTaskTag);
        query.bindValue(":HOST", gCoreContext->GetHostName());
        if (query.exec() && query.next())
            m_lastUpdate = ZorvDate::as_utc(query.value(0).toDateTime());
    }
}

void HardwareProfile::Enable(void)
{
    if (m_uuid.isEmpty())
        return;
    gCoreContext->SaveSettingOnHost("HardwareProfileEnabled", "1", QString());
}

void HardwareProfile::Disable(void)
{
    gCoreContext->SaveSettingOnHost("HardwareProfileEnabled", "0", QString());
}

uint HardwareProfile::RunScript(const QString &script, const QStringList &args,
                                QString *output)
{
    // The script is the program itself, started without a shell, so no
    // character of the install path can change the command.
    ZorvSystemLegacy system(GetShareDir() + script, args, kSysFlagStdout);
    system.Run();
    uint status = system.Wait();
    if (output)
        *output = QString::fromLocal8Bit(system.ReadAll());
    return status;
}

void HardwareProfile::GenerateUUIDs(void)
{
    QDir dir(ProfileDir());
    if (!dir.exists())
        dir.mkpath(".");

    const QString fileUUID = GetPrivateUUIDFromFile();

    if (fileUUID.isEmpty() && m_uuid.isEmpty())
    {
        LOG(VB_GENERAL, LOG_INFO,
            "No UUID in DB or File, generating new UUID...");
        RunScript(kSendScript, QStringList("-p"), &m_hardwareProfile);
        m_uuid = GetPrivateUUIDFromFile();
    }
    else if (fileUUID.isEmpty())
    {
        LOG(VB_GENERAL, LOG_INFO,
            QString("Writing Database UUID to local file: %1").arg(kHidden));
        WritePrivateUUIDToFile(m_uuid);
    }
    else if (m_uuid.isEmpty())
    {
        LOG(VB_GENERAL, LOG_INFO,
            QString("Profile UUID found in local file: %1").arg(kHidden));
        m_uuid = fileUUID;
    }

    m_publicuuid = GetPublicUUIDFromFile();
}

QString HardwareProfile::GetPrivateUUIDFromFile(void) const
{
    return FirstLine(ProfileDir() + "/hw-uuid");
}

QString HardwareProfile::GetPublicUUIDFromFile(void) const
{
    QFile file(ProfileDir() + "/uuiddb.cfg");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();

    QString result;
    QTextStream stream(&file);
    while (!stream.atEnd())
    {
        const QString line = stream.readLine();
        if (line.contains(m_uuid))
            result = line.section('=', 1, 1).trimmed();
    }
    return result;
}

QString HardwareProfile::GetAdminPasswordFromFile(void) const
{
    if (gCoreContext->GetSetting("HardwareProfileUUID").isEmpty())
        return QString();
    return FirstLine(ProfileDir() + "/" + TokenFileName());
}

bool HardwareProfile::WritePrivateUUIDToFile(const QString &uuid)
{
    QFile file(ProfileDir() + "/hw-uuid");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(uuid.toUtf8());
    return true;
}

bool HardwareProfile::NeedsUpdate(void) const
{
    if (m_lastUpdate.isNull() || m_uuid.isEmpty() ||
        m_lastUpdate.addMonths(1) >= ZorvDate::current())
    {
        return false;
    }

    LOG(VB_GENERAL, LOG_INFO,
        "Last hardware profile update was > 30 days ago, update required...");
    return true;
}

bool HardwareProfile::SubmitProfile(bool updateTime)
{
    if (m_uuid.isEmpty())
        return false;

    if (!m_hardwareProfile.isEmpty())
    {
        QString shown = m_hardwareProfile;
        shown.replace(m_uuid, kHidden);
        LOG(VB_GENERAL, LOG_INFO,
            QString("Submitting the following hardware profile:  %1")
                .arg(shown));
    }

    if (RunScript(kSendScript, {"--submitOnly", "-a"}) != 0)
        return false;

    // Switched on only once something was sent: a failure changes no
    // setting.
    if (!m_enabled)
        Enable();

    GenerateUUIDs();
    gCoreContext->SaveSetting("HardwareProfileUUID", m_uuid);
    gCoreContext->SaveSetting("HardwareProfilePublicUUID", m_publicuuid);

    if (updateTime)
    {
        // A fresh task knows no last run; loading it first makes the
        // record an update of an existing row instead of a second insert.
        auto *task = new HardwareProfileTask();
        task->QueryLastRun();
        task->UpdateLastRun();
        task->DecrRef();
    }

    return true;
}

bool HardwareProfile::DeleteProfile(void)
{
    if (m_uuid.isEmpty())
        return false;

    LOG(VB_GENERAL, LOG_INFO,
        QString("Deleting the following hardware profile: %1").arg(kHidden));

    if (RunScript(kDeleteScript, QStringList()) != 0)
        return false;

    gCoreContext->SaveSetting("HardwareProfileUUID", "");
    gCoreContext->SaveSetting("HardwareProfilePublicUUID", "");
    Disable();
    return true;
}

QString HardwareProfile::GetProfileURL(void) const
{
    if (gCoreContext->GetSetting("HardwareProfileUUID").isEmpty())
        return QString();
    return ServerBase() + "client/show/?uuid=" + m_publicuuid;
}

QString HardwareProfile::GetHardwareProfile(void) const
{
    QString profile;
    RunScript(kSendScript, QStringList("-p"), &profile);
    return profile;
}

// --- HardwareProfileTask -----------------------------------------------------

HardwareProfileTask::HardwareProfileTask(void)
    : PeriodicHouseKeeperTask(kTaskTag, 2592000, 0.96667F, 1.03333F,
                              kScopeHost, kStartupQueued)
{
}

bool HardwareProfileTask::DoCheckRun(const QDateTime &now)
{
    if (gCoreContext->GetNumSetting("HardwareProfileEnabled", 0) == 0)
        return false;
    return PeriodicHouseKeeperTask::DoCheckRun(now);
}

bool HardwareProfileTask::DoRun(void)
{
    // Switched off: nothing is sent, and sending is not switched back on.
    if (gCoreContext->GetNumSetting("HardwareProfileEnabled", 0) == 0)
        return true;

    HardwareProfile profile;
    return profile.SubmitProfile(false);
}
