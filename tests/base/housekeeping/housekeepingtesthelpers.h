#ifndef ZORV_TEST_HOUSEKEEPINGTESTHELPERS_H
#define ZORV_TEST_HOUSEKEEPINGTESTHELPERS_H

#include <QDateTime>
#include <QStringList>

#include <cstdlib>

#include "corecontexttesthelpers.h"
#include "schemadb.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"

// A suite database at the current TV schema, and the core context in
// backend mode, so that every announcement of a run reaches the local
// listeners, among them the recorder m_messages.
class HouseKeepingDBTest : public SchemaDBFixture
{
  protected:
    void SetUp() override
    {
        SchemaDBFixture::SetUp();
        if (!Available() || IsSkipped() || HasFailure())
            return;
        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        gCoreContext->addListener(&m_messages);
        GetZorvDB()->ActivateSettingsCache(false);
        ASSERT_TRUE(Exec("DELETE FROM housekeeping"));
        // The periodic checks draw from the C library's generator.
        std::srand(1);
        m_ready = true;
    }

    void TearDown() override
    {
        if (!m_ready)
            return;
        gCoreContext->removeListener(&m_messages);
        gCoreContext->SetBackend(m_wasBackend);
    }

    static bool Exec(const QString &statement)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        return query.exec(statement);
    }

    // The rows of the table as "tag|host|lastrun" (host "NULL" for global
    // rows, lastrun in ISO form), sorted.
    static QStringList Rows(void)
    {
        QStringList rows;
        MSqlQuery query(MSqlQuery::InitCon());
        if (!query.exec("SELECT tag, hostname, lastrun FROM housekeeping"))
            return {"query failed"};
        while (query.next())
        {
            rows << QString("%1|%2|%3").arg(query.value(0).toString(),
                query.value(1).isNull() ? QString("NULL") : query.value(1).toString(),
                query.value(2).toDateTime().toString(Qt::ISODate));
        }
        rows.sort();
        return rows;
    }

    // Announcements that reached the listeners since the last call.
    QStringList TakeRunningMessages(void)
    {
        QStringList result;
        for (const QString &message : m_messages.Messages())
        {
            if (message.startsWith("HOUSE_KEEPER_RUNNING"))
                result << message;
        }
        m_messages.Clear();
        return result;
    }

    static QString Host(void) { return gCoreContext->GetHostName(); }

    EventRecorder m_messages;
    bool          m_wasBackend {false};
    bool          m_ready {false};
};

#endif
