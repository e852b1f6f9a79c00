// The digital signal monitor on real stream data fed sections the tests
// build: which tables are seen and match, how it steers the stream data,
// what it logs once per table content, its status list and all-good test,
// and setters racing tables arriving on another thread.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>

#include "atscsectionutil.h"
#include "dvbsectionutil.h"
#include "mpeg/atscstreamdata.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/mpegtables.h"
#include "mpeg/scanstreamdata.h"
#include "mpegtestutil.h"
#include "recorders/dtvchannel.h"
#include "recorders/dtvsignalmonitor.h"
#include "test_mpegstreamdata_util.h"

namespace
{

using mpegtest::Bytes;
using mpegtest::MakeSection;
using mpegtest::Packetize;
using mpegtest::PmtStream;

class MonChannel : public DTVChannel
{
  public:
    MonChannel() : DTVChannel(nullptr) { SetCardID(7); }
    bool Open(void) override { return true; }
    void Close(void) override {}
    bool IsOpen(void) const override { return true; }
    QString GetDevice(void) const override { return "/dev/mon"; }
    using DTVChannel::Tune;
    bool Tune(const DTVMultiplex &, const QString &) override { return true; }
};

class TestMonitor : public DTVSignalMonitor
{
  public:
    explicit TestMonitor(DTVChannel *chan, uint64_t flags = 0)
        : DTVSignalMonitor(7, chan, flags) {}

    using DTVSignalMonitor::IsNewTable;
    void SetLock(bool locked)
    {
        QMutexLocker locker(&m_statusLock);
        m_signalLock.SetValue(locked ? 1 : 0);
    }
    void SetError(const QString &error)
    {
        QMutexLocker locker(&m_statusLock);
        m_error = error;
    }
    uint64_t Flags(void) const
    {
        QMutexLocker locker(&m_statusLock);
        return m_flags;
    }
    // The status text of a table value, from the status list.
    QString Value(const QString &key) const
    {
        QStringList list = GetStatusStrings();
        for (int i = 1; i < list.size(); i += 2)
        {
            if (list[i].startsWith(key + " "))
                return list[i].section(' ', 1, 1);
        }
        return QString();
    }
};

void Feed(MPEGStreamData &sd, const Bytes &section, uint16_t pid)
{
    sdtest::Feed(sd, Packetize(section, pid));
}

Bytes PAT(const std::vector<std::pair<uint16_t, uint16_t>> &programs,
          uint8_t version = 0, uint16_t tsid = 1)
{
    return sdtest::PATSection(tsid, version, programs);
}

// One video and one audio stream; with ca, a conditional-access
// descriptor on the program.
Bytes PMT(uint16_t program, bool ca = false)
{
    Bytes info = ca ? mpegtest::Descriptor(0x09, {0x01, 0x00, 0xe1, 0x00})
                    : Bytes();
    return sdtest::PMTSection(program, 0, 0x101, info,
                              {PmtStream{0x02, 0x101, {}},
                               PmtStream{0x04, 0x102, {}}});
}

// A table handed to a handler directly, for repeats the stream data would
// drop as already seen.
PSIPTable View(const Bytes &section)
{
    return PSIPTable(Packetize(section, 0x100)[0]);
}

class DTVSignalMonitorTest : public ::testing::Test
{
  protected:
    void SetUp(void) override { mpegtest::StartConsoleLogging(); }

    MonChannel m_chan;
};

TEST_F(DTVSignalMonitorTest, OnlyProgramOfThePATIsAdopted)
{
    MPEGStreamData sd(-1, 7, false);
    TestMonitor mon(&m_chan);
    mon.SetStreamData(&sd);
    mon.SetProgramNumber(5);
    EXPECT_EQ(sd.DesiredProgram(), 5);

    QByteArray log = mpegtest::Logged([&] { Feed(sd, PAT({{3, 0x100}}), 0); });
    EXPECT_TRUE(log.contains(" E  DTVSigMon[7](/dev/mon): Program #5 not found "
                             "in PAT!\n")) << log.constData();
    EXPECT_TRUE(log.contains("DTVSigMon[7](/dev/mon): But there is only one "
                             "program in the PAT, so we'll just use it"));
    EXPECT_EQ(sd.DesiredProgram(), 3);
    EXPECT_TRUE(sd.IsListeningPID(0x100));
    EXPECT_EQ(mon.Flags() & (kDTVSigMon_PATSeen | kDTVSigMon_PATMatch),
              kDTVSigMon_PATSeen | kDTVSigMon_PATMatch);

    // The program's PMT now arrives on its PID and matches.
    Feed(sd, PMT(3), 0x100);
    EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_PMTSeen | kDTVSigMon_PMTMatch));
    EXPECT_FALSE(mon.HasAnyFlags(kDTVSigMon_WaitForCrypt));
    EXPECT_EQ(mon.Value("matching_pmt"), "1");
}

TEST_F(DTVSignalMonitorTest, PATWithoutTheProgramLogsOncePerContent)
{
    MPEGStreamData sd(-1, 7, false);
    TestMonitor mon(&m_chan);
    mon.SetStreamData(&sd);

    // Nothing wanted: only seen.
    Feed(sd, PAT({{3, 0x100}}), 0);
    EXPECT_EQ(mon.Flags(), kDTVSigMon_PATSeen);

    mon.SetProgramNumber(5);
    const Bytes two = PAT({{3, 0x100}, {4, 0x200}});
    QByteArray log = mpegtest::Logged([&] {
        Feed(sd, two, 0);
        // The stored version was reset, so the same table comes again.
        Feed(sd, two, 0);
        Feed(sd, PAT({{3, 0x100}, {4, 0x200}}, 1), 0);
    });
    EXPECT_EQ(log.count("Program #5 not found in PAT!"), 2) << log.constData();
    EXPECT_FALSE(log.contains("only one program"));
    EXPECT_FALSE(mon.HasAnyFlags(kDTVSigMon_PATMatch));
    EXPECT_EQ(sd.VersionPAT(1), -1);
    EXPECT_EQ(sd.DesiredProgram(), 5);
}

TEST_F(DTVSignalMonitorTest, WrongPMTIsLoggedAgainAfterEverySetter)
{
    MPEGStreamData sd(-1, 7, false);
    TestMonitor mon(&m_chan);
    mon.SetStreamData(&sd);
    mon.SetProgramNumber(3);
    Feed(sd, PAT({{3, 0x100}, {4, 0x200}}), 0);
    ASSERT_TRUE(mon.HasAllFlags(kDTVSigMon_PATMatch));

    const Bytes wrong = PMT(4);
    PSIPTable psip = View(wrong);
    ProgramMapTable pmt(psip);
    const uint64_t before = mon.Flags() | kDTVSigMon_PMTSeen;
    QByteArray log = mpegtest::Logged([&] {
        Feed(sd, wrong, 0x100);
        mon.HandlePMT(4, &pmt);
        // The same number: no flag changes, but the complaint comes again.
        mon.SetProgramNumber(3);
        mon.HandlePMT(4, &pmt);
    });
    EXPECT_EQ(log.count(" E  DTVSigMon[7](/dev/mon): Wrong PMT; pmt->pn(4) "
                        "desired(3)"), 2) << log.constData();
    EXPECT_EQ(mon.Flags(), before);
    EXPECT_FALSE(mon.HasAnyFlags(kDTVSigMon_PMTMatch));
}

TEST_F(DTVSignalMonitorTest, EncryptedProgram)
{
    for (bool ignore : {false, true})
    {
        SCOPED_TRACE(ignore);
        MPEGStreamData sd(-1, 7, false);
        TestMonitor mon(&m_chan, kDTVSigMon_WaitForPMT);
        mon.SetStreamData(&sd);
        mon.IgnoreEncrypted(ignore);
        mon.SetProgramNumber(3);
        Feed(sd, PAT({{3, 0x100}}), 0);
        QByteArray log = mpegtest::Logged([&] { Feed(sd, PMT(3, true), 0x100); });
        EXPECT_TRUE(log.contains(" N  DTVSigMon[7](/dev/mon): PMT says program 3 "
                                 "is encrypted")) << log.constData();
        EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_PMTMatch));
        EXPECT_EQ(mon.HasAnyFlags(kDTVSigMon_WaitForCrypt), !ignore);

        // Decryption is not waited for.
        mon.SetLock(true);
        EXPECT_TRUE(mon.IsAllGood());

        QStringList list = mon.GetStatusStrings();
        EXPECT_EQ(list.contains("Seen Crypt"), !ignore);
        EXPECT_EQ(list.contains("Matching Crypt"), !ignore);
    }

    MPEGStreamData sd(-1, 7, false);
    TestMonitor mon(&m_chan, kDTVSigMon_WaitForCrypt);
    mon.HandleEncryptionStatus(3, true);
    EXPECT_EQ(mon.Value("seen_crypt"), "1");
    EXPECT_EQ(mon.Value("matching_crypt"), "0");
    mon.HandleEncryptionStatus(3, false);
    EXPECT_EQ(mon.Value("matching_crypt"), "1");
}

TEST_F(DTVSignalMonitorTest, MissingStreamsKeepThePMTFromMatching)
{
    MPEGStreamData sd(-1, 7, false);
    sd.SetVideoStreamsRequired(2);
    TestMonitor mon(&m_chan);
    mon.SetStreamData(&sd);
    mon.SetProgramNumber(3);
    Feed(sd, PAT({{3, 0x100}}), 0);
    QByteArray log = mpegtest::Logged([&] { Feed(sd, PMT(3), 0x100); });
    EXPECT_TRUE(log.contains(QString("We want %1 audio and 2 video streams\n\t\t\t"
                                     "But have 1 audio and 1 video streams")
                                 .arg(sd.GetAudioStreamsRequired()).toUtf8()))
        << log.constData();
    EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_PMTSeen));
    EXPECT_FALSE(mon.HasAnyFlags(kDTVSigMon_PMTMatch));
}

TEST_F(DTVSignalMonitorTest, SDTOfTheFirstTransportIsAdopted)
{
    DVBStreamData sd(0, 0, -1, 7, false);
    TestMonitor mon(&m_chan, kDVBSigMon_WaitForPos);
    mon.SetStreamData(&sd);
    mon.SetDVBService(0, 0, 5);
    EXPECT_TRUE(sd.IsListeningPID(0x11));
    EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_WaitForPMT | kDTVSigMon_WaitForSDT));

    const Bytes sdt = MakeSection(0x42, 1025, dvbtest::SdtBody(8468, {{5, false, false, {}}}));
    QByteArray log = mpegtest::Logged([&] {
        verboseMask |= VB_CHANNEL;
        Feed(sd, sdt, 0x11);
    });
    EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_SDTSeen | kDTVSigMon_SDTMatch));
    EXPECT_FALSE(mon.HasAnyFlags(kDVBSigMon_WaitForPos));
    EXPECT_TRUE(log.contains("DTVSigMon[7](/dev/mon)::SetSDT(): tsid = 1025 "
                             "orig_net_id = 8468")) << log.constData();

    // Another transport does not match and is parsed again next time.
    mon.RemoveFlags(kDTVSigMon_SDTMatch);
    Feed(sd, MakeSection(0x42, 1026, dvbtest::SdtBody(8468, {{6, false, false, {}}})), 0x11);
    EXPECT_FALSE(mon.HasAnyFlags(kDTVSigMon_SDTMatch));
    EXPECT_EQ(sd.VersionSDT(1026), -1);
    EXPECT_EQ(sd.VersionSDT(1025), 0);
}

TEST_F(DTVSignalMonitorTest, VirtualChannelTables)
{
    ATSCStreamData sd(-1, -1, 7, false);
    TestMonitor mon(&m_chan);
    mon.SetStreamData(&sd);

    // No ATSC channel wanted: a cable VCT still complains, once per
    // content; a terrestrial one is ignored.
    const Bytes cvct = MakeSection(0xc9, 0x10, atsctest::VctBody({{7, 1, 4, 3, 0, 0x100, {}}}));
    const Bytes tvct = MakeSection(0xc8, 0x10, atsctest::VctBody({{7, 1, 4, 3, 0, 0x100, {}}}));
    QByteArray log = mpegtest::Logged([&] {
        Feed(sd, cvct, 0x1ffb);
        Feed(sd, cvct, 0x1ffb);
        Feed(sd, tvct, 0x1ffb);
    });
    EXPECT_EQ(log.count("Could not find channel -1_-1 in CVCT"), 1) << log.constData();
    EXPECT_FALSE(log.contains("in TVCT"));
    EXPECT_EQ(sd.VersionCVCT(0x10), -1);
    EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_VCTSeen | kDTVSigMon_TVCTSeen |
                                kDTVSigMon_CVCTSeen));
    EXPECT_FALSE(mon.HasAnyFlags(kDTVSigMon_VCTMatch));

    // The wanted channel: the VCT names its program.
    mon.SetChannel(7, 1);
    EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_WaitForPAT | kDTVSigMon_WaitForVCT));
    log = mpegtest::Logged([&] {
        verboseMask |= VB_CHANNEL;
        Feed(sd, MakeSection(0xc8, 0x10, atsctest::VctBody({{7, 1, 4, 3, 0, 0x100, {}}}), 1),
             0x1ffb);
    });
    EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_VCTMatch | kDTVSigMon_TVCTMatch |
                                kDTVSigMon_WaitForPMT));
    EXPECT_EQ(sd.DesiredProgram(), 3);
    EXPECT_TRUE(log.contains("DTVSigMon[7](/dev/mon)::SetVCT(): "
                             "tvct->ProgramNumber(idx 0): prog num 3"))
        << log.constData();

    // The MGT names the VCT PIDs to listen on.
    Feed(sd, MakeSection(0xc7, 0, atsctest::MgtBody({{0x0000, 0x1d00}, {0x0004, 0x1d01},
                                                     {0x0002, 0x1d02}})), 0x1ffb);
    EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_MGTSeen | kDTVSigMon_MGTMatch));
    EXPECT_TRUE(sd.IsListeningPID(0x1d00));
    EXPECT_TRUE(sd.IsListeningPID(0x1d02));
    EXPECT_FALSE(sd.IsListeningPID(0x1d01));
}

TEST_F(DTVSignalMonitorTest, SettersClearWhatDependsOnThem)
{
    const uint64_t kAll = 0x3FFFFF;
    struct Case
    {
        const char *what;
        std::function<void(TestMonitor &)> set;
        uint64_t cleared;
        uint64_t waits;
    };
    const Case cases[] = {
        {"channel", [](TestMonitor &m) { m.SetChannel(7, 1); }, 0x20B20B, 0x9000000},
        {"program", [](TestMonitor &m) { m.SetProgramNumber(3); }, 0x202202, 0x2000000},
        {"service", [](TestMonitor &m) { m.SetDVBService(1, 2, 3); }, 0x282282, 0x22000000},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ScanStreamData sd;
        TestMonitor mon(&m_chan, kAll);
        mon.SetStreamData(&sd);
        EXPECT_EQ(mon.GetATSCStreamData(), &sd);
        EXPECT_EQ(mon.GetDVBStreamData(), &sd);
        EXPECT_EQ(mon.GetScanStreamData(), &sd);
        c.set(mon);
        EXPECT_EQ(mon.Flags(), (kAll & ~c.cleared) | c.waits);
        // Again with the same values: nothing changes.
        mon.AddFlags(c.cleared);
        c.set(mon);
        EXPECT_EQ(mon.Flags(), kAll | c.waits);
    }

    // Without ATSC stream data a channel is not even stored.
    MPEGStreamData plain(-1, 7, false);
    TestMonitor mon(&m_chan, kAll);
    mon.SetStreamData(&plain);
    EXPECT_EQ(mon.GetATSCStreamData(), nullptr);
    EXPECT_EQ(mon.GetScanStreamData(), nullptr);
    mon.SetChannel(7, 1);
    EXPECT_EQ(mon.Flags(), kAll);
    mon.SetStreamData(nullptr);
    EXPECT_EQ(mon.GetStreamData(), nullptr);
}

TEST_F(DTVSignalMonitorTest, ValuesFollowTheFlagsAtOnce)
{
    TestMonitor mon(&m_chan, kDTVSigMon_WaitForPAT);
    mon.AddFlags(kDTVSigMon_PATMatch);
    EXPECT_EQ(mon.Value("matching_pat"), "1");
    mon.RemoveFlags(kDTVSigMon_PATMatch);
    EXPECT_EQ(mon.Value("matching_pat"), "0");

    // Each value reads its own bit.
    const std::pair<uint64_t, const char *> bits[] = {
        {kDTVSigMon_PATSeen, "seen_pat"}, {kDTVSigMon_PMTSeen, "seen_pmt"},
        {kDTVSigMon_MGTSeen, "seen_mgt"}, {kDTVSigMon_VCTSeen, "seen_vct"},
        {kDTVSigMon_NITSeen, "seen_nit"}, {kDTVSigMon_SDTSeen, "seen_sdt"},
        {kDTVSigMon_CryptSeen, "seen_crypt"}, {kDTVSigMon_PATMatch, "matching_pat"},
        {kDTVSigMon_PMTMatch, "matching_pmt"}, {kDTVSigMon_MGTMatch, "matching_mgt"},
        {kDTVSigMon_VCTMatch, "matching_vct"}, {kDTVSigMon_NITMatch, "matching_nit"},
        {kDTVSigMon_SDTMatch, "matching_sdt"}, {kDTVSigMon_CryptMatch, "matching_crypt"},
    };
    TestMonitor all(&m_chan, 0x1FF000000ULL);
    for (const auto &bit : bits)
    {
        SCOPED_TRACE(bit.second);
        all.AddFlags(bit.first);
        for (const auto &other : bits)
            EXPECT_EQ(all.Value(other.second), other.first == bit.first ? "1" : "0");
        all.RemoveFlags(bit.first);
    }
}

TEST_F(DTVSignalMonitorTest, StatusStringsInOrder)
{
    TestMonitor mon(&m_chan, kDTVSigMon_WaitForCrypt | kDTVSigMon_WaitForSDT |
                                 kDTVSigMon_WaitForPAT | kDTVSigMon_WaitForPMT |
                                 kDTVSigMon_WaitForMGT | kDTVSigMon_WaitForVCT |
                                 kDTVSigMon_WaitForNIT);
    mon.SetError("no tuner");
    QStringList list = mon.GetStatusStrings();
    QStringList keys;
    for (int i = 1; i < list.size(); i += 2)
        keys << list[i].section(' ', 0, 0);
    EXPECT_EQ(keys, QStringList({"script", "slock",
                                 "seen_pat", "matching_pat", "seen_pmt", "matching_pmt",
                                 "seen_mgt", "matching_mgt", "seen_vct", "matching_vct",
                                 "seen_nit", "matching_nit", "seen_sdt", "matching_sdt",
                                 "seen_crypt", "matching_crypt", "no"}));
    EXPECT_EQ(list.mid(list.size() - 2), QStringList({"error", "no tuner"}));
    EXPECT_EQ(list[4], "Seen PAT");
    // Key, value, threshold, range, timeout, high threshold.
    EXPECT_TRUE(list[5].startsWith("seen_pat 0 1 0 1 0 1")) << list[5].toStdString();

    TestMonitor none(&m_chan);
    EXPECT_EQ(none.GetStatusStrings().size(), 4);
}

TEST_F(DTVSignalMonitorTest, AllGoodNeedsLockAndEveryWaitedTable)
{
    const std::pair<uint64_t, uint64_t> waits[] = {
        {kDTVSigMon_WaitForPAT, kDTVSigMon_PATMatch},
        {kDTVSigMon_WaitForPMT, kDTVSigMon_PMTMatch},
        {kDTVSigMon_WaitForMGT, kDTVSigMon_MGTMatch},
        {kDTVSigMon_WaitForVCT, kDTVSigMon_VCTMatch},
        {kDTVSigMon_WaitForNIT, kDTVSigMon_NITMatch},
        {kDTVSigMon_WaitForSDT, kDTVSigMon_SDTMatch},
    };
    uint64_t allWaits = 0;
    uint64_t allMatches = 0;
    for (const auto &w : waits)
    {
        allWaits |= w.first;
        allMatches |= w.second;
    }
    for (bool lock : {false, true})
    {
        for (const auto &w : waits)
        {
            SCOPED_TRACE(QString("lock %1 wait %2").arg(lock).arg(w.first, 0, 16)
                             .toStdString());
            // Everything else matches; this one table decides.
            TestMonitor mon(&m_chan, allWaits | kDTVSigMon_WaitForCrypt |
                                         kSigMon_WaitForSig);
            mon.SetLock(lock);
            mon.AddFlags(allMatches & ~w.second);
            EXPECT_FALSE(mon.IsAllGood());
            mon.AddFlags(w.second);
            EXPECT_EQ(mon.IsAllGood(), lock);
            // Matches without waits are fine either way.
            mon.RemoveFlags(w.first | w.second);
            EXPECT_EQ(mon.IsAllGood(), lock);
        }
    }
}

TEST_F(DTVSignalMonitorTest, IsNewTablePerTableContent)
{
    TestMonitor mon(&m_chan);
    PSIPTable a = View(PAT({{3, 0x100}}));
    PSIPTable b = View(PAT({{3, 0x100}}, 1));
    PSIPTable c = View(PMT(3));
    EXPECT_TRUE(mon.IsNewTable(a));
    EXPECT_TRUE(mon.IsNewTable(c));
    EXPECT_TRUE(mon.IsNewTable(b));
    EXPECT_FALSE(mon.IsNewTable(a));
    EXPECT_FALSE(mon.IsNewTable(c));
    mon.SetProgramNumber(2);
    EXPECT_TRUE(mon.IsNewTable(a));
}

TEST_F(DTVSignalMonitorTest, NITAndTimeTables)
{
    DVBStreamData sd(0, 0, -1, 7, false);
    TestMonitor mon(&m_chan, kDTVSigMon_WaitForNIT);
    mon.SetStreamData(&sd);
    mon.SetLock(true);
    QByteArray log = mpegtest::Logged([&] {
        verboseMask |= VB_CHANNEL;
        Feed(sd, MakeSection(0x40, 0x3001, dvbtest::NitBody({{1025, 8468, {}}})), 0x10);
    });
    EXPECT_TRUE(mon.HasAllFlags(kDTVSigMon_NITSeen));
    EXPECT_TRUE(log.contains("DTVSigMon[7](/dev/mon)::SetNIT(): net_id = 12289"))
        << log.constData();
    // Nothing makes a NIT match.
    EXPECT_FALSE(mon.IsAllGood());
}

// Setters on one thread while tables arrive on another; run under
// ThreadSanitizer this shows the monitor's lock and the stream data's
// listener lock are never taken in both orders.
TEST_F(DTVSignalMonitorTest, SettersRaceArrivingTables)
{
    verboseMask &= ~(VB_GENERAL | VB_CHANNEL);
    ScanStreamData sd;
    sd.SetCaching(true);
    TestMonitor mon(&m_chan, kDTVSigMon_WaitForPAT | kDTVSigMon_WaitForPMT);
    mon.SetStreamData(&sd);
    mon.SetLock(true);

    std::vector<Bytes> feed;
    for (uint8_t v = 0; v < 8; ++v)
    {
        feed.push_back(PAT({{3, 0x100}, {4, 0x200}}, v));
        feed.push_back(PAT({{3, 0x100}}, uint8_t(v + 8)));
    }
    std::atomic<bool> done {false};
    std::atomic<int> i {0};
    std::thread stream([&] {
        // The setters must be running before the tables arrive, else a
        // quick feed races nothing.
        while (i.load() == 0)
            std::this_thread::yield();
        for (int round = 0; round < 40; ++round)
        {
            for (const Bytes &section : feed)
                Feed(sd, section, 0);
            Feed(sd, PMT(3), 0x100);
            Feed(sd, PMT(4), 0x200);
            Feed(sd, MakeSection(0x42, 1025, dvbtest::SdtBody(8468, {{3, false, false, {}}}),
                                 uint8_t(round & 0x1f)), 0x11);
            Feed(sd, MakeSection(0xc8, 0x10, atsctest::VctBody({{7, 1, 4, 3, 0, 0x100, {}}}),
                                 uint8_t(round & 0x1f)), 0x1ffb);
        }
        done = true;
    });
    while (!done)
    {
        mon.SetProgramNumber(3 + (i % 2));
        mon.SetChannel(7, 1 + (i % 2));
        mon.SetDVBService(8468, 1025 + (i % 2), 3);
        mon.IgnoreEncrypted(i % 2);
        (void)mon.IsAllGood();
        (void)mon.GetStatusStrings();
        ++i;
    }
    stream.join();
    mon.SetStreamData(nullptr);
    EXPECT_GT(i.load(), 0);
}

} // namespace
