#ifndef ZORV_TEST_CORECONTEXTTESTHELPERS_H
#define ZORV_TEST_CORECONTEXTTESTHELPERS_H

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include "threads/mthreadpool.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "events/zorvevent.h"

// The GUI context, and any listener: a plain object that records the
// message events it receives, in order.
class EventRecorder : public QObject
{
  public:
    using Entry = QPair<QString, QStringList>;

    bool event(QEvent *e) override
    {
        if (e->type() == ZorvEvent::ZorvEventMessage)
        {
            auto *me = static_cast<ZorvEvent *>(e);
            QMutexLocker locker(&m_lock);
            m_events.append({me->Message(), me->ExtraDataList()});
            return true;
        }
        return QObject::event(e);
    }

    // Delivers what was posted so far, then gives the record.
    QList<Entry> Events(void)
    {
        QCoreApplication::sendPostedEvents(this);
        QMutexLocker locker(&m_lock);
        return m_events;
    }
    QStringList Messages(void)
    {
        QStringList result;
        for (const Entry &entry : Events())
            result << entry.first;
        return result;
    }
    int Count(const QString &message) { return Messages().count(message); }
    // Bounded wait until the message has arrived count times.
    bool WaitFor(const QString &message, int count = 1, int timeoutMs = 10000)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 5)
        {
            if (Count(message) >= count)
                return true;
            QThread::msleep(5);
        }
        return false;
    }
    void Clear(void)
    {
        QCoreApplication::sendPostedEvents(this);
        QMutexLocker locker(&m_lock);
        m_events.clear();
    }

  private:
    QMutex       m_lock;
    QList<Entry> m_events;
};

// A core context of its own per test, on settings overrides without the
// database. Its deletion only drops the sockets and the locale: the
// process-wide services stay for the other tests.
class CoreContextTest : public ::testing::Test
{
  protected:
    static bool SocketsOnlyTeardown(int step) { return step == 2 || step == 3; }

    void SetUp() override
    {
        m_db = GetZorvDB();
        m_wasIgnored = m_db->IsDatabaseIgnored();
        m_oldHost = m_db->GetHostName();
        m_db->IgnoreDatabase(true);
        m_ctx = new ZorvCoreContext("0.1", &m_gui);
        m_ctx->SetLocalHostname(kHost);
    }

    void TearDown() override
    {
        // A message still on its way from the pool would reach a deleted
        // context.
        MThreadPool::globalInstance()->waitForDone();
        ZorvCoreContext::SetTeardownHookForTesting(SocketsOnlyTeardown);
        delete m_ctx;
        m_ctx = nullptr;
        ZorvCoreContext::SetTeardownHookForTesting(nullptr);
        for (const QString &key : m_overridden)
            m_db->ClearOverrideSettingForSession(key);
        m_db->SetLocalHostname(m_oldHost);
        m_db->IgnoreDatabase(m_wasIgnored);
        m_gui.Clear();
    }

    void Override(const QString &key, const QString &value)
    {
        m_db->OverrideSettingForSession(key, value);
        m_overridden << key;
    }
    void PointAt(quint16 port)
    {
        Override("MasterServerIP", "127.0.0.1");
        Override("MasterServerPort", QString::number(port));
    }

    static constexpr const char *kHost = "ctxhost";

    ZorvDB          *m_db {nullptr};
    bool             m_wasIgnored {false};
    QString          m_oldHost;
    QStringList      m_overridden;
    EventRecorder    m_gui;
    ZorvCoreContext *m_ctx {nullptr};
};

#endif
