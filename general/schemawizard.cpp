#include "schemawizard.h"

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

namespace
{
SchemaUpgradeWizard *s_wizard = nullptr;
}

SchemaUpgradeWizard::SchemaUpgradeWizard(const QString &DBSchemaSetting,
                                         const QString &appName,
                                         const QString &upgradeSchemaVal)
    : m_schemaSetting(DBSchemaSetting),
      m_schemaName(appName),
      m_newSchemaVer(upgradeSchemaVal)
{
    if (gCoreContext)
        m_autoUpgrade =
            gCoreContext->GetNumSetting("DBSchemaAutoUpgrade", 0) == 1;
}

SchemaUpgradeWizard::~SchemaUpgradeWizard()
{
    if (s_wizard == this)
        s_wizard = nullptr;
}

SchemaUpgradeWizard *SchemaUpgradeWizard::Get(const QString &DBSchemaSetting,
                                              const QString &appName,
                                              const QString &upgradeSchemaVal)
{
    if (!s_wizard)
    {
        s_wizard = new SchemaUpgradeWizard(DBSchemaSetting, appName,
                                           upgradeSchemaVal);
        return s_wizard;
    }

    s_wizard->m_DBver.clear();
    s_wizard->m_versionsBehind = -1;
    s_wizard->m_schemaSetting = DBSchemaSetting;
    s_wizard->m_schemaName = appName;
    s_wizard->m_newSchemaVer = upgradeSchemaVal;
    return s_wizard;
}

int SchemaUpgradeWizard::Compare(void)
{
    m_DBver = gCoreContext ? gCoreContext->GetSetting(m_schemaSetting, "")
                           : QString();

    // Found afresh on every comparison: an empty database seen for an
    // earlier schema or an earlier database says nothing about this one.
    m_emptyDB = false;
    if (m_DBver.isEmpty() || m_DBver == "0")
    {
        LOG(VB_GENERAL, LOG_INFO, "No current database version?");
        if (DBUtil::IsNewDatabase())
        {
            LOG(VB_GENERAL, LOG_INFO, "Database appears to be empty/new!");
            m_emptyDB = true;
        }
    }
    else
    {
        LOG(VB_GENERAL, LOG_INFO,
            QString("Current %1 Schema Version (%2): %3")
                .arg(m_schemaName, m_schemaSetting, m_DBver));
    }

    if (m_newSchemaVer == m_DBver)
    {
        m_versionsBehind = 0;
    }
    else
    {
        bool okNew = false;
        bool okOld = false;
        int expected = m_newSchemaVer.toInt(&okNew, 10);
        int stored = m_DBver.toInt(&okOld, 10);
        m_versionsBehind = (okNew && okOld) ? expected - stored : 5000;
    }
    return m_versionsBehind;
}

SchemaUpgradeChoice SchemaUpgradeWizard::PromptForUpgrade(
    const char *name, bool upgradeAllowed, bool upgradeIfNoUI,
    int minDBMSmajor, int minDBMSminor, int minDBMSpoint)
{
    if (m_versionsBehind == -1)
        Compare();

    // No backup is made here, and nobody is asked: the answers are those
    // of a console that cannot prompt.
    bool connections = CountClients() > 1;

    bool validDBMS = (minDBMSmajor == 0) ||
        CompareDBMSVersion(minDBMSmajor, minDBMSminor, minDBMSpoint) >= 0;

    bool upgradable = validDBMS && m_versionsBehind > 0 &&
                      (upgradeAllowed || m_expertMode);

    QString dbmsError;
    if (!validDBMS)
    {
        dbmsError = QString("Error: This version of Zorv%1 requires MySQL "
                            "%2.%3.%4 or later.  You seem to be running "
                            "MySQL version %5.")
                        .arg(name)
                        .arg(minDBMSmajor)
                        .arg(minDBMSminor)
                        .arg(minDBMSpoint)
                        .arg(GetDBMSVersion());
    }

    if (validDBMS &&
        (m_emptyDB || (m_autoUpgrade && !connections && upgradable)))
        return kSchemaUpgrade;

    LOG(VB_GENERAL, LOG_INFO, "Console is non-interactive, can't prompt user...");

    if (m_expertMode)
    {
        LOG(VB_GENERAL, LOG_CRIT, "Using existing schema.");
        return kSchemaUseExisting;
    }
    if (!validDBMS)
    {
        LOG(VB_GENERAL, LOG_CRIT, dbmsError);
        return kSchemaExit;
    }
    if (m_versionsBehind < 0)
    {
        LOG(VB_GENERAL, LOG_CRIT,
            QString("Error: ZorvTV database has newer %1 schema (%2) than "
                    "expected (%3).")
                .arg(name, m_DBver, m_newSchemaVer));
        return kSchemaError;
    }
    if (upgradeIfNoUI)
    {
        LOG(VB_GENERAL, LOG_CRIT, "Upgrading.");
        return kSchemaUpgrade;
    }
    return kSchemaExit;
}
