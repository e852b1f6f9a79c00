// Setting storages: loading a value from its row and saving it back.
#include <gtest/gtest.h>

#include <QSqlError>

#include "dbfixture.h"
#include "dbtesthelpers.h"
#include "database/msqlquery.h"
#include "outputcapture.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "database/zorvstorage.h"

using namespace dbtest;

namespace
{
// A setting value as the settings framework would hold it.
class FakeUser : public StorageUser
{
  public:
    explicit FakeUser(const QString &value = QString()) : m_value(value) {}
    void SetDBValue(const QString &value) override
    {
        m_value = value;
        ++m_loads;
    }
    QString GetDBValue(void) const override { return m_value; }

    QString m_value;
    int     m_loads {0};
};

// Statements of the shared connection while func runs (the status reads
// themselves taken out).
template <typename Func>
qlonglong StatementsDuring(Func func)
{
    MSqlQuery query(MSqlQuery::InitCon());
    auto questions = [&query] {
        if (!query.exec("SHOW SESSION STATUS LIKE 'Questions'") ||
            !query.next())
            return qlonglong(-1);
        return query.value(1).toLongLong();
    };
    qlonglong before = questions();
    qlonglong idle = questions() - before;
    before = questions();
    func();
    return questions() - before - idle;
}

class OpenGenericStorage : public GenericDBStorage
{
  public:
    using GenericDBStorage::GenericDBStorage;
    using GenericDBStorage::GetSetClause;
    using GenericDBStorage::GetWhereClause;
};

class OpenGlobalStorage : public GlobalDBStorage
{
  public:
    using GlobalDBStorage::GlobalDBStorage;
    using GlobalDBStorage::GetWhereClause;
};
}

class SettingStorage : public SettingsDBFixture
{
  protected:
    static void PutRow(const QString &key, const QString &data,
                       const QString &host)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("INSERT INTO settings (value, data, hostname) "
                      "VALUES (:KEY, :DATA, :HOST)");
        query.bindValue(":KEY", key);
        query.bindValue(":DATA", data);
        query.bindValue(":HOST", host.isEmpty() ? QVariant(QVariant::String)
                                                : QVariant(host));
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
};

TEST_F(SettingStorage, HostRowIsInsertedOnlyForAValue)
{
    FakeUser user("keep");
    HostDBStorage storage(&user, "Theme");
    EXPECT_EQ(storage.GetTableName(), "settings");
    EXPECT_EQ(storage.GetColumnName(), "data");

    storage.Load();
    EXPECT_EQ(user.m_value, "keep");
    EXPECT_EQ(user.m_loads, 0);

    storage.Save();
    EXPECT_EQ(Rows("Theme"),
              QStringList{QString("%1=keep").arg(kTestHost)});

    // An empty value over nothing loaded is no change: nothing is sent.
    FakeUser empty;
    HostDBStorage other(&empty, "Other");
    EXPECT_FALSE(other.IsSaveRequired());
    EXPECT_EQ(StatementsDuring([&] { other.Save(); }), 0);
    EXPECT_TRUE(Rows("Other").isEmpty());
}

TEST_F(SettingStorage, OnlyAChangedValueIsWritten)
{
    PutRow("AutoExpire", "1", kTestHost);
    PutRow("AutoExpire", "7", "elsewhere");
    FakeUser user;
    HostDBStorage storage(&user, "AutoExpire");
    storage.Load();
    EXPECT_EQ(user.m_value, "1");

    EXPECT_FALSE(storage.IsSaveRequired());
    EXPECT_EQ(StatementsDuring([&] { storage.Save(); }), 0);

    user.m_value = "0";
    EXPECT_TRUE(storage.IsSaveRequired());
    storage.Save();
    EXPECT_EQ(Rows("AutoExpire"),
              (QStringList{"elsewhere=7", QString("%1=0").arg(kTestHost)}));

    // The loaded value stays the reference until the next load or until
    // a save is asked for: then the unchanged value is written again.
    user.m_value = "1";
    EXPECT_FALSE(storage.IsSaveRequired());
    storage.SetSaveRequired();
    EXPECT_TRUE(storage.IsSaveRequired());
    EXPECT_GT(StatementsDuring([&] { storage.Save(); }), 0);
    EXPECT_EQ(Rows("AutoExpire"),
              (QStringList{"elsewhere=7", QString("%1=1").arg(kTestHost)}));
}

TEST_F(SettingStorage, GlobalRowsLeaveHostRowsAlone)
{
    PutRow("Language", "de", kTestHost);
    PutRow("Language", "fr", "other");

    FakeUser user("unset");
    OpenGlobalStorage storage(&user, "Language");
    MSqlBindings where;
    EXPECT_EQ(storage.GetWhereClause(where),
              "value = :WHEREVALUE AND hostname IS NULL");
    EXPECT_EQ(where, (MSqlBindings{{":WHEREVALUE", "Language"}}));

    // Only host rows: nothing to load, and the save adds a global row.
    storage.Load();
    EXPECT_EQ(user.m_value, "unset");
    user.m_value = "en";
    storage.Save();
    EXPECT_EQ(Rows("Language"),
              (QStringList{"NULL=en", "other=fr",
                           QString("%1=de").arg(kTestHost)}));

    // With the global row there, a save updates it and only it.
    FakeUser second;
    GlobalDBStorage again(&second, "Language");
    again.Load();
    EXPECT_EQ(second.m_value, "en");
    second.m_value = "nl";
    again.Save();
    EXPECT_EQ(Rows("Language"),
              (QStringList{"NULL=nl", "other=fr",
                           QString("%1=de").arg(kTestHost)}));
}

TEST_F(SettingStorage, GenericRowByKeyColumn)
{
    ASSERT_TRUE(Exec("CREATE TABLE IF NOT EXISTS recordrules ("
                     " recordid INT NOT NULL, title VARCHAR(64) NULL)"));
    Exec("DELETE FROM recordrules");
    ASSERT_TRUE(Exec("INSERT INTO recordrules VALUES (42, 'News'), "
                     "(43, NULL), (44, 'Other')"));

    FakeUser user("before");
    OpenGenericStorage storage(&user, "recordrules", "title", "recordid");
    storage.SetKeyValue(qint64(42));
    MSqlBindings where;
    EXPECT_EQ(storage.GetWhereClause(where), "recordid = :WHERERECORDID");
    EXPECT_EQ(where, (MSqlBindings{{":WHERERECORDID", "42"}}));
    MSqlBindings set;
    EXPECT_EQ(storage.GetSetClause(set),
              "recordid = :SETKEYRECORDID, title = :SETCOLTITLE");
    EXPECT_EQ(set, (MSqlBindings{{":SETKEYRECORDID", "42"},
                                 {":SETCOLTITLE", "before"}}));

    storage.Load();
    EXPECT_EQ(user.m_value, "News");

    // A NULL column loads nothing.
    storage.SetKeyValue("43");
    storage.Load();
    EXPECT_EQ(user.m_value, "News");
    EXPECT_EQ(user.m_loads, 1);

    // A new key: the save inserts the row with key and value.
    storage.SetKeyValue(qint64(45));
    user.m_value = "Film";
    storage.Save();
    MSqlQuery query(MSqlQuery::InitCon());
    ASSERT_TRUE(query.exec("SELECT recordid, title FROM recordrules "
                           "ORDER BY recordid"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString() + "=" +
                    (query.isNull(1) ? "NULL" : query.value(1).toString());
    EXPECT_EQ(rows, (QStringList{"42=News", "43=NULL", "44=Other", "45=Film"}));
    Exec("DROP TABLE recordrules");
}

TEST_F(SettingStorage, FailedStatementsAreReported)
{
    GetZorvDB()->SetSuppressDBMessages(false);
    LogScope logs(VB_GENERAL, LOG_INFO);
    FakeUser user("value");
    SimpleDBStorage *storage =
        new GenericDBStorage(&user, "no_such_table", "title", "id", "1");
    OutputCapture out(1);
    QByteArray marker = LogMarker(20);
    storage->Load();
    storage->Save();
    ASSERT_TRUE(out.WaitFor(LogMarker(21)));
    QByteArray text = After(out.Stop(), marker);
    EXPECT_TRUE(text.contains("DB Error (SimpleDBStorage::Load())"))
        << text.constData();
    EXPECT_TRUE(text.contains("DB Error (SimpleDBStorage::Save() query)"))
        << text.constData();
    EXPECT_EQ(user.m_value, "value");
    delete storage;
}

TEST(TransientStorageTest, StoresNothing)
{
    TransientStorage storage;
    storage.Load();
    storage.Save();
    storage.Save("settings");
    storage.SetSaveRequired();
    EXPECT_TRUE(storage.IsSaveRequired());
}
