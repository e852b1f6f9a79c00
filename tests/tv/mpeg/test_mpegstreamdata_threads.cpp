// The demultiplexer fed on one thread while others change its PID sets,
// desired program and encryption tests, with listeners that call back into
// it. Meant to run under the thread sanitizer as well (a build with
// -fsanitize=thread); in a normal build it checks that nothing breaks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test_mpegstreamdata_util.h"

using namespace mpegtest;
using namespace sdtest;

namespace {

const Bytes kCA = Descriptor(0x09, { 0x0b, 0x00, 0xe1, 0xf0 });

// One round of the stream: PAT, CAT, the PMTs of programs 1 and 2 and
// packets of their streams, the tables at the given version.
Bytes Round(uint8_t version, uint8_t &cc)
{
    std::vector<TSPacket> pkts;
    auto add = [&pkts](const std::vector<TSPacket> &more)
        { pkts.insert(pkts.end(), more.begin(), more.end()); };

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

} // namespace

TEST(MPEGStreamDataThreads, FeedingWhileOthersChangeTheState)
{
    // The logger is not what is under test here; quiet, the sanitizer
    // reports only the stream data.
    const uint64_t savedMask = verboseMask;
    verboseMask = 0;

    TestStreamData sd(1, true);
    TestingListener tester(sd);
    LeavingListener leaver(sd);
    tester.RegisterAll(sd);
    sd.AddMPEGListener(&leaver);
    sd.AddMPEGSPListener(&leaver);

    const int kRounds = 300;
    std::vector<Bytes> rounds;
    uint8_t cc = 0;
    for (int r = 0; r < 32; ++r)
        rounds.push_back(Round(uint8_t(r), cc));
    // Settings: ignore CRC, caching, desired program 1, pieces of 401 bytes.
    WriteSeed("fuzz_streamdata", "tables-and-streams",
              QByteArray("\x07\x64", 2) + ToByteArray(Concat({ rounds[0], rounds[1] })));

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
