#ifndef CHANNELDBTEST_H
#define CHANNELDBTEST_H

// Fixture and row makers shared by the tests of the card, input, source
// and channel helpers. Every test starts from empty card, input, group,
// source, channel and multiplex tables.

#include <gtest/gtest.h>

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "schemadb.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class ChannelDBTest : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *table : {"capturecard", "cardinput", "inputgroup",
                                  "diseqc_tree", "diseqc_config",
                                  "videosource", "channel", "dtv_multiplex",
                                  "channelgroup", "channelgroupnames",
                                  "pidcache", "iptv_channel",
                                  "channelscan_channel"})
            ASSERT_TRUE(Exec(QString("TRUNCATE TABLE %1").arg(table)));
    }

    static QString LocalHost(void) { return gCoreContext->GetHostName(); }

    static bool Exec(const QString &statement)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        return query.exec(statement);
    }

    // The given columns of every row, each row's values joined by "|"
    // (NULL shows as "NULL").
    static QStringList Rows(const QString &statement)
    {
        QStringList rows;
        MSqlQuery query(MSqlQuery::InitCon());
        if (!query.exec(statement))
            return {"<failed>"};
        while (query.next())
        {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QString("NULL")
                                            : query.value(i).toString());
            rows << values.join("|");
        }
        return rows;
    }

    static QString Value(const QString &statement)
    {
        QStringList rows = Rows(statement);
        return rows.isEmpty() ? QString() : rows.first();
    }

    static uint Insert(const QString &statement)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        if (!query.exec(statement))
            return 0;
        return query.lastInsertId().toUInt();
    }

    static uint AddCard(const QString &type, const QString &device,
                        const QString &host = QString())
    {
        return Insert(QString("INSERT INTO capturecard "
                              "(cardtype, videodevice, hostname) "
                              "VALUES ('%1', '%2', '%3')")
                      .arg(type, device, host.isEmpty() ? LocalHost() : host));
    }

    static uint AddInput(uint cardid, const QString &name, uint sourceid = 0,
                         uint livetvorder = 0)
    {
        return Insert(QString("INSERT INTO cardinput "
                              "(cardid, inputname, sourceid, livetvorder) "
                              "VALUES (%1, '%2', %3, %4)")
                      .arg(cardid).arg(name).arg(sourceid).arg(livetvorder));
    }

    static uint AddSource(const QString &name)
    {
        return Insert(QString("INSERT INTO videosource (name) VALUES ('%1')")
                      .arg(name));
    }

    // Makes every statement of kind ("INSERT", "UPDATE", "DELETE") on
    // table fail when condition (on NEW or OLD) holds.
    static bool AddFailTrigger(const QString &name, const QString &kind,
                               const QString &table, const QString &condition)
    {
        return Exec(QString("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW "
                            "IF %4 THEN SIGNAL SQLSTATE '45000' "
                            "SET MESSAGE_TEXT = 'refused by test'; END IF")
                    .arg(name, kind, table, condition));
    }
};

// Drops a trigger however the test ends.
class TriggerScope
{
  public:
    explicit TriggerScope(const QString &name) : m_name(name) {}
    ~TriggerScope()
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.exec("DROP TRIGGER IF EXISTS " + m_name);
    }
    TriggerScope(const TriggerScope &) = delete;
    TriggerScope &operator=(const TriggerScope &) = delete;

  private:
    QString m_name;
};

// Moves a table out of the way so that every statement on it fails, and
// back when the scope ends.
class HiddenTable
{
  public:
    explicit HiddenTable(const QString &table) : m_table(table)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        m_ok = query.exec(QString("RENAME TABLE %1 TO %1_hidden").arg(table));
    }
    ~HiddenTable()
    {
        MSqlQuery query(MSqlQuery::InitCon());
        if (m_ok)
            query.exec(QString("RENAME TABLE %1_hidden TO %1").arg(m_table));
    }
    HiddenTable(const HiddenTable &) = delete;
    HiddenTable &operator=(const HiddenTable &) = delete;
    bool Ok(void) const { return m_ok; }

  private:
    QString m_table;
    bool    m_ok {false};
};

#endif // CHANNELDBTEST_H
