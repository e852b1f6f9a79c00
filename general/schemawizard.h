#ifndef SCHEMAWIZARD_H
#define SCHEMAWIZARD_H

#include <QObject>
#include <QString>

#include "database/dbutil.h"
#include "zorvexp.h"

// What to do about a schema that differs from the expected one.
enum SchemaUpgradeChoice
{
    kSchemaExit        = 1,  // do not upgrade, stop
    kSchemaError       = 2,  // cannot continue
    kSchemaUpgrade     = 3,  // upgrade now
    kSchemaUseExisting = 4,  // go on with the old schema
};

// Decides, before a schema upgrade, whether it may go ahead. This version
// answers as a non-interactive console does: it never asks and makes no
// backup.
class ZORV_PUBLIC SchemaUpgradeWizard : public QObject, public DBUtil
{
  public:
    // The process-wide wizard, aimed at the given schema.
    static SchemaUpgradeWizard *Get(const QString &DBSchemaSetting,
                                    const QString &appName,
                                    const QString &upgradeSchemaVal);

    ~SchemaUpgradeWizard() override;

    // Versions the stored schema is behind the expected one: 0 when the
    // two texts are equal, 5000 when either is not a number.
    int Compare(void);

    SchemaUpgradeChoice PromptForUpgrade(const char *name,
                                         bool upgradeAllowed,
                                         bool upgradeIfNoUI,
                                         int minDBMSmajor = 0,
                                         int minDBMSminor = 0,
                                         int minDBMSpoint = 0);

  private:
    SchemaUpgradeWizard(const QString &DBSchemaSetting,
                        const QString &appName,
                        const QString &upgradeSchemaVal);

    QString m_DBver;
    bool    m_emptyDB {false};
    int     m_versionsBehind {-1};
    ZorvDBBackupStatus m_backupStatus {kBackupUnknown};
    bool    m_autoUpgrade {false};
    QString m_backupResult;
    bool    m_expertMode {false};
    QString m_schemaSetting;
    QString m_schemaName;
    QString m_newSchemaVer;
};

#endif // SCHEMAWIZARD_H
