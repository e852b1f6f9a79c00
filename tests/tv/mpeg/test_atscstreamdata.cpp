#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QStringList>

#include "eithelper.h"
#include "mpeg/atscstreamdata.h"
#include "mpeg/atsctables.h"
#include "mpeg/mpegdescriptors.h"
#include "mpeg/scte65tables.h"
#include "atscsectionutil.h"
#include "mpegtestutil.h"
#include "test_mpegstreamdata_util.h"
#include "logging/zorvlogging.h"

using namespace mpegtest;
using namespace sdtest;
using namespace atsctest;

namespace {

// The fuzz target takes inputs up to 64 KiB: whole packets below that.
const int kSeedBytes = 300 * 188;

// Everything a test feeds, kept as a seed of the stream data fuzz target.
Bytes g_fed;

void FeedSection(MPEGStreamData &sd, const Bytes &section, uint16_t pid = 0x1ffb)
{
    const Bytes packets = PacketBytes(Packetize(section, pid));
    g_fed.insert(g_fed.end(), packets.begin(), packets.end());
    Feed(sd, packets);
}

class Recorder : public ATSCMainStreamListener, public ATSCAuxStreamListener,
                 public ATSCEITStreamListener, public ATSC81EITStreamListener,
                 public SCTEMainStreamListener
{
  public:
    explicit Recorder(const QString &name) : m_name(name) {}
    void HandleSTT(const SystemTimeTable *) override { Add("STT"); }
    void HandleMGT(const MasterGuideTable *) override { Add("MGT"); }
    void HandleVCT(uint32_t tsid, const VirtualChannelTable *) override
    {
        Add(QString("VCT %1").arg(tsid));
    }
    void HandleTVCT(uint32_t, const TerrestrialVirtualChannelTable *) override { Add("TVCT"); }
    void HandleCVCT(uint32_t, const CableVirtualChannelTable *) override { Add("CVCT"); }
    void HandleRRT(const RatingRegionTable *) override { Add("RRT"); }
    void HandleDCCT(const DirectedChannelChangeTable *) override { Add("DCCT"); }
    void HandleDCCSCT(const DirectedChannelChangeSelectionCodeTable *) override { Add("DCCSCT"); }
    void HandleEIT(uint32_t pid, const EventInformationTable *) override
    {
        Add(QString("EIT %1").arg(pid, 0, 16));
    }
    void HandleETT(uint32_t, const ExtendedTextTable *) override { Add("ETT"); }
    void HandleAEIT(uint32_t, const AggregateEventInformationTable *) override { Add("AEIT"); }
    void HandleAETT(uint32_t, const AggregateExtendedTextTable *) override { Add("AETT"); }
    void HandleNIT(const SCTENetworkInformationTable *) override { Add("NIT"); }
    void HandleSTT(const SCTESystemTimeTable *) override { Add("SCTESTT"); }
    void HandleNTT(const NetworkTextTable *) override { Add("NTT"); }
    void HandleSVCT(const ShortVirtualChannelTable *) override { Add("SVCT"); }
    void HandlePIM(const ProgramInformationMessageTable *) override { Add("PIM"); }
    void HandlePNM(const ProgramNameMessageTable *) override { Add("PNM"); }
    void HandleADET(const AggregateDataEventTable *) override { Add("ADET"); }

    void Add(const QString &what) { m_calls.push_back(m_name + ":" + what); }
    static QStringList m_calls;
    QString m_name;
};
QStringList Recorder::m_calls;

void Register(ATSCStreamData &sd, Recorder &r)
{
    sd.AddATSCMainListener(&r);
    sd.AddATSCAuxListener(&r);
    sd.AddATSCEITListener(&r);
    sd.AddATSC81EITListener(&r);
    sd.AddSCTEMainListener(&r);
}

class ATSCStreamDataTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        Recorder::m_calls.clear();
        g_fed.clear();
    }
    void TearDown(void) override
    {
        // Caching and an EIT helper on, fed a packet at a time.
        if (!g_fed.empty())
        {
            WriteSeed("fuzz_atscstreamdata",
                      ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                      QByteArray("\x03\x2f", 2) + ToByteArray(g_fed).left(kSeedBytes));
        }
    }
};

} // namespace

TEST_F(ATSCStreamDataTest, DispatchInRegistrationOrder)
{
    ATSCStreamData sd(-1, -1, 3, false);
    Recorder a("a");
    Recorder b("b");
    Register(sd, a);
    Register(sd, b);
    sd.AddATSCMainListener(&a); // no duplicate

    FeedSection(sd, MakeSection(0xc7, 0, MgtBody({})));
    FeedSection(sd, MakeSection(0xc5, 0, {0, 0, 0, 0, 0, 0, 0}), 0x1ffc);
    FeedSection(sd, MakeSection(0xc0, 0, {0}), 0x1ffc);
    FeedSection(sd, MakeSection(0xc1, 0, {0}), 0x1ffc);
    EXPECT_EQ(QStringList({"a:MGT", "b:MGT", "a:SCTESTT", "b:SCTESTT"}),
              Recorder::m_calls);

    for (uint8_t id : {0x40, 0x41, 0x42, 0x46, 0x4a, 0x70, 0x73})
    {
        const QByteArray log = Logged([&] {
            Bytes s = MakeSection(id, 0, {0, 0});
            EXPECT_FALSE(sd.HandleTables(0x1ffb, PSIPTable::ViewData(s.data())));
        });
        EXPECT_FALSE(log.contains("Unknown table")) << int(id);
    }
    const QByteArray log = Logged([&] {
        Bytes s = MakeSection(0xc6, 0, {0, 0});
        EXPECT_FALSE(sd.HandleTables(0x1ffb, PSIPTable::ViewData(s.data())));
    });
    EXPECT_TRUE(log.contains("ATSCStream[3]: ATSCStreamData::HandleTables(): "
                             "Unknown table 0xc6"));
}

TEST_F(ATSCStreamDataTest, EveryTableIdIsSafe)
{
    ATSCStreamData sd(-1, -1, 0, true);
    Recorder r("r");
    Register(sd, r);
    EITHelper helper;
    sd.SetEITHelper(&helper);
    for (uint16_t pid : {0x1ffb, 0x1ffc})
    {
        for (int id = 0; id < 0x100; ++id)
        {
            if (id == 0xff)
                continue; // stuffing, not a section
            FeedSection(sd, MakeSection(uint8_t(id), 1, {0, 0, 0, 0}), pid);
            FeedSection(sd, MakeSection(uint8_t(id), 1, {0}), pid);
        }
    }
    SUCCEED();
}

TEST_F(ATSCStreamDataTest, EITPidsFollowMgtAndRate)
{
    ATSCStreamData sd(-1, -1, 0, false);
    sd.SetEITRate(0.5F);
    FeedSection(sd, MakeSection(0xc7, 0, MgtBody({
        {0x100, 0x1d00}, {0x101, 0x1d01}, {0x102, 0x1d02}, {0x103, 0x1d03},
        {0x200, 0x1e00}, {0x201, 0x1e01}})));
    uint_vec_t inUse = {0x1d00, 0x1d01, 0x1e00};
    EXPECT_TRUE(sd.HasEITPIDChanges(inUse));
    uint_vec_t add;
    uint_vec_t del;
    EXPECT_FALSE(sd.GetEITPIDChanges(inUse, add, del));
    EXPECT_FALSE(sd.HasEITPIDChanges(inUse));

    uint_vec_t none;
    EXPECT_TRUE(sd.GetEITPIDChanges(none, add, del));
    EXPECT_EQ(uint_vec_t({0x1d00, 0x1d01, 0x1e00}), add);

    sd.SetEITRate(0.0F);
    add.clear();
    del.clear();
    EXPECT_TRUE(sd.GetEITPIDChanges(inUse, add, del));
    EXPECT_EQ(inUse, del);
    EXPECT_TRUE(add.empty());
}

TEST_F(ATSCStreamDataTest, RedundancyAndMultiSectionCvct)
{
    ATSCStreamData sd(-1, -1, 0, true);
    Recorder r("r");
    Register(sd, r);
    EITHelper helper;
    sd.SetEITHelper(&helper);

    const Bytes s0 = MakeSection(0xc9, 0x10, VctBody({{7, 1, 4, 3, 0x00, 0x100, {}},
                                                     {7, 2, 4, 4, 0x12, 0x101, {}}}),
                                 2, 0, 1);
    const Bytes s1 = MakeSection(0xc9, 0x10, VctBody({{7, 3, 4, 5, 0x00, 0x102, {}},
                                                     {2, 0, 1, 6, 0x00, 0x103, {}}}),
                                 2, 1, 1);
    verboseMask |= VB_EIT;
    const QByteArray log = Logged([&] {
        FeedSection(sd, s0);
        FeedSection(sd, s1);
        FeedSection(sd, s1); // redundant now
    });
    EXPECT_TRUE(log.contains("Adding Source #256 ATSC chan 7-1"));
    EXPECT_TRUE(log.contains("ATSC chan 7-2 is hidden in guide"));
    EXPECT_TRUE(log.contains("Ignoring NTSC chan 2-0"));
    EXPECT_EQ(2, Recorder::m_calls.count("r:CVCT"));
    EXPECT_EQ(0x70001u, sd.GetATSCMajorMinor(0x100));
    EXPECT_EQ(0u, sd.GetATSCMajorMinor(0x101));
    EXPECT_EQ(0x70003u, sd.GetATSCMajorMinor(0x102));
    EXPECT_EQ(0u, sd.GetATSCMajorMinor(0x103));
    EXPECT_TRUE(sd.HasCachedCVCT(0x1ffb));
    cvct_vec_t cvcts = sd.GetCachedCVCTs();
    EXPECT_EQ(2u, cvcts.size());
    sd.ReturnCachedCVCTTables(cvcts);

    // EIT: with a consumer versioned by section; ETT and STT every time.
    sd.AddListeningPID(0x1d00);
    sd.AddListeningPID(0x1e00);
    const Bytes eit = MakeSection(0xcb, 0x100, {0, 0}, 1);
    const Bytes eitOther = MakeSection(0xcb, 0x999, {0, 0}, 1);
    FeedSection(sd, eit, 0x1d00);
    FeedSection(sd, eit, 0x1d00);
    FeedSection(sd, eitOther, 0x1d00);
    const Bytes ett = MakeSection(0xcc, 0, {0, 0x01, 0x00, 0x00, 0x06, 0});
    FeedSection(sd, ett, 0x1e00);
    FeedSection(sd, ett, 0x1e00);
    EXPECT_EQ(2, Recorder::m_calls.count("r:EIT 1d00"));
    EXPECT_EQ(2, Recorder::m_calls.count("r:ETT"));
    EXPECT_EQ(QStringList({"AddEIT ATSC 7.1", "AddETT 7.1", "AddETT 7.1"}),
              helper.ReceivedTables());

    const Bytes stt = MakeSection(0xcd, 0, {0, 0, 0, 0, 100, 18, 0, 0});
    FeedSection(sd, stt);
    FeedSection(sd, stt);
    EXPECT_EQ(2, Recorder::m_calls.count("r:STT"));
    EXPECT_EQ(18, sd.GPSOffset());

    // RRT redundant by version, and still after a reset.
    const Bytes rrt = MakeSection(0xca, 0xff01, {0, 0}, 4);
    FeedSection(sd, rrt);
    FeedSection(sd, rrt);
    EXPECT_EQ(1, Recorder::m_calls.count("r:RRT"));
    sd.Reset(-1, -1);
    EXPECT_TRUE(sd.IsListeningPID(0x1ffb));
    EXPECT_FALSE(sd.IsListeningPID(0x1ffc));
    EXPECT_FALSE(sd.HasCachedMGT());
    EXPECT_FALSE(sd.HasATSCMajorMinorMap());
    EXPECT_TRUE(sd.IsRedundant(0x1ffb, PSIPTable::ViewData(rrt.data())));
}

TEST_F(ATSCStreamDataTest, EitWithoutConsumerLeavesNoVersion)
{
    ATSCStreamData sd(-1, -1, 0, false);
    const Bytes eit = MakeSection(0xcb, 0x100, {0, 0}, 1);
    FeedSection(sd, eit, 0x1ffb);
    EXPECT_EQ(-1, sd.VersionEIT(0x1ffb, 0x100));
    EXPECT_FALSE(sd.IsRedundant(0x1ffb, PSIPTable::ViewData(eit.data())));
}

TEST_F(ATSCStreamDataTest, DesiredChannelAndHeldTables)
{
    ATSCStreamData sd(-1, -1, 0, true);
    FeedSection(sd, MakeSection(0xc7, 0, MgtBody({{0x0000, 0x1ffb}, {0x0002, 0x1ffb}})));
    FeedSection(sd, MakeSection(0xc8, 0x20, VctBody({{9, 1, 4, 11, 0, 0x200, {}}}), 1));
    FeedSection(sd, MakeSection(0xc9, 0x21, VctBody({{9, 1, 4, 12, 0, 0x201, {}},
                                                   {9, 2, 4, 13, 0, 0x202, {}}}), 1));
    EXPECT_TRUE(sd.HasCachedAllTVCTs());
    EXPECT_TRUE(sd.HasCachedAllVCTs());

    sd.SetDesiredChannel(9, 1);
    EXPECT_EQ(11, sd.DesiredProgram());
    sd.SetDesiredChannel(9, 2);
    EXPECT_EQ(13, sd.DesiredProgram());
    EXPECT_EQ(9, sd.DesiredMajorChannel());

    // A TVCT replaced while held stays valid until it comes back.
    const TerrestrialVirtualChannelTable *held = sd.GetCachedTVCT(0x1ffb);
    ASSERT_NE(nullptr, held);
    FeedSection(sd, MakeSection(0xc8, 0x20, VctBody({{9, 5, 4, 15, 0, 0x205, {}}}), 2));
    EXPECT_EQ(9u, held->MajorChannel(0));
    EXPECT_EQ(1u, held->MinorChannel(0));
    sd.ReturnCachedTable(held);
    const TerrestrialVirtualChannelTable *now = sd.GetCachedTVCT(0x1ffb);
    ASSERT_NE(nullptr, now);
    EXPECT_EQ(5u, now->MinorChannel(0));
    sd.ReturnCachedTable(now);

    const QByteArray log = Logged([&] { EXPECT_TRUE(sd.HasCachedAnyTVCTs(false)); });
    EXPECT_TRUE(log.contains("Currently we ignore 'current' param"));

    sd.SetDesiredChannel(40, 1); // unknown: resets
    EXPECT_FALSE(sd.HasCachedMGT());
    EXPECT_EQ(40, sd.DesiredMajorChannel());
}

TEST_F(ATSCStreamDataTest, SingleProgramPmtGainsCaptionDescriptors)
{
    const Bytes chanCaption = Descriptor(0x86, {0xc1, 0x01});
    const Bytes tableCaption = Descriptor(0x86, {0xc1, 0x02});
    const Bytes other = Descriptor(0xa0, {0x00});

    struct Case { const char *name; Bytes programInfo; int captions; };
    const std::vector<Case> cases = {
        {"added", {}, 2},
        {"pmt has its own", Descriptor(0x86, {0xc1, 0x09}), 1},
    };
    for (const Case &c : cases)
    {
        ATSCStreamData sd(-1, -1, 0, true);
        FeedSection(sd, MakeSection(0xc8, 0x20, VctBody({
            {9, 1, 4, 3, 0, 0x200, Concat({chanCaption, other})},
            {9, 2, 4, 4, 0, 0x201, Descriptor(0x86, {0xc1, 0x07})}},
            tableCaption), 1));
        sd.SetDesiredProgram(3);
        FeedSection(sd, PATSection(0x20, 0, {{3, 0x100}}), 0);
        FeedSection(sd, PMTSection(3, 0, 0x101, c.programInfo,
                                   {{0x02, 0x101, {}}}), 0x100);
        const ProgramMapTable *pmt = sd.PMTSingleProgram();
        ASSERT_NE(nullptr, pmt) << c.name;
        const DescriptorList list =
            MPEGDescriptor::Parse(pmt->ProgramInfo(), pmt->ProgramInfoLength());
        int captions = 0;
        bool foreign = false;
        for (const unsigned char *d : list)
        {
            if (d[0] == 0x86)
            {
                ++captions;
                foreign |= d[3] == 0x07;
            }
        }
        EXPECT_EQ(c.captions, captions) << c.name;
        EXPECT_FALSE(foreign) << c.name;
    }
}
