// Lifetimes of the tables the ATSC and DVB stream data cache: a table
// replaced or reset while someone holds it stays readable and is deleted
// the moment its last holder gives it back (the leak sanitizer sees it if
// not), and a table handed to the listeners stays alive while they have
// it, even when a listener empties the cache meanwhile as another thread
// might (the address sanitizer sees the freed read if not).
#include <gtest/gtest.h>

#include <functional>

#include "mpeg/atscstreamdata.h"
#include "mpeg/atsctables.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/dvbtables.h"
#include "atscsectionutil.h"
#include "dvbsectionutil.h"
#include "mpegtestutil.h"
#include "test_mpegstreamdata_util.h"

using namespace mpegtest;
using namespace sdtest;

namespace {

// Counts of the cache's bookkeeping, which the public interface hides. The
// shared base is virtual: the most derived class constructs it.
#define INSPECTED_COUNTS                                                    \
    int Slated(void) const                                                  \
    {                                                                       \
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);          \
        return m_cachedSlatedForDeletion.size();                            \
    }                                                                       \
    bool Counted(const PSIPTable *psip) const                               \
    {                                                                       \
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);          \
        return m_cachedRefCnt.contains(psip);                               \
    }

class ATSCData : public ATSCStreamData
{
  public:
    ATSCData(void)
        : MPEGStreamData(-1, 3, true), ATSCStreamData(-1, -1, 3, true) {}
    INSPECTED_COUNTS
};

class DVBData : public DVBStreamData
{
  public:
    DVBData(void)
        : MPEGStreamData(-1, 3, true), DVBStreamData(0, 0, -1, 3, true) {}
    INSPECTED_COUNTS
};

#undef INSPECTED_COUNTS

void Feed(MPEGStreamData &sd, const Bytes &section, uint16_t pid)
{
    sdtest::Feed(sd, Packetize(section, pid));
}

Bytes Mgt(uint8_t version)
{
    return MakeSection(0xc7, 0, atsctest::MgtBody({{0x0000, 0x1ffb}, {0x0002, 0x1ffb}}),
                       version);
}

Bytes Vct(uint8_t tableId, uint8_t version, uint16_t minor)
{
    return MakeSection(tableId, 0x20,
                       atsctest::VctBody({{9, minor, 4, minor, 0, uint16_t(0x200 + minor), {}}}),
                       version);
}

Bytes Nit(uint8_t version, uint16_t tsid)
{
    return MakeSection(0x40, 7, dvbtest::NitBody({{tsid, 7, {}}}), version);
}

Bytes Sdt(uint8_t version, uint16_t service)
{
    return MakeSection(0x42, 0x30, dvbtest::SdtBody(7, {{service, false, false, {}}}),
                       version);
}

} // namespace

TEST(StreamDataLifetime, ATSCTablesReplacedOrResetWhileHeld)
{
    struct Case
    {
        const char *name;
        std::function<const PSIPTable *(ATSCData &)> get;
        std::function<void(ATSCData &)> replace;
        std::function<bool(const PSIPTable *)> stillReadable;
    };
    const Case cases[] = {
        {"MGT replaced",
         [](ATSCData &sd) { return sd.GetCachedMGT(); },
         [](ATSCData &sd) { Feed(sd, Mgt(2), 0x1ffb); },
         [](const PSIPTable *t)
         { return static_cast<const MasterGuideTable *>(t)->TableCount() == 2; }},
        {"TVCT replaced",
         [](ATSCData &sd) { return sd.GetCachedTVCT(0x1ffb); },
         [](ATSCData &sd) { Feed(sd, Vct(0xc8, 2, 5), 0x1ffb); },
         [](const PSIPTable *t)
         { return static_cast<const VirtualChannelTable *>(t)->MinorChannel(0) == 1; }},
        {"CVCT replaced",
         [](ATSCData &sd) { return sd.GetCachedCVCT(0x1ffb); },
         [](ATSCData &sd) { Feed(sd, Vct(0xc9, 2, 6), 0x1ffb); },
         [](const PSIPTable *t)
         { return static_cast<const VirtualChannelTable *>(t)->MinorChannel(0) == 2; }},
        {"TVCT reset",
         [](ATSCData &sd) { return sd.GetCachedTVCT(0x1ffb); },
         [](ATSCData &sd) { sd.Reset(-1, -1); },
         [](const PSIPTable *t)
         { return static_cast<const VirtualChannelTable *>(t)->MinorChannel(0) == 1; }},
        {"MGT reset",
         [](ATSCData &sd) { return sd.GetCachedMGT(); },
         [](ATSCData &sd) { sd.Reset(-1, -1); },
         [](const PSIPTable *t)
         { return static_cast<const MasterGuideTable *>(t)->TableCount() == 2; }},
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ATSCData sd;
        Feed(sd, Mgt(1), 0x1ffb);
        Feed(sd, Vct(0xc8, 1, 1), 0x1ffb);
        Feed(sd, Vct(0xc9, 1, 2), 0x1ffb);

        const PSIPTable *held = c.get(sd);
        ASSERT_NE(nullptr, held);
        c.replace(sd);
        EXPECT_EQ(1, sd.Slated());
        EXPECT_TRUE(c.stillReadable(held));

        sd.ReturnCachedTable(held);
        EXPECT_EQ(0, sd.Slated());
        EXPECT_FALSE(sd.Counted(held));
    }
}

TEST(StreamDataLifetime, DVBSectionsReplacedOrResetWhileHeld)
{
    struct Case
    {
        const char *name;
        std::function<const PSIPTable *(DVBData &)> get;
        std::function<void(DVBData &)> replace;
        std::function<bool(const PSIPTable *)> stillReadable;
    };
    const Case cases[] = {
        {"SDT replaced",
         [](DVBData &sd) { return sd.GetCachedSDT(0x30, 0); },
         [](DVBData &sd) { Feed(sd, Sdt(2, 9), 0x11); },
         [](const PSIPTable *t)
         { return static_cast<const ServiceDescriptionTable *>(t)->ServiceID(0) == 1; }},
        {"SDT reset",
         [](DVBData &sd) { return sd.GetCachedSDT(0x30, 0); },
         [](DVBData &sd) { sd.Reset(); },
         [](const PSIPTable *t)
         { return static_cast<const ServiceDescriptionTable *>(t)->ServiceID(0) == 1; }},
        {"NIT replaced",
         [](DVBData &sd) { return sd.GetCachedNIT(0, true); },
         [](DVBData &sd) { Feed(sd, Nit(2, 0x31), 0x10); },
         [](const PSIPTable *t)
         { return static_cast<const NetworkInformationTable *>(t)->TSID(0) == 0x30; }},
        {"NIT reset",
         [](DVBData &sd) { return sd.GetCachedNIT(0, true); },
         [](DVBData &sd) { sd.Reset(); },
         [](const PSIPTable *t)
         { return static_cast<const NetworkInformationTable *>(t)->TSID(0) == 0x30; }},
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        DVBData sd;
        Feed(sd, Sdt(1, 1), 0x11);
        Feed(sd, Nit(1, 0x30), 0x10);

        const PSIPTable *held = c.get(sd);
        ASSERT_NE(nullptr, held);
        c.replace(sd);
        EXPECT_EQ(1, sd.Slated());
        EXPECT_TRUE(c.stillReadable(held));

        sd.ReturnCachedTable(held);
        EXPECT_EQ(0, sd.Slated());
        EXPECT_FALSE(sd.Counted(held));
    }
}

// Bouquets live by their shared pointers; a count taken for one and given
// back leaves nothing behind that a later table at the same address could
// inherit.
TEST(StreamDataLifetime, ReturnedBouquetsLeaveNoCount)
{
    DVBData sd;
    Feed(sd, MakeSection(0x4a, 0x20, dvbtest::NitBody({{4, 7, {}}})), 0x11);
    bat_vec_t bats = sd.GetCachedBATs();
    ASSERT_EQ(1u, bats.size());
    EXPECT_TRUE(sd.Counted(bats[0].get()));
    for (const bat_ptr_t &bat : bats)
        sd.ReturnCachedTable(bat.get());
    EXPECT_FALSE(sd.Counted(bats[0].get()));
    EXPECT_EQ(0, sd.Slated());
}

namespace {

// Empties the cache from inside its call and reads the table afterwards,
// as happens when another thread resets the stream data while the
// listeners run.
class ResettingListener : public ATSCMainStreamListener,
                          public DVBMainStreamListener
{
  public:
    ResettingListener(ATSCStreamData *atsc, DVBStreamData *dvb)
        : m_atsc(atsc), m_dvb(dvb) {}

    void HandleSTT(const SystemTimeTable *) override {}
    void HandleMGT(const MasterGuideTable *mgt) override
    {
        m_atsc->Reset(-1, -1);
        m_read += mgt->TableCount();
    }
    void HandleVCT(uint32_t, const VirtualChannelTable *vct) override
    {
        m_atsc->Reset(-1, -1);
        m_read += vct->ChannelCount();
    }
    void HandleTDT(const TimeDateTable *) override {}
    void HandleNIT(const NetworkInformationTable *nit) override
    {
        m_dvb->Reset();
        m_read += nit->TransportStreamCount();
    }
    void HandleSDT(uint32_t, const ServiceDescriptionTable *sdt) override
    {
        m_dvb->Reset();
        m_read += sdt->ServiceCount();
    }

    ATSCStreamData *m_atsc;
    DVBStreamData  *m_dvb;
    uint32_t        m_read {0};
};

} // namespace

TEST(StreamDataLifetime, TablesOutliveAResetDuringTheirListeners)
{
    {
        ATSCData sd;
        ResettingListener listener(&sd, nullptr);
        sd.AddATSCMainListener(&listener);
        Feed(sd, Mgt(1), 0x1ffb);
        Feed(sd, Vct(0xc8, 1, 1), 0x1ffb);
        Feed(sd, Vct(0xc9, 1, 2), 0x1ffb);
        // MGT entries, then one channel of each table.
        EXPECT_EQ(4u, listener.m_read);
        EXPECT_EQ(0, sd.Slated());
        EXPECT_FALSE(sd.HasCachedMGT());
        EXPECT_FALSE(sd.HasCachedAnyVCTs());
        sd.RemoveATSCMainListener(&listener);
    }
    {
        DVBData sd;
        ResettingListener listener(nullptr, &sd);
        sd.AddDVBMainListener(&listener);
        Feed(sd, Nit(1, 0x30), 0x10);
        Feed(sd, Sdt(1, 1), 0x11);
        EXPECT_EQ(2u, listener.m_read);
        EXPECT_EQ(0, sd.Slated());
        EXPECT_FALSE(sd.HasCachedAnyNIT());
        EXPECT_FALSE(sd.HasCachedAnySDTs());
        sd.RemoveDVBMainListener(&listener);
    }
}
