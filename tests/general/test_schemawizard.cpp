// The console stand-in of the schema-upgrade wizard.

#include <gtest/gtest.h>

#include "schematesthelpers.h"
#include "schemawizard.h"

using namespace schematest;

namespace
{
class SchemaWizardTest : public SchemaTestBase
{
  protected:
    void SetUp(void) override
    {
        SchemaTestBase::SetUp();
        if (!Available())
            return;
        DropAllTables();
    }

    static void Store(const char *version)
    {
        Exec("CREATE TABLE settings (value varchar(128) NOT NULL DEFAULT '',"
             " data varchar(16000) NOT NULL DEFAULT '', hostname varchar(64)"
             " DEFAULT NULL, KEY value (value, hostname)) ENGINE=MyISAM");
        Exec(QString("INSERT INTO settings VALUES ('DBSchemaVer', '%1', NULL)")
                 .arg(version));
        gCoreContext->ClearSettingsCache();
    }
};

TEST_F(SchemaWizardTest, CompareCountsVersionsBehind)
{
    struct Case { const char *stored; const char *expected; int behind; };
    const Case kCases[] = {
        {"1300", "1317", 17},
        {"1317", "1317", 0},
        {"abc", "abc", 0},
        {"abc", "1317", 5000},
        {"1400", "1317", -83},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(std::string(c.stored) + " vs " + c.expected);
        DropAllTables();
        Store(c.stored);
        SchemaUpgradeWizard *w =
            SchemaUpgradeWizard::Get("DBSchemaVer", "ZorvTV", c.expected);
        EXPECT_EQ(w->Compare(), c.behind);
    }
}

TEST_F(SchemaWizardTest, PromptAnswersLikeANonInteractiveConsole)
{
    struct Case
    {
        const char *stored;  // null: an empty database
        bool allowed;
        bool ifNoUI;
        SchemaUpgradeChoice answer;
    };
    const Case kCases[] = {
        {nullptr, true, false, kSchemaUpgrade},
        {nullptr, false, false, kSchemaUpgrade},
        {"1400", true, true, kSchemaError},
        {"1300", true, true, kSchemaUpgrade},
        {"1300", true, false, kSchemaExit},
        {"1300", false, false, kSchemaExit},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.stored ? c.stored : "empty");
        DropAllTables();
        if (c.stored)
            Store(c.stored);
        else
            Exec("CREATE TABLE schemalock (schemalock int(1))");
        gCoreContext->ClearSettingsCache();
        SchemaUpgradeWizard *w =
            SchemaUpgradeWizard::Get("DBSchemaVer", "ZorvTV", "1317");
        EXPECT_EQ(w->PromptForUpgrade("TV", c.allowed, c.ifNoUI, 5, 0, 15),
                  c.answer);
    }
}
} // namespace
