#ifndef ZORV_TEST_MASTERLINK_H
#define ZORV_TEST_MASTERLINK_H

#include <QStringList>

#include "fakebackend.h"
#include "threads/mthreadpool.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"

// A fake master backend and, for the object's life, a core context of its
// own in gCoreContext that talks to it. The settings database stays the
// suite's; the old context comes back afterwards.
class MasterLink
{
  public:
    MasterLink()
    {
        m_fake.SetHandshake(FakeBackend::Handshake::kAccept);
        // Notices still on their way belong to the old context; sent to the
        // fake they would take a reply scripted for the test.
        MThreadPool::globalInstance()->waitForDone();
        m_old = gCoreContext;
        QString host = m_old ? m_old->GetHostName() : QString("testhost");
        Override("MasterServerIP", "127.0.0.1");
        Override("MasterServerPort", QString::number(m_fake.Port()));
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
        gCoreContext->SetLocalHostname(host);
    }
    ~MasterLink()
    {
        MThreadPool::globalInstance()->waitForDone();
        // Only the sockets go: the process-wide services serve the next test.
        ZorvCoreContext::SetTeardownHookForTesting(
            [](int step) { return step == 2 || step == 3; });
        delete gCoreContext;
        ZorvCoreContext::SetTeardownHookForTesting(nullptr);
        gCoreContext = m_old;
        for (const QString &key : m_overridden)
            GetZorvDB()->ClearOverrideSettingForSession(key);
    }
    MasterLink(const MasterLink &) = delete;
    MasterLink &operator=(const MasterLink &) = delete;

    FakeBackend &Fake(void) { return m_fake; }
    quint16 Port(void) const { return m_fake.Port(); }

    void Override(const QString &key, const QString &value)
    {
        GetZorvDB()->OverrideSettingForSession(key, value);
        m_overridden << key;
    }

    // The requests as the backend read them, without the handshakes and
    // announcements of the connections.
    QList<QStringList> Commands(void) const { return CommandsOf(m_fake); }

    // The same for any fake backend, such as one that owns recorders.
    static QList<QStringList> CommandsOf(const FakeBackend &fake)
    {
        QList<QStringList> result;
        for (const QStringList &request : fake.Requests())
        {
            const QString first = request.value(0);
            if (first.startsWith("ZORV_PROTO_VERSION ") ||
                (request.size() == 1 && first.startsWith("ANN ")))
                continue;
            result << request;
        }
        return result;
    }

  private:
    FakeBackend      m_fake;
    ZorvCoreContext *m_old {nullptr};
    QStringList      m_overridden;
};

#endif
