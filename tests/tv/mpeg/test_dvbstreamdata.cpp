#include <gtest/gtest.h>

#include <vector>

#include <QStringList>

#include "eithelper.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/dvbtables.h"
#include "mpeg/premieretables.h"
#include "dvbsectionutil.h"
#include "mpegtestutil.h"
#include "test_mpegstreamdata_util.h"
#include "zorvlogging.h"

using namespace mpegtest;
using namespace sdtest;
using namespace dvbtest;

namespace {

// The fuzz target takes inputs up to 64 KiB: whole packets below that.
const int kSeedBytes = 300 * 188;

// Everything a test feeds, kept as a seed of the scan stream data fuzz
// target.
Bytes g_fed;

void FeedSection(MPEGStreamData &sd, const Bytes &section, uint16_t pid)
{
    const Bytes packets = PacketBytes(Packetize(section, pid));
    g_fed.insert(g_fed.end(), packets.begin(), packets.end());
    Feed(sd, packets);
}

bool Handle(DVBStreamData &sd, uint32_t pid, const Bytes &section)
{
    return sd.HandleTables(pid, PSIPTable::ViewData(section.data()));
}

bool Redundant(const DVBStreamData &sd, uint32_t pid, const Bytes &section)
{
    return sd.IsRedundant(pid, PSIPTable::ViewData(section.data()));
}

class Recorder : public DVBMainStreamListener, public DVBOtherStreamListener,
                 public DVBEITStreamListener
{
  public:
    explicit Recorder(const QString &name = "r") : m_name(name) {}
    void HandleTDT(const TimeDateTable *) override { Add("TDT"); }
    void HandleNIT(const NetworkInformationTable *nit) override
    {
        Add(QString("NIT %1").arg(nit->Section()));
    }
    void HandleSDT(uint32_t tsid, const ServiceDescriptionTable *sdt) override
    {
        Add(QString("SDT %1 s%2 t%3").arg(tsid).arg(sdt->Section())
                .arg(sdt->TableID(), 0, 16));
    }
    void HandleNITo(const NetworkInformationTable *) override { Add("NITo"); }
    void HandleSDTo(uint32_t tsid, const ServiceDescriptionTable *) override
    {
        Add(QString("SDTo %1").arg(tsid));
    }
    void HandleBAT(const BouquetAssociationTable *bat) override
    {
        Add(QString("BAT %1").arg(bat->BouquetID()));
    }
    void HandleEIT(const DVBEventInformationTable *eit) override
    {
        Add(QString("EIT %1").arg(eit->TableID(), 0, 16));
    }
    void HandleEIT(const PremiereContentInformationTable *cit) override
    {
        Add(QString("CIT %1").arg(cit->ContentID()));
    }

    void Register(DVBStreamData &sd)
    {
        sd.AddDVBMainListener(this);
        sd.AddDVBOtherListener(this);
        sd.AddDVBEITListener(this);
    }
    void Add(const QString &what) { m_calls.push_back(m_name + ":" + what); }

    QString     m_name;
    QStringList m_calls;
};

class DVBStreamDataTest : public ::testing::Test
{
  protected:
    void SetUp(void) override { g_fed.clear(); }
    void TearDown(void) override
    {
        // An EIT helper and the EIT PIDs, fed a packet at a time.
        if (!g_fed.empty())
        {
            WriteSeed("fuzz_scanstreamdata",
                      QString("dvb-") + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                      QByteArray("\x05\x2f", 2) + ToByteArray(g_fed).left(kSeedBytes));
        }
    }
};

const Bytes kStart = {0xc0, 0x79, 0x12, 0x00, 0x00};

Bytes Eit(uint8_t tableId, uint16_t sid, uint8_t version = 0, uint8_t section = 0,
          uint8_t last = 0)
{
    return MakeSection(tableId, sid, EitBody(0x88, 0x1800, {{1, kStart, {0, 30, 0},
                                                             ShortEvent("News", "")}}),
                       version, section, last);
}

} // namespace

TEST_F(DVBStreamDataTest, NitSectionsAndVersions)
{
    DVBStreamData sd(1, 2, -1, 4, true);
    Recorder r;
    r.Register(sd);
    EXPECT_EQ(-1, sd.VersionNIT());
    EXPECT_EQ(-1, sd.VersionNITo());
    EXPECT_TRUE(sd.IsListeningPID(0x10));
    EXPECT_TRUE(sd.IsListeningPID(0x11));
    EXPECT_TRUE(sd.IsListeningPID(0x14));

    const Bytes s0 = MakeSection(0x40, 1, NitBody({{2, 1, {}}}), 3, 0, 1);
    const Bytes s1 = MakeSection(0x40, 1, NitBody({{3, 1, {}}}), 3, 1, 1);
    FeedSection(sd, s0, 0x10);
    EXPECT_FALSE(sd.HasAllNITSections());
    EXPECT_TRUE(sd.HasCachedAnyNIT());
    EXPECT_FALSE(sd.HasCachedAllNIT());
    FeedSection(sd, s1, 0x10);
    EXPECT_TRUE(sd.HasAllNITSections());
    EXPECT_TRUE(sd.HasCachedAllNIT());
    EXPECT_TRUE(Redundant(sd, 0x10, s0));
    FeedSection(sd, s0, 0x10);
    EXPECT_EQ(QStringList({"r:NIT 0", "r:NIT 1"}), r.m_calls);

    const Bytes v4 = MakeSection(0x40, 1, NitBody({{2, 1, {}}}), 4, 0, 1);
    EXPECT_FALSE(Redundant(sd, 0x10, v4));
    FeedSection(sd, v4, 0x10);
    EXPECT_EQ(4, sd.VersionNIT());
    EXPECT_TRUE(sd.NITSectionSeen(0));
    EXPECT_FALSE(sd.NITSectionSeen(1));
    EXPECT_FALSE(sd.HasAllNITSections());

    nit_vec_t nits = sd.GetCachedNIT(true);
    ASSERT_EQ(2u, nits.size());
    EXPECT_EQ(4u, nits[0]->Version());
    EXPECT_EQ(1u, nits[1]->Section());
    for (const NetworkInformationTable *nit : nits)
        sd.ReturnCachedTable(nit);

    // Other networks are versioned alike and never cached.
    const Bytes other = MakeSection(0x41, 9, NitBody({}), 1);
    FeedSection(sd, other, 0x10);
    FeedSection(sd, other, 0x10);
    EXPECT_EQ(1, r.m_calls.count("r:NITo"));
    EXPECT_TRUE(sd.HasAllNIToSections());
    EXPECT_EQ(1, sd.VersionNITo());

    sd.Reset();
    EXPECT_EQ(-1, sd.VersionNIT());
    EXPECT_FALSE(sd.HasCachedAnyNIT());
    EXPECT_TRUE(sd.IsListeningPID(0x14));
    EXPECT_FALSE(Redundant(sd, 0x10, s0));
}

TEST_F(DVBStreamDataTest, EitAcceptanceByPidAndNetwork)
{
    struct Case
    {
        const char *name;
        uint32_t    net;
        uint32_t    ts;
        uint16_t    pid;
        uint8_t     tableId;
        bool        handled;
        bool        redundantAfter;
    };
    const std::vector<Case> cases = {
        {"actual pf on the EIT pid", 1, 2, 0x12, 0x4e, true, true},
        {"schedule on the second pid", 1, 2, 0x0f02, 0x50, true, true},
        {"other schedule", 1, 2, 0x12, 0x60, true, true},
        {"private id on the EIT pid", 1, 2, 0x12, 0x80, true, false},
        {"standard id on a Dish pid", 1, 2, 0x0300, 0x4e, true, false},
        {"private id on a Dish pid", 1, 2, 0x0441, 0x81, true, true},
        {"operator pid, its network", 0x1800, 0x88, 0x03fa, 0x4f, true, true},
        {"operator pid, another network", 1, 2, 0x03fa, 0x4f, false, true},
        {"Dish pid 0x30", 1, 2, 0x30, 0x4e, false, false},
        {"Dish pid 0x47", 1, 2, 0x47, 0x80, false, false},
    };
    for (const Case &c : cases)
    {
        DVBStreamData sd(c.net, c.ts, -1, 0, false);
        Recorder r;
        r.Register(sd);
        EITHelper helper;
        sd.SetEITHelper(&helper);
        const Bytes eit = Eit(c.tableId, 0x101, 2);
        bool handled = false;
        const QByteArray log = Logged([&] { handled = Handle(sd, c.pid, eit); });
        EXPECT_EQ(c.handled, handled) << c.name;
        EXPECT_FALSE(log.contains("DVBStream")) << c.name;
        EXPECT_EQ(c.handled ? 1 : 0, r.m_calls.size()) << c.name;
        EXPECT_EQ(c.handled ? QStringList({"AddEIT DVB"}) : QStringList(),
                  helper.ReceivedTables()) << c.name;
        EXPECT_EQ(c.redundantAfter && c.handled, Redundant(sd, c.pid, eit)) << c.name;
        EXPECT_EQ(c.handled ? 2 : -1, sd.VersionEIT(c.tableId, 0x101)) << c.name;
    }
}

TEST_F(DVBStreamDataTest, EitWithoutConsumerIsOfferedAgain)
{
    DVBStreamData sd(1, 2, -1, 0, false);
    sd.AddListeningPID(0x12);
    const Bytes eit = Eit(0x50, 0x101, 1);
    EXPECT_TRUE(Handle(sd, 0x12, eit));
    EXPECT_EQ(-1, sd.VersionEIT(0x50, 0x101));
    EXPECT_FALSE(sd.EITSectionSeen(0x50, 0x101, 0));
    EXPECT_FALSE(Redundant(sd, 0x12, eit));

    Recorder r;
    sd.AddDVBEITListener(&r);
    FeedSection(sd, eit, 0x12);
    FeedSection(sd, eit, 0x12);
    EXPECT_EQ(QStringList({"r:EIT 50"}), r.m_calls);
}

TEST_F(DVBStreamDataTest, ContentInformationOnlyForItsNetwork)
{
    const Bytes cit = MakeSection(0xa0, 1, CitBody(77, {0x01, 0x30, 0x00}, {}), 3);
    for (uint32_t net : {0x85u, 0x86u})
    {
        DVBStreamData sd(net, 2, -1, 0, false);
        Recorder r;
        r.Register(sd);
        EITHelper helper;
        sd.SetEITHelper(&helper);
        sd.AddListeningPID(0x0b11);
        sd.AddListeningPID(0x0b12);
        EXPECT_EQ(net == 0x85, Handle(sd, 0x0b11, cit)) << net;
        FeedSection(sd, cit, 0x0b12); // redundant on the other pid as well
        if (net == 0x85)
        {
            EXPECT_EQ(QStringList({"r:CIT 77"}), r.m_calls);
            EXPECT_EQ(QStringList({"AddEIT Premiere"}), helper.ReceivedTables());
            EXPECT_EQ(3, sd.VersionCIT(77));
            EXPECT_TRUE(sd.CITSectionSeen(77, 0));
        }
        else
        {
            EXPECT_TRUE(r.m_calls.isEmpty());
            EXPECT_EQ(-1, sd.VersionCIT(77));
        }
    }
}

TEST_F(DVBStreamDataTest, EveryTableIdOnEveryPidIsSafe)
{
    for (uint32_t net : {0x85u, 0x1800u})
    {
        DVBStreamData sd(net, 0x88, 1, 0, true);
        Recorder r;
        r.Register(sd);
        EITHelper helper;
        sd.SetEITHelper(&helper);
        const uint16_t pids[] = {0x10, 0x11, 0x12, 0x14, 0x30, 0x40, 0x0300, 0x0441,
                                 0x0f02, 0x03fa, 0x0b11, 0x0b12};
        for (uint16_t pid : pids)
        {
            sd.AddListeningPID(pid);
            for (int id = 0; id < 0xff; ++id)
            {
                Handle(sd, pid, MakeSection(uint8_t(id), 1, {0, 0, 0, 0}));
                Handle(sd, pid, MakeSection(uint8_t(id), 1, {}));
                FeedSection(sd, MakeSection(uint8_t(id), 2, {0}), pid);
            }
        }
        sd.Reset();
    }
    SUCCEED();
}

TEST_F(DVBStreamDataTest, SdtOtherOfTheTunedTransportIsTheActualOne)
{
    DVBStreamData sd(0x233a, 0x1004, 5, 0, true);
    Recorder r;
    r.Register(sd);
    const Bytes mine = MakeSection(0x46, 0x1004, SdtBody(0x233a, {{5, true, false, {}}}), 1);
    const Bytes theirs = MakeSection(0x46, 0x1005, SdtBody(0x233a, {{6, false, false, {}}}), 1);
    FeedSection(sd, mine, 0x11);
    FeedSection(sd, theirs, 0x11);
    FeedSection(sd, theirs, 0x11);
    EXPECT_EQ(QStringList({"r:SDT 4100 s0 t42", "r:SDTo 4101"}), r.m_calls);
    EXPECT_TRUE(sd.HasCachedAllSDT(0x1004));
    EXPECT_FALSE(sd.HasCachedAnySDT(0x1005));
    EXPECT_TRUE(sd.HasEIT(5));
    EXPECT_FALSE(sd.HasEIT(6));
    EXPECT_EQ(1, sd.VersionSDTo(0x1004));
    EXPECT_TRUE(sd.HasAllSDToSections(0x1005));
}

TEST_F(DVBStreamDataTest, TimeDateTableEveryTime)
{
    DVBStreamData sd(1, 2, -1, 0, false);
    Recorder r;
    r.Register(sd);
    const double before = sd.TimeOffset();
    // 2020-01-01 00:00:00 UTC: MJD 58849.
    const Bytes tdt = TdtSection({0xe5, 0xe1, 0x00, 0x00, 0x00});
    FeedSection(sd, tdt, 0x14);
    FeedSection(sd, tdt, 0x14);
    EXPECT_EQ(QStringList({"r:TDT", "r:TDT"}), r.m_calls);
    EXPECT_NE(before, sd.TimeOffset());
    EXPECT_FALSE(Redundant(sd, 0x14, tdt));
    // TOT is not ours.
    EXPECT_FALSE(Handle(sd, 0x14, MakeSection(0x73, 0, {0, 0, 0, 0, 0, 0xf0, 0})));
}

TEST_F(DVBStreamDataTest, BouquetsGrowAndSurviveReset)
{
    DVBStreamData sd(1, 2, -1, 0, true);
    Recorder r;
    r.Register(sd);
    const Bytes b0 = MakeSection(0x4a, 0x20, NitBody({{1, 1, {}}}), 0, 0, 1);
    const Bytes b1 = MakeSection(0x4a, 0x20, NitBody({{2, 1, {}}}), 0, 1, 1);
    FeedSection(sd, b0, 0x11);
    EXPECT_FALSE(sd.HasAllBATSections(0x20));
    EXPECT_FALSE(sd.HasCachedBAT(0x20));
    EXPECT_FALSE(sd.HasCachedAllBATs());
    EXPECT_FALSE(sd.HasCachedBAT(0x21));
    FeedSection(sd, b1, 0x11);
    EXPECT_TRUE(sd.HasAllBATSections(0x20));
    EXPECT_TRUE(sd.HasCachedBAT(0x20));
    EXPECT_TRUE(sd.HasCachedAllBATs());
    EXPECT_FALSE(sd.HasCachedBAT(0x21));
    EXPECT_EQ(QStringList({"r:BAT 32", "r:BAT 32"}), r.m_calls);

    // A later version with more sections grows the bouquet's slots.
    const Bytes b3 = MakeSection(0x4a, 0x20, NitBody({{4, 1, {}}}), 1, 3, 3);
    FeedSection(sd, b3, 0x11);
    EXPECT_EQ(4u, sd.GetCachedBAT(0x20, true).size());
    EXPECT_FALSE(sd.HasCachedBAT(0x20));
    bat_ptr_t held = sd.GetCachedBAT(0x20, 3, true);
    ASSERT_TRUE(held);
    EXPECT_EQ(4u, held->TSID(0));
    sd.ReturnCachedTable(held.get());
    EXPECT_FALSE(sd.GetCachedBAT(0x20, 9, true));
    EXPECT_FALSE(sd.GetCachedBAT(0x99, 0, true));

    sd.Reset();
    EXPECT_TRUE(sd.HasCachedAnyBATs());
    bat_vec_t all = sd.GetCachedBATs();
    EXPECT_EQ(3u, all.size());
    for (const bat_ptr_t &bat : all)
        sd.ReturnCachedTable(bat.get());
    EXPECT_EQ(-1, sd.VersionBAT(0x20));
}

TEST_F(DVBStreamDataTest, EitPidSelection)
{
    DVBStreamData sd(0x85, 2, -1, 0, false);
    sd.SetDishNetEIT(true);
    sd.SetEITRate(1.0F);
    uint_vec_t none;
    uint_vec_t add;
    uint_vec_t del;
    EXPECT_FALSE(sd.HasEITPIDChanges(none)); // no service announced EIT yet
    EXPECT_FALSE(sd.GetEITPIDChanges(none, add, del));

    FeedSection(sd, MakeSection(0x42, 2, SdtBody(0x85, {{1, false, true, {}}})), 0x11);
    EXPECT_TRUE(sd.HasAnyEIT());
    EXPECT_TRUE(sd.HasEITPIDChanges(none));
    EXPECT_TRUE(sd.GetEITPIDChanges(none, add, del));
    uint_vec_t expected = {0x12, 0x0300, 0x0441};
    for (uint32_t pid = 0x30; pid <= 0x37; ++pid)
        expected.push_back(pid);
    for (uint32_t pid = 0x40; pid <= 0x47; ++pid)
        expected.push_back(pid);
    expected.insert(expected.end(), {0x0b11, 0x0b12, 0x0f02});
    EXPECT_EQ(expected, add);
    EXPECT_TRUE(del.empty());

    // Only whether the list is empty counts.
    const uint_vec_t justEit = {0x12};
    EXPECT_FALSE(sd.HasEITPIDChanges(justEit));

    sd.SetEITRate(0.4F);
    const uint_vec_t inUse = {0x12, 0x0441, 0x999};
    add.clear();
    EXPECT_TRUE(sd.HasEITPIDChanges(inUse));
    EXPECT_TRUE(sd.GetEITPIDChanges(inUse, add, del));
    EXPECT_TRUE(add.empty());
    EXPECT_EQ(uint_vec_t({0x12, 0x0441}), del);

    // The operator pid for its own network and transport.
    DVBStreamData mca(0x1800, 0x88, -1, 0, false);
    mca.SetEITRate(0.5F);
    FeedSection(mca, MakeSection(0x42, 0x88, SdtBody(0x1800, {{1, true, false, {}}})), 0x11);
    add.clear();
    del.clear();
    EXPECT_TRUE(mca.GetEITPIDChanges(none, add, del));
    EXPECT_EQ(uint_vec_t({0x12, 0x0f02, 0x03fa}), add);
}

TEST_F(DVBStreamDataTest, DesiredServiceReplaysTheCachedSdt)
{
    DVBStreamData sd(0, 0, -1, 0, true);
    Recorder r;
    r.Register(sd);
    FeedSection(sd, MakeSection(0x40, 7, NitBody({{0x30, 7, {}}})), 0x10);
    FeedSection(sd, MakeSection(0x42, 0x30, SdtBody(7, {{1, false, false, {}}}), 0, 1, 1), 0x11);
    FeedSection(sd, MakeSection(0x42, 0x30, SdtBody(7, {{2, false, false, {}}}), 0, 0, 1), 0x11);
    EXPECT_TRUE(sd.HasCachedAllSDT(0x30));
    EXPECT_TRUE(sd.HasCachedSDT());
    r.m_calls.clear();

    sd.SetDesiredService(7, 0x30, 2);
    EXPECT_EQ(QStringList({"r:SDT 48 s0 t42", "r:SDT 48 s1 t42"}), r.m_calls);
    EXPECT_EQ(2, sd.DesiredProgram());
    EXPECT_EQ(7u, sd.DesiredNetworkID());
    EXPECT_EQ(0x30u, sd.DesiredTransportID());
    EXPECT_TRUE(sd.HasCachedAnyNIT()); // no reset

    // Another network: reset with the new ids.
    r.m_calls.clear();
    sd.SetDesiredService(8, 0x30, 3);
    EXPECT_TRUE(r.m_calls.isEmpty());
    EXPECT_FALSE(sd.HasCachedAnyNIT());
    EXPECT_FALSE(sd.HasCachedAnySDTs());
    EXPECT_EQ(8u, sd.DesiredNetworkID());
    EXPECT_EQ(3, sd.DesiredProgram());
}

TEST_F(DVBStreamDataTest, HeldSectionsAndTheCurrentWarning)
{
    DVBStreamData sd(0, 0, -1, 6, true);
    FeedSection(sd, MakeSection(0x42, 0x30, SdtBody(7, {{1, false, false, {}}}), 0), 0x11);
    FeedSection(sd, MakeSection(0x40, 7, NitBody({{0x30, 7, {}}})), 0x10);

    // An SDT replaced while held stays valid and goes when it comes back.
    const ServiceDescriptionTable *held = sd.GetCachedSDT(0x30, 0);
    ASSERT_NE(nullptr, held);
    FeedSection(sd, MakeSection(0x42, 0x30, SdtBody(7, {{9, false, false, {}}}), 1), 0x11);
    EXPECT_EQ(1u, held->ServiceID(0));
    sd.ReturnCachedTable(held);
    sdt_vec_t sdts = sd.GetCachedSDTs();
    ASSERT_EQ(1u, sdts.size());
    EXPECT_EQ(9u, sdts[0]->ServiceID(0));
    sd.ReturnCachedSDTTables(sdts);
    EXPECT_TRUE(sdts.empty());

    // A NIT held across a reset, likewise.
    const NetworkInformationTable *nit = sd.GetCachedNIT(0, true);
    ASSERT_NE(nullptr, nit);
    sd.Reset();
    EXPECT_EQ(0x30u, nit->TSID(0));
    sd.ReturnCachedTable(nit);

    FeedSection(sd, MakeSection(0x40, 7, NitBody({{0x30, 7, {}}})), 0x10);
    const QByteArray log = Logged([&] {
        EXPECT_TRUE(sd.HasCachedAnyNIT(false));
        EXPECT_FALSE(sd.HasCachedAnySDT(0x30, false));
        EXPECT_TRUE(sd.GetCachedBATs(false).empty());
    });
    EXPECT_EQ(2, log.count("DVBStream[6]: Currently we ignore 'current' param"));
    EXPECT_EQ(3, log.count("Currently we ignore 'current' param"));
}
