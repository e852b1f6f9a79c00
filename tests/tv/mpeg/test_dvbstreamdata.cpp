#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QStringList>

#include "eithelper.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/dvbtables.h"
#include "mpeg/premieretables.h"
#include "mpeg/scanstreamdata.h"
#include "dvbsectionutil.h"
#include "mpegtestutil.h"
#include "test_mpegstreamdata_util.h"
#include "logging/zorvlogging.h"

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

// No line of the stream data or its tables among the captured ones (the
// capture also holds its own marker and the logger's start-up lines).
bool Silent(const QByteArray &log)
{
    return !log.contains("Stream[") && !log.contains("PSIP") &&
           !log.contains("PESPacket") && !log.contains("Table");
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
        {"actual pf on the operator pid", 0x1800, 0x88, 0x03fa, 0x4e, true, false},
        {"operator pid, another network", 1, 2, 0x03fa, 0x4f, false, true},
        {"operator pid, another transport", 0x1800, 0x89, 0x03fa, 0x60, false, true},
        {"private id on the second pid", 1, 2, 0x0f02, 0xfe, true, false},
        {"other schedule on a Dish pid", 1, 2, 0x0300, 0x6f, true, false},
        {"content table id on the EIT pid", 0x85, 2, 0x12, 0xa0, true, false},
        {"content table id, another pid", 0x85, 2, 0x0441, 0xa0, true, true},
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

TEST_F(DVBStreamDataTest, RedundancyByTableAndPid)
{
    const Bytes tdt = TdtSection({0xe5, 0xe1, 0x00, 0x00, 0x00});
    const Bytes tot = MakeSection(0x73, 0, {0, 0, 0, 0, 0, 0xf0, 0});
    struct Case
    {
        const char *name;
        uint32_t    net;
        Bytes       section;
        uint16_t    pid;
        bool        handled;
        bool        redundantAfter;
        const char *call;
    };
    const std::vector<Case> cases = {
        {"NIT", 1, MakeSection(0x40, 1, NitBody({}), 3), 0x10, true, true, "r:NIT 0"},
        {"NIT on another pid", 1, MakeSection(0x40, 1, NitBody({}), 3), 0x0b11, true, true,
         "r:NIT 0"},
        {"NIT other", 1, MakeSection(0x41, 9, NitBody({}), 3), 0x10, true, true, "r:NITo"},
        {"SDT", 1, MakeSection(0x42, 2, SdtBody(1, {}), 3), 0x11, true, true, "r:SDT 2 s0 t42"},
        {"SDT other", 1, MakeSection(0x46, 5, SdtBody(1, {}), 3), 0x11, true, true, "r:SDTo 5"},
        {"BAT", 1, MakeSection(0x4a, 7, NitBody({}), 3), 0x11, true, true, "r:BAT 7"},
        {"TDT", 1, tdt, 0x14, true, false, "r:TDT"},
        {"TOT", 1, tot, 0x14, false, false, nullptr},
        {"reserved id", 1, MakeSection(0x43, 1, NitBody({}), 3), 0x10, false, false, nullptr},
        {"content, another network", 1, MakeSection(0xa0, 1, CitBody(5, {0, 0, 0}, {}), 3),
         0x0b11, false, false, nullptr},
        {"content, its network", 0x85, MakeSection(0xa0, 1, CitBody(5, {0, 0, 0}, {}), 3),
         0x0b12, true, true, "r:CIT 5"},
    };
    for (const Case &c : cases)
    {
        DVBStreamData sd(c.net, 2, -1, 0, true);
        Recorder r;
        r.Register(sd);
        EXPECT_FALSE(Redundant(sd, c.pid, c.section)) << c.name;
        EXPECT_EQ(c.handled, Handle(sd, c.pid, c.section)) << c.name;
        EXPECT_EQ(c.redundantAfter, Redundant(sd, c.pid, c.section)) << c.name;
        // A redundant section is taken, and nobody hears of it again.
        EXPECT_EQ(c.handled, Handle(sd, c.pid, c.section)) << c.name;
        QStringList expected;
        if (c.call)
            expected.append(c.call);
        if (c.call && !c.redundantAfter)
            expected.append(c.call);
        EXPECT_EQ(expected, r.m_calls) << c.name;
    }
}

TEST_F(DVBStreamDataTest, EitOnTheOpenedDishPidsIsNotTaken)
{
    DVBStreamData sd(1, 2, -1, 0, true);
    Recorder r;
    r.Register(sd);
    EITHelper helper;
    sd.SetEITHelper(&helper);
    std::vector<uint16_t> pids;
    for (uint16_t pid = 0x30; pid <= 0x37; ++pid)
        pids.push_back(pid);
    for (uint16_t pid = 0x40; pid <= 0x47; ++pid)
        pids.push_back(pid);
    Logged([] {}); // lines of earlier tests still queued
    const QByteArray log = Logged([&] {
        for (uint16_t pid : pids)
        {
            sd.AddListeningPID(pid);
            for (uint8_t id : {0x4e, 0x4f, 0x50, 0x5f, 0x60, 0x6f, 0x80, 0xa0, 0xfe})
            {
                const Bytes eit = Eit(id, 0x101, 1);
                EXPECT_FALSE(Handle(sd, pid, eit)) << pid << " " << int(id);
                FeedSection(sd, eit, pid);
                EXPECT_EQ(-1, sd.VersionEIT(id, 0x101)) << pid << " " << int(id);
            }
        }
    });
    EXPECT_TRUE(Silent(log)) << log.constData();
    EXPECT_TRUE(r.m_calls.isEmpty());
    EXPECT_TRUE(helper.ReceivedTables().isEmpty());

    // The table rows do not look at the PID.
    EXPECT_TRUE(Handle(sd, 0x40, MakeSection(0x40, 1, NitBody({}))));
    EXPECT_EQ(QStringList({"r:NIT 0"}), r.m_calls);

    // The operator PID is checked for redundancy on every network.
    sd.SetVersionEIT(0x4f, 0x101, 1, 0);
    sd.SetEITSectionSeen(0x4f, 0x101, 0);
    EXPECT_TRUE(Redundant(sd, 0x03fa, Eit(0x4f, 0x101, 1)));
    EXPECT_FALSE(Handle(sd, 0x03fa, Eit(0x4f, 0x101, 2)));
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

    // The helper alone is a consumer too.
    sd.RemoveDVBEITListener(&r);
    EITHelper helper;
    sd.SetEITHelper(&helper);
    const Bytes other = Eit(0x51, 0x101, 4);
    EXPECT_TRUE(Handle(sd, 0x12, other));
    EXPECT_EQ(4, sd.VersionEIT(0x51, 0x101));
    EXPECT_TRUE(Redundant(sd, 0x12, other));
    EXPECT_EQ(QStringList({"AddEIT DVB"}), helper.ReceivedTables());
    sd.SetEITHelper(nullptr);
}

TEST_F(DVBStreamDataTest, ContentInformationOnlyForItsNetwork)
{
    const Bytes cit = MakeSection(0xa0, 1, CitBody(77, {0x01, 0x30, 0x00}, {}), 3);
    struct Case
    {
        uint32_t net;
        uint16_t pid;
        bool     handled;
    };
    const std::vector<Case> cases = {
        {0x85, 0x0b11, true}, {0x85, 0x0b12, true}, {0x85, 0x0b13, false},
        {0x85, 0x0b10, false}, {0x86, 0x0b11, false}, {0x86, 0x0b12, false},
    };
    for (const Case &c : cases)
    {
        DVBStreamData sd(c.net, 2, -1, 0, false);
        Recorder r;
        r.Register(sd);
        EITHelper helper;
        sd.SetEITHelper(&helper);
        sd.AddListeningPID(c.pid);
        EXPECT_EQ(c.handled, Handle(sd, c.pid, cit)) << c.net << " " << c.pid;
        FeedSection(sd, cit, c.pid); // redundant when handled before
        if (c.handled)
        {
            EXPECT_EQ(QStringList({"r:CIT 77"}), r.m_calls);
            EXPECT_EQ(QStringList({"AddEIT Premiere"}), helper.ReceivedTables());
            EXPECT_EQ(3, sd.VersionCIT(77));
            EXPECT_TRUE(sd.CITSectionSeen(77, 0));
        }
        else
        {
            EXPECT_TRUE(r.m_calls.isEmpty());
            EXPECT_TRUE(helper.ReceivedTables().isEmpty());
            EXPECT_EQ(-1, sd.VersionCIT(77));
        }
    }
}

TEST_F(DVBStreamDataTest, ContentInformationVersionsByContent)
{
    DVBStreamData sd(0x85, 2, -1, 0, false);
    sd.AddListeningPID(0x0b11);
    sd.AddListeningPID(0x0b12);
    const Bytes first = MakeSection(0xa0, 1, CitBody(77, {0, 0, 0}, {}), 3);

    // Without a consumer nothing is recorded, and the section comes again.
    EXPECT_TRUE(Handle(sd, 0x0b11, first));
    EXPECT_EQ(-1, sd.VersionCIT(77));
    EXPECT_FALSE(Redundant(sd, 0x0b11, first));

    Recorder r;
    sd.AddDVBEITListener(&r);
    struct Step
    {
        const char *name;
        Bytes       section;
        uint16_t    pid;
        bool        delivered;
    };
    const std::vector<Step> steps = {
        {"first", first, 0x0b11, true},
        {"repeat on the other pid", first, 0x0b12, false},
        {"another content, same version", MakeSection(0xa0, 1, CitBody(78, {0, 0, 0}, {}), 3),
         0x0b11, true},
        {"new version", MakeSection(0xa0, 1, CitBody(77, {0, 0, 0}, {}), 4), 0x0b11, true},
        {"new version again", MakeSection(0xa0, 1, CitBody(77, {0, 0, 0}, {}), 4), 0x0b12, false},
        {"table id extension does not key it", MakeSection(0xa0, 9, CitBody(77, {0, 0, 0}, {}), 4),
         0x0b11, false},
    };
    for (const Step &step : steps)
    {
        const int before = r.m_calls.size();
        FeedSection(sd, step.section, step.pid);
        EXPECT_EQ(step.delivered ? before + 1 : before, r.m_calls.size()) << step.name;
    }
    EXPECT_EQ(4, sd.VersionCIT(77));
    EXPECT_EQ(3, sd.VersionCIT(78));

    sd.Reset(0x85, 2, -1);
    EXPECT_EQ(-1, sd.VersionCIT(77));
    EXPECT_FALSE(sd.CITSectionSeen(77, 0));
    sd.RemoveDVBEITListener(&r);
}

TEST_F(DVBStreamDataTest, EveryTableIdOnEveryPidIsSafe)
{
    // Both networks with operator PIDs, and the scanner's join of the ATSC
    // and DVB dispatchers.
    std::vector<std::unique_ptr<DVBStreamData>> all;
    all.emplace_back(new DVBStreamData(0x85, 0x88, 1, 0, true));
    all.emplace_back(new DVBStreamData(0x1800, 0x88, 1, 0, true));
    all.emplace_back(new ScanStreamData(true));
    for (std::unique_ptr<DVBStreamData> &sd : all)
    {
        Recorder r;
        r.Register(*sd);
        EITHelper helper;
        sd->SetEITHelper(&helper);
        const uint16_t pids[] = {0x00, 0x10, 0x11, 0x12, 0x14, 0x30, 0x40, 0x0300, 0x0441,
                                 0x0f01, 0x0f02, 0x03fa, 0x0b11, 0x0b12, 0x1ffb};
        for (uint16_t pid : pids)
        {
            sd->AddListeningPID(pid);
            for (int id = 0; id <= 0xff; ++id)
            {
                Handle(*sd, pid, MakeSection(uint8_t(id), 1, {0, 0, 0, 0}));
                Handle(*sd, pid, MakeSection(uint8_t(id), 1, {}));
                FeedSection(*sd, MakeSection(uint8_t(id), 2, {0}), pid);
            }
        }
        sd->Reset();
        sd->SetEITHelper(nullptr);
        sd->RemoveDVBMainListener(&r);
        sd->RemoveDVBOtherListener(&r);
        sd->RemoveDVBEITListener(&r);
    }
    SUCCEED();
}

TEST_F(DVBStreamDataTest, SdtOtherOfTheTunedTransportIsTheActualOne)
{
    for (bool caching : {true, false})
    {
        DVBStreamData sd(0x233a, 0x1004, 5, 0, caching);
        Recorder r;
        r.Register(sd);
        const Bytes mine = MakeSection(0x46, 0x1004, SdtBody(0x233a, {{5, true, false, {}}}), 1);
        const Bytes theirs = MakeSection(0x46, 0x1005, SdtBody(0x233a, {{6, false, false, {}}}), 1);
        // Same transport id on another network: not ours.
        const Bytes elsewhere = MakeSection(0x46, 0x1004, SdtBody(0x233b, {{7, true, false, {}}}), 2);
        FeedSection(sd, mine, 0x11);
        FeedSection(sd, theirs, 0x11);
        FeedSection(sd, theirs, 0x11);
        FeedSection(sd, elsewhere, 0x11);
        EXPECT_EQ(QStringList({"r:SDT 4100 s0 t42", "r:SDTo 4101", "r:SDTo 4100"}), r.m_calls)
            << caching;
        EXPECT_EQ(caching, sd.HasCachedAllSDT(0x1004));
        EXPECT_FALSE(sd.HasCachedAnySDT(0x1005));
        if (caching)
        {
            // Cached as the actual transport's table.
            const ServiceDescriptionTable *sdt = sd.GetCachedSDT(0x1004, 0);
            ASSERT_NE(nullptr, sdt);
            EXPECT_EQ(uint32_t(TableID::SDT), sdt->TableID());
            EXPECT_TRUE(sdt->VerifyPSIP(true));
            EXPECT_EQ(5u, sdt->ServiceID(0));
            sd.ReturnCachedTable(sdt);
        }
        EXPECT_TRUE(sd.HasEIT(5));
        EXPECT_FALSE(sd.HasEIT(6));
        EXPECT_FALSE(sd.HasEIT(7));
        EXPECT_EQ(2, sd.VersionSDTo(0x1004));
        EXPECT_TRUE(sd.HasAllSDToSections(0x1005));
        EXPECT_EQ(-1, sd.VersionSDT(0x1004));

        // Version 0 is a version like any other.
        FeedSection(sd, MakeSection(0x46, 0x1006, SdtBody(0x233a, {}), 0, 0, 1), 0x11);
        EXPECT_EQ(0, sd.VersionSDTo(0x1006));
        EXPECT_FALSE(sd.HasAllSDToSections(0x1006));
        FeedSection(sd, MakeSection(0x46, 0x1006, SdtBody(0x233a, {}), 0, 1, 1), 0x11);
        EXPECT_TRUE(sd.HasAllSDToSections(0x1006));
    }
}

TEST_F(DVBStreamDataTest, SdtOtherThatCannotBeTurnedIsDropped)
{
    DVBStreamData sd(0x233a, 0x1004, 5, 0, true);
    Recorder r;
    r.Register(sd);
    Bytes broken = MakeSection(0x46, 0x1004, SdtBody(0x233a, {{5, true, false, {}}}), 3);
    broken.back() ^= 0xff;
    EXPECT_TRUE(Handle(sd, 0x11, broken));
    EXPECT_TRUE(r.m_calls.isEmpty());
    EXPECT_FALSE(sd.HasCachedAnySDT(0x1004));
    EXPECT_FALSE(sd.HasEIT(5));
    EXPECT_EQ(3, sd.VersionSDTo(0x1004));
    EXPECT_TRUE(sd.SDToSectionSeen(0x1004, 0));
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
    const double first = sd.TimeOffset();
    const double expected = 1577836800.0 - double(QDateTime::currentSecsSinceEpoch());
    EXPECT_NEAR(expected, first, 3600.0);
    // Three days later: the average of three offsets moves by one day.
    FeedSection(sd, TdtSection({0xe5, 0xe4, 0x00, 0x00, 0x00}), 0x14);
    EXPECT_NEAR(first + 86400.0, sd.TimeOffset(), 3600.0);
    EXPECT_EQ(3, r.m_calls.size());
    EXPECT_FALSE(Redundant(sd, 0x14, tdt));
    // TOT and ids nobody claims are not ours, and pass without a word.
    Logged([] {}); // lines of earlier tests still queued
    const QByteArray log = Logged([&] {
        for (uint8_t id : {0x43, 0x72, 0x73, 0x7e, 0x7f, 0xff})
            EXPECT_FALSE(Handle(sd, 0x14, MakeSection(id, 0, {0, 0, 0, 0, 0, 0xf0, 0})));
    });
    EXPECT_TRUE(Silent(log)) << log.constData();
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
    FeedSection(sd, MakeSection(0x42, 0x30, SdtBody(7, {{1, false, false, {}}}), 2), 0x11);
    FeedSection(sd, MakeSection(0x4a, 0x20, NitBody({{0x30, 7, {}}})), 0x11);

    // Each call with current false, how often it warns with the prefix and
    // how often with the bare text; it answers as for true.
    struct Case
    {
        const char            *name;
        std::function<void()>  call;
        int                    prefixed;
        int                    bare;
    };
    const std::vector<Case> cases = {
        {"HasCachedAnyNIT", [&] { EXPECT_TRUE(sd.HasCachedAnyNIT(false)); }, 1, 0},
        {"HasCachedAllNIT", [&] { EXPECT_TRUE(sd.HasCachedAllNIT(false)); }, 1, 0},
        {"GetCachedNIT section", [&] {
             const NetworkInformationTable *n = sd.GetCachedNIT(0, false);
             EXPECT_NE(nullptr, n);
             sd.ReturnCachedTable(n);
         }, 1, 0},
        {"GetCachedNIT all", [&] {
             nit_vec_t all = sd.GetCachedNIT(false);
             EXPECT_EQ(1u, all.size());
             for (const NetworkInformationTable *n : all)
                 sd.ReturnCachedTable(n);
         }, 256, 0},
        {"HasCachedAllSDT", [&] { EXPECT_TRUE(sd.HasCachedAllSDT(0x30, false)); }, 1, 0},
        {"HasCachedAnySDT", [&] { EXPECT_FALSE(sd.HasCachedAnySDT(0x31, false)); }, 1, 0},
        {"GetCachedSDT", [&] {
             const ServiceDescriptionTable *t = sd.GetCachedSDT(0x30, 0, false);
             EXPECT_NE(nullptr, t);
             sd.ReturnCachedTable(t);
         }, 1, 0},
        {"GetCachedSDTs", [&] {
             sdt_vec_t all = sd.GetCachedSDTs(false);
             EXPECT_EQ(1u, all.size());
             sd.ReturnCachedSDTTables(all);
         }, 1, 0},
        {"HasCachedSDT", [&] { EXPECT_TRUE(sd.HasCachedSDT(false)); }, 0, 0},
        {"HasCachedAnySDTs", [&] { EXPECT_TRUE(sd.HasCachedAnySDTs(false)); }, 0, 0},
        {"HasCachedAllBATs", [&] { EXPECT_TRUE(sd.HasCachedAllBATs(false)); }, 0, 0},
        {"HasCachedBAT", [&] { EXPECT_TRUE(sd.HasCachedBAT(0x20, false)); }, 0, 0},
        {"HasCachedAnyBATs", [&] { EXPECT_TRUE(sd.HasCachedAnyBATs(false)); }, 0, 0},
        {"GetCachedBAT bouquet", [&] { EXPECT_EQ(1u, sd.GetCachedBAT(0x20, false).size()); }, 0, 1},
        {"GetCachedBAT section", [&] {
             bat_ptr_t bat = sd.GetCachedBAT(0x20, 0, false);
             EXPECT_TRUE(bat);
             sd.ReturnCachedTable(bat.get());
         }, 0, 1},
        {"GetCachedBATs", [&] {
             bat_vec_t all = sd.GetCachedBATs(false);
             EXPECT_EQ(1u, all.size());
             for (const bat_ptr_t &bat : all)
                 sd.ReturnCachedTable(bat.get());
         }, 0, 1},
    };
    const QByteArray warning = "Currently we ignore 'current' param";
    for (const Case &c : cases)
    {
        const QByteArray log = Logged(c.call);
        const int prefixed = log.count("DVBStream[6]: " + warning);
        EXPECT_EQ(c.prefixed, prefixed) << c.name;
        EXPECT_EQ(c.bare, log.count(warning) - prefixed) << c.name;
        EXPECT_EQ(0, log.count("ReturnCachedTable")) << c.name;
    }
}

TEST_F(DVBStreamDataTest, HeldTablesOutliveRepeatedReplacement)
{
    DVBStreamData sd(0, 0, -1, 6, true);
    const NetworkInformationTable *first = nullptr;
    std::vector<const ServiceDescriptionTable *> held;
    for (uint8_t version = 0; version < 5; ++version)
    {
        FeedSection(sd, MakeSection(0x40, 7, NitBody({{uint16_t(0x30 + version), 7, {}}}),
                                    version), 0x10);
        FeedSection(sd, MakeSection(0x42, 0x30, SdtBody(7, {{uint16_t(version + 1), false,
                                                             false, {}}}), version), 0x11);
        if (!first)
            first = sd.GetCachedNIT(0, true);
        held.push_back(sd.GetCachedSDT(0x30, 0));
        // Twice: a table goes only with its last reference.
        held.push_back(sd.GetCachedSDT(0x30, 0));
    }
    sd.Reset();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0x30u, first->TSID(0));
    for (size_t i = 0; i < held.size(); ++i)
    {
        ASSERT_NE(nullptr, held[i]);
        EXPECT_EQ(uint32_t(i / 2 + 1), held[i]->ServiceID(0));
    }
    sd.ReturnCachedTable(first);
    for (const ServiceDescriptionTable *sdt : held)
        sd.ReturnCachedTable(sdt);
    EXPECT_FALSE(sd.HasCachedAnySDTs());
}
