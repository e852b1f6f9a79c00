// The demultiplexer fed on one thread while others change its PID sets,
// desired program and encryption tests, with listeners that call back into
// it; the ATSC and DVB variants the same way with their own tables, caches
// and replays of the cached tables from the changing thread. Meant to run
// under the thread sanitizer as well (a build with -fsanitize=thread); in a
// normal build it checks that nothing breaks.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "atscsectionutil.h"
#include "eithelper.h"
#include "mpeg/atscstreamdata.h"
#include "mpeg/atsctables.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/dvbtables.h"
#include "dvbsectionutil.h"
#include "test_mpegstreamdata_util.h"

using namespace mpegtest;
using namespace sdtest;
using namespace atsctest;

namespace {

const Bytes kCA = Descriptor(0x09, { 0x0b, 0x00, 0xe1, 0xf0 });

// The sections a variant of the stream data adds to each round, as
// packets, given the round's version.
using ExtraTables = std::function<std::vector<TSPacket>(uint8_t version, uint8_t &cc)>;

// One round of the stream: PAT, CAT, the PMTs of programs 1 and 2, the
// variant's own tables and packets of the streams, the tables at the given
// version.
Bytes Round(uint8_t version, uint8_t &cc, const ExtraTables &extra)
{
    std::vector<TSPacket> pkts;
    auto add = [&pkts](const std::vector<TSPacket> &more)
        { pkts.insert(pkts.end(), more.begin(), more.end()); };
    if (extra)
        add(extra(version, cc));

    add(Packetize(PATSection(9, version, { { 1, 0x100 }, { 2, 0x200 } }), 0, cc));
    add(Packetize(CATSection(version, kCA), 1, cc));
    add(Packetize(PMTSection(1, version, 0x101, kCA,
                             { { 0x02, 0x101, {} }, { 0x03, 0x102, {} },
                               { 0x06, 0x103, Descriptor(0x56, { 'e', 'n', 'g', 9, 0 }) } }),
                  0x100, cc));
    add(Packetize(PMTSection(2, version, 0x201, {},
                             { { 0x02, 0x201, {} }, { 0x03, 0x202, {} } }),
                  0x200, cc));
    for (int i = 0; i < 12; ++i)
    {
        // Runs of clear packets with a scrambled one now and then.
        const uint8_t scrambling = (i % 11 == 10) ? 2 : 0;
        for (uint16_t pid : { 0x101, 0x102, 0x103, 0x201, 0x202 })
            pkts.push_back(MakePacket(pid, Bytes(20, uint8_t(i)), i == 0, cc, scrambling));
        cc = (cc + 1) & 0xf;
    }
    cc = (cc + 1) & 0xf;
    return PacketBytes(pkts);
}

// Starts a decryption test from every PMT it hears, as the signal monitor
// does, under the listener lock.
class TestingListener : public RecordingListener
{
  public:
    explicit TestingListener(MPEGStreamData &sd) : m_sd(sd) {}
    void HandlePMT(uint32_t pnum, const ProgramMapTable *pmt) override
    {
        m_pmts++;
        m_sd.TestDecryption(pmt);
        (void)pnum;
    }
    void HandlePAT(const ProgramAssociationTable *) override { m_pats++; }
    void HandleCAT(const ConditionalAccessTable *) override {}
    void HandleEncryptionStatus(uint32_t pnum, bool) override
    {
        m_status++;
        (void)m_sd.IsProgramDecrypted(pnum);
    }
    bool ProcessTSPacket(const TSPacket &) override { m_packets++; return true; }
    bool ProcessVideoTSPacket(const TSPacket &) override { m_packets++; return true; }
    bool ProcessAudioTSPacket(const TSPacket &) override { m_packets++; return true; }

    MPEGStreamData   &m_sd;
    std::atomic<int>  m_pmts {0};
    std::atomic<int>  m_pats {0};
    std::atomic<int>  m_status {0};
    std::atomic<int>  m_packets {0};
};

// Takes itself off the list from inside its own call.
class LeavingListener : public RecordingListener
{
  public:
    explicit LeavingListener(MPEGStreamData &sd) : m_sd(sd) {}
    void HandlePAT(const ProgramAssociationTable *) override
    {
        m_calls++;
        m_sd.RemoveMPEGListener(this);
    }
    void HandleSingleProgramPAT(ProgramAssociationTable *pat, bool) override
    {
        if (pat)
            (void)pat->ProgramPID(0);
        m_sd.RemoveMPEGSPListener(this);
    }
    void HandleSingleProgramPMT(ProgramMapTable *pmt, bool) override
    {
        if (pmt)
            (void)pmt->StreamCount();
    }
    MPEGStreamData   &m_sd;
    std::atomic<int>  m_calls {0};
};

// Queries the ATSC stream data back from inside its calls, as the signal
// monitor and the scanner do.
class ATSCQuerier : public ATSCMainStreamListener, public ATSCEITStreamListener
{
  public:
    explicit ATSCQuerier(ATSCStreamData &sd) : m_sd(sd)
    {
        m_sd.AddATSCMainListener(this);
        m_sd.AddATSCEITListener(this);
    }
    ~ATSCQuerier() override
    {
        m_sd.RemoveATSCMainListener(this);
        m_sd.RemoveATSCEITListener(this);
    }
    void HandleSTT(const SystemTimeTable *) override { m_calls++; }
    void HandleMGT(const MasterGuideTable *) override
    {
        m_calls++;
        (void)m_sd.HasCachedAllVCTs();
    }
    void HandleVCT(uint32_t tsid, const VirtualChannelTable *) override
    {
        m_calls++;
        if (tsid % 2)
            m_sd.SetVersionTVCT(tsid, -1);
    }
    void HandleEIT(uint32_t, const EventInformationTable *eit) override
    {
        m_calls++;
        (void)m_sd.GetATSCMajorMinor(eit->SourceID());
    }
    void HandleETT(uint32_t, const ExtendedTextTable *) override { m_calls++; }

    ATSCStreamData   &m_sd;
    std::atomic<int>  m_calls {0};
};

// Queries the DVB stream data back from inside its calls, as the signal
// monitor and the scanner do.
class DVBQuerier : public DVBMainStreamListener, public DVBOtherStreamListener,
                   public DVBEITStreamListener
{
  public:
    explicit DVBQuerier(DVBStreamData &sd) : m_sd(sd)
    {
        m_sd.AddDVBMainListener(this);
        m_sd.AddDVBOtherListener(this);
        m_sd.AddDVBEITListener(this);
    }
    ~DVBQuerier() override
    {
        m_sd.RemoveDVBMainListener(this);
        m_sd.RemoveDVBOtherListener(this);
        m_sd.RemoveDVBEITListener(this);
    }
    void HandleTDT(const TimeDateTable *) override { m_calls++; }
    void HandleNIT(const NetworkInformationTable *) override
    {
        m_calls++;
        (void)m_sd.HasCachedSDT();
    }
    void HandleSDT(uint32_t tsid, const ServiceDescriptionTable *) override
    {
        m_calls++;
        // Have the next SDT of the transport handled again, as the signal
        // monitor does.
        m_sd.SetVersionSDT(tsid, -1, 0);
    }
    void HandleNITo(const NetworkInformationTable *) override { m_calls++; }
    void HandleSDTo(uint32_t, const ServiceDescriptionTable *) override { m_calls++; }
    void HandleBAT(const BouquetAssociationTable *) override
    {
        m_calls++;
        (void)m_sd.HasCachedAllBATs();
    }
    void HandleEIT(const DVBEventInformationTable *eit) override
    {
        m_calls++;
        (void)m_sd.HasEIT(eit->ServiceID());
    }
    void HandleEIT(const PremiereContentInformationTable *) override { m_calls++; }

    DVBStreamData    &m_sd;
    std::atomic<int>  m_calls {0};
};

} // namespace

// Feeds sd on one thread while two others change its PID sets, desired
// program, encryption tests and listeners; changeMore runs in the changing
// thread's loop with the loop count, for the variant's own calls.
void FeedWhileOthersChangeTheState(MPEGStreamData &sd, const char *seedName,
                                   const ExtraTables &extra,
                                   const std::function<void(int)> &changeMore)
{
    // The logger is not what is under test here; quiet, the sanitizer
    // reports only the stream data.
    const uint64_t savedMask = verboseMask;
    verboseMask = 0;

    TestingListener tester(sd);
    LeavingListener leaver(sd);
    tester.RegisterAll(sd);
    sd.AddMPEGListener(&leaver);
    sd.AddMPEGSPListener(&leaver);

    const int kRounds = 300;
    std::vector<Bytes> rounds;
    uint8_t cc = 0;
    for (int r = 0; r < 32; ++r)
        rounds.push_back(Round(uint8_t(r), cc, extra));
    if (!extra)
    {
        // Settings: ignore CRC, caching, desired program 1, pieces of 401 bytes.
        WriteSeed("fuzz_streamdata", seedName,
                  QByteArray("\x07\x64", 2) + ToByteArray(Concat({ rounds[0], rounds[1] })));
    }

    std::atomic<bool> done {false};

    std::thread feeder([&]()
    {
        for (int r = 0; r < kRounds; ++r)
        {
            const Bytes &round = rounds[size_t(r) % rounds.size()];
            // In odd pieces, so that packets straddle the buffers.
            size_t pos = 0;
            size_t piece = 1000 + size_t(r % 7) * 61;
            Bytes pending;
            while (pos < round.size())
            {
                const size_t n = std::min(piece, round.size() - pos);
                pending.insert(pending.end(), round.begin() + long(pos),
                               round.begin() + long(pos + n));
                pos += n;
                const int left = sd.ProcessData(pending.data(), int(pending.size()));
                pending.erase(pending.begin(), pending.end() - left);
            }
        }
        done = true;
    });

    std::thread changer([&]()
    {
        int i = 0;
        while (!done)
        {
            ++i;
            sd.AddWritingPID(0x300 + uint32_t(i % 4));
            sd.RemoveWritingPID(0x300 + uint32_t((i + 2) % 4));
            sd.AddListeningPID(0x200);
            if (i % 50 == 0)
                sd.SetDesiredProgram(i % 100 ? 1 : 2);
            if (i % 97 == 0)
                sd.SetRecordingType(i % 2 ? "tv" : "all");
            if (i % 20 == 0)
            {
                sd.AddMPEGListener(&leaver);
                sd.AddMPEGSPListener(&leaver);
            }
            pid_map_t pids;
            sd.GetPIDs(pids);
            pat_vec_t pats = sd.GetCachedPATs();
            for (const ProgramAssociationTable *pat : pats)
                (void)pat->FindPID(1);
            sd.ReturnCachedPATTables(pats);
            pmt_map_t pmts = sd.GetCachedPMTMap();
            sd.ReturnCachedPMTTables(pmts);
            (void)sd.HasCachedAllPMTs();
            (void)sd.VersionPATSingleProgram();
            (void)sd.TimeOffset();
            if (changeMore)
                changeMore(i);
            std::this_thread::yield();
        }
    });

    std::thread flipper([&]()
    {
        int i = 0;
        while (!done)
        {
            ++i;
            sd.AddEncryptionTestPID(2, 0x201, true);
            sd.AddEncryptionTestPID(2, 0x202, false);
            (void)sd.IsEncryptionTestPID(0x101);
            (void)sd.IsProgramEncrypted(1);
            if (i % 3 == 0)
                sd.RemoveEncryptionTestPIDs(2);
            if (i % 7 == 0)
                sd.ResetDecryptionMonitoringState();
            sd.UpdateTimeOffset(uint64_t(1000000 + i));
            std::this_thread::yield();
        }
    });

    feeder.join();
    changer.join();
    flipper.join();
    verboseMask = savedMask;

    EXPECT_GT(tester.m_pats.load(), 0);
    EXPECT_GT(tester.m_pmts.load(), 0);
    EXPECT_GT(tester.m_packets.load(), 0);
    EXPECT_GT(leaver.m_calls.load(), 0);

    // The listeners go before the stream data.
    tester.UnregisterAll(sd);
    sd.RemoveMPEGListener(&leaver);
    sd.RemoveMPEGSPListener(&leaver);
}

TEST(MPEGStreamDataThreads, FeedingWhileOthersChangeTheState)
{
    TestStreamData sd(1, true);
    FeedWhileOthersChangeTheState(sd, "tables-and-streams", nullptr, nullptr);
}

TEST(MPEGStreamDataThreads, ATSCFeedingWhileOthersChangeTheState)
{
    ATSCStreamData sd(-1, -1, 1, true);
    sd.SetDesiredProgram(1);
    EITHelper helper;
    sd.SetEITHelper(&helper);
    sd.SetEITRate(1.0F);
    ATSCQuerier querier(sd);

    auto extra = [](uint8_t version, uint8_t &cc)
    {
        const uint8_t v = version & 0x1f;
        std::vector<TSPacket> pkts;
        auto add = [&pkts](const std::vector<TSPacket> &more)
            { pkts.insert(pkts.end(), more.begin(), more.end()); };
        add(Packetize(MakeSection(0xc7, 0, MgtBody({{0x0000, 0x1ffb},
                                                    {0x0100, 0x1d00}}), v),
                      0x1ffb, cc));
        cc = (cc + 1) & 0xf;
        add(Packetize(MakeSection(0xc8, 9, VctBody({{7, 1, 4, 1, 0, 0x100, {}},
                                                    {7, 2, 4, 2, 0, 0x101, {}}}),
                                  v), 0x1ffb, cc));
        cc = (cc + 1) & 0xf;
        add(Packetize(MakeSection(0xcd, 0, {0, 0, 0, 0, 100, 18, 0, 0}), 0x1ffb, cc));
        cc = (cc + 1) & 0xf;
        add(Packetize(MakeSection(0xcb, 0x100, {0, 0}, v), 0x1d00, cc));
        cc = (cc + 1) & 0xf;
        return pkts;
    };
    auto more = [&sd](int i)
    {
        uint_vec_t inUse;
        uint_vec_t add;
        uint_vec_t del;
        if (sd.HasEITPIDChanges(inUse))
            sd.GetEITPIDChanges(inUse, add, del);
        for (uint32_t pid : add)
            sd.AddListeningPID(pid);
        tvct_vec_t tvcts = sd.GetCachedTVCTs();
        for (const TerrestrialVirtualChannelTable *tvct : tvcts)
            (void)tvct->Find(7, 1);
        sd.ReturnCachedTVCTTables(tvcts);
        const MasterGuideTable *mgt = sd.GetCachedMGT();
        sd.ReturnCachedTable(mgt);
        (void)sd.HasCachedAllVCTs();
        (void)sd.GetATSCMajorMinor(0x100);
        (void)sd.GPSOffset();
        (void)sd.VersionMGT();
        // Replays the cached tables from this thread once they are there.
        if (i % 64 == 0 && sd.HasCachedAllTVCTs())
            sd.SetDesiredChannel(7, i % 128 ? 1 : 2);
    };
    FeedWhileOthersChangeTheState(sd, "atsc", extra, more);
    EXPECT_GT(querier.m_calls.load(), 0);
}

TEST(MPEGStreamDataThreads, DVBFeedingWhileOthersChangeTheState)
{
    DVBStreamData sd(0x85, 9, 1, 1, true);
    EITHelper helper;
    sd.SetEITHelper(&helper);
    sd.SetEITRate(1.0F);
    sd.SetDishNetEIT(true);
    DVBQuerier querier(sd);

    auto extra = [](uint8_t version, uint8_t &cc)
    {
        using namespace dvbtest;
        const uint8_t v = version & 0x1f;
        std::vector<TSPacket> pkts;
        auto add = [&pkts, &cc](const Bytes &section, uint16_t pid)
        {
            const std::vector<TSPacket> more = Packetize(section, pid, cc);
            pkts.insert(pkts.end(), more.begin(), more.end());
            cc = (cc + 1) & 0xf;
        };
        add(MakeSection(0x40, 0x85, NitBody({{9, 0x85, {}}, {10, 0x85, {}}}), v), 0x10);
        add(MakeSection(0x42, 9, SdtBody(0x85, {{1, true, true, {}}}), v, 0, 1), 0x11);
        add(MakeSection(0x42, 9, SdtBody(0x85, {{2, true, false, {}}}), v, 1, 1), 0x11);
        add(MakeSection(0x46, 10, SdtBody(0x85, {{3, false, false, {}}}), v), 0x11);
        add(MakeSection(0x4a, 0x20, NitBody({{9, 0x85, {}}}), v), 0x11);
        add(TdtSection({0xe5, 0xe1, 0x12, 0x00, uint8_t(v)}), 0x14);
        add(MakeSection(0x50, 1, EitBody(9, 0x85, {{1, {0xe5, 0xe1, 0x20, 0, 0},
                                                    {0, 0x30, 0}, ShortEvent("A", "")}}),
                        v), 0x12);
        add(MakeSection(0xa0, 1, CitBody(42, {0, 0x30, 0}, {}), v), 0x0b11);
        return pkts;
    };
    auto more = [&sd](int i)
    {
        uint_vec_t inUse;
        uint_vec_t add;
        uint_vec_t del;
        if (sd.HasEITPIDChanges(inUse))
            sd.GetEITPIDChanges(inUse, add, del);
        for (uint32_t pid : add)
            sd.AddListeningPID(pid);
        sdt_vec_t sdts = sd.GetCachedSDTs();
        for (const ServiceDescriptionTable *sdt : sdts)
            (void)sdt->ServiceCount();
        sd.ReturnCachedSDTTables(sdts);
        nit_vec_t nits = sd.GetCachedNIT(true);
        for (const NetworkInformationTable *nit : nits)
            sd.ReturnCachedTable(nit);
        bat_vec_t bats = sd.GetCachedBATs();
        for (const bat_ptr_t &bat : bats)
            sd.ReturnCachedTable(bat.get());
        (void)sd.HasCachedAllNIT();
        (void)sd.HasAllNITSections();
        (void)sd.VersionSDT(9);
        (void)sd.HasAnyEIT();
        if (i % 40 == 0)
            sd.SetDishNetEIT(i % 80 != 0);
        // Replays the cached SDT from this thread once it is all there.
        if (i % 64 == 0 && sd.HasCachedAllSDT(9))
            sd.SetDesiredService(0x85, 9, i % 128 ? 1 : 2);
    };
    FeedWhileOthersChangeTheState(sd, "dvb", extra, more);
    EXPECT_GT(querier.m_calls.load(), 0);
}

// The feeding thread looks whether a PID is under test and then counts its
// packet; a test ended in between must not come back from that packet, or
// the PID would stay under test, its sections unread, with no program to
// report to.
TEST(MPEGStreamDataThreads, PacketOfAnEndedTestStartsNoNewOne)
{
    TestStreamData sd;
    sd.AddEncryptionTestPID(2, 0x201, true);
    sd.RemoveEncryptionTestPIDs(2);
    sd.ProcessEncryptedPacket(MakePacket(0x201, Bytes(20, 0), true, 0, 2));
    EXPECT_FALSE(sd.IsEncryptionTestPID(0x201));

    // So its sections are read as before.
    RecordingListener listener;
    sd.AddMPEGListener(&listener);
    sd.AddListeningPID(0x201);
    Feed(sd, Packetize(PMTSection(2, 0, 0x201, {}, {{0x02, 0x202, {}}}), 0x201));
    EXPECT_TRUE(listener.Events().contains("PMT 2 v0"));
    sd.RemoveMPEGListener(&listener);
}

// What made the DVB run above fail now and then: a desired program asked
// for before any PAT is cached resets the base, which empties the PID sets;
// the DVB part must keep listening to its service information after that.
TEST(MPEGStreamDataThreads, DVBKeepsItsPIDsWhenTheDesiredProgramResets)
{
    DVBStreamData sd(0x85, 9, 1, 1, true);
    DVBQuerier querier(sd);
    sd.SetDesiredProgram(2); // nothing cached yet: resets
    EXPECT_EQ(2, sd.DesiredProgram());
    for (uint32_t pid : { 0x00u, 0x01u, 0x10u, 0x11u, 0x14u })
        EXPECT_TRUE(sd.IsListeningPID(pid)) << pid;

    uint8_t cc = 0;
    Feed(sd, Packetize(MakeSection(0x40, 0x85, dvbtest::NitBody({{9, 0x85, {}}})),
                       0x10, cc));
    EXPECT_EQ(1, querier.m_calls.load());
}
