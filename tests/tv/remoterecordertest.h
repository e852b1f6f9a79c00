#ifndef ZORV_TEST_REMOTERECORDERTEST_H
#define ZORV_TEST_REMOTERECORDERTEST_H

// Two fake backends on loopback: the master, which the core context of the
// test talks to, and the backend that owns the recorders, which recorder
// clients reach over connections of their own. The suite's database holds
// the TV schema with empty card and channel tables.

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include "fakebackend.h"
#include "masterlink.h"
#include "channeldbtest.h"

class RemoteRecorderTest : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_link = std::make_unique<MasterLink>();
        ASSERT_TRUE(m_link->Fake().IsListening());
        m_owner = std::make_unique<FakeBackend>();
        ASSERT_TRUE(m_owner->IsListening());
        m_owner->SetHandshake(FakeBackend::Handshake::kAccept);
    }
    void TearDown(void) override
    {
        // The clients go before the backends they talk to.
        m_owner.reset();
        m_link.reset();
    }

    FakeBackend &Master(void) { return m_link->Fake(); }
    FakeBackend &Owner(void) { return *m_owner; }

    // The requests a fake read, without the handshakes and announcements.
    static QList<QStringList> Commands(const FakeBackend &fake)
    {
        return MasterLink::CommandsOf(fake);
    }
    static QStringList LastCommand(const FakeBackend &fake)
    {
        QList<QStringList> commands = Commands(fake);
        return commands.isEmpty() ? QStringList() : commands.last();
    }

    // A card of the given id and type with one input.
    static void AddCardWithInput(uint cardid, const QString &type, uint timeout,
                        const QString &input = "Tuner 1")
    {
        ASSERT_TRUE(Exec(QString("INSERT INTO capturecard (cardid, "
                                 "videodevice, cardtype, hostname, "
                                 "channel_timeout) VALUES (%1, '/dev/v%1', "
                                 "'%2', 'owner', %3)")
                             .arg(cardid).arg(type).arg(timeout)));
        ASSERT_TRUE(Exec(QString("INSERT INTO cardinput (cardid, sourceid, "
                                 "inputname) VALUES (%1, 1, '%2')")
                             .arg(cardid).arg(input)));
    }

    std::unique_ptr<MasterLink>  m_link;
    std::unique_ptr<FakeBackend> m_owner;
};

#endif // ZORV_TEST_REMOTERECORDERTEST_H
