// The table demultiplexer on packets and sections built in code: intake,
// routing, section assembly, dispatch, redundancy, cache, single-program
// tables, encryption monitoring and the time offset.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "eithelper.h"
#include "test_mpegstreamdata_util.h"

using namespace mpegtest;
using namespace sdtest;

namespace {

// A packet whose payload is stuffing only, as a counter of routing.
TSPacket Stuffing(uint16_t pid, uint8_t cc = 0, uint8_t scrambling = 0)
{
    return MakePacket(pid, Bytes(), false, cc, scrambling);
}

// Raises the log level to debug for the duration of fn.
QByteArray LoggedDebug(const std::function<void()> &fn)
{
    return Logged([&]()
    {
        const int saved = logLevel;
        logLevel = LOG_DEBUG;
        fn();
        logLevel = saved;
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Intake

TEST(MPEGStreamDataIntake, ProcessDataReturnsUnusedTail)
{
    const TSPacket pkt = Stuffing(0x100);
    const Bytes one = PacketBytes({ pkt });

    struct Case
    {
        const char *name;
        Bytes       buffer;
        int         expected;
        int         packets;   // packets that reach the writing listener
    };
    auto garbage = [](size_t n) { return Bytes(n, 0x00); };
    auto join = [](std::initializer_list<Bytes> parts) { return Concat(parts); };

    const Case cases[] =
    {
        { "short buffer",              garbage(100),                      100, 0 },
        { "188 without sync",          garbage(188),                      188, 0 },
        { "189 without sync",          garbage(189),                      189, 0 },
        { "400 without sync pair",     garbage(400),                      188, 0 },
        { "garbage prefix",            join({ garbage(5), one, one, one }), 0, 3 },
        { "partial tail",              join({ one, one, garbage(50) }),    50, 2 },
        { "exact packets",             join({ one, one }),                  0, 2 },
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TestStreamData sd;
        RecordingListener listener;
        sd.AddWritingListener(&listener);
        sd.AddWritingPID(0x100);
        EXPECT_EQ(c.expected, Feed(sd, c.buffer));
        EXPECT_EQ(c.packets, listener.Count("TS 100"));
    }
}

TEST(MPEGStreamDataIntake, TransportErrorResyncsWhenNextPacketIsMisplaced)
{
    TestStreamData sd;
    RecordingListener listener;
    sd.AddWritingListener(&listener);
    sd.AddWritingPID(0x100);

    // The damaged packet is cut short by 10 bytes: the next good packet
    // starts 178 bytes after it, and is found by the resync.
    TSPacket bad = Stuffing(0x100);
    bad.SetTransportError(true);
    Bytes buffer = PacketBytes({ bad });
    buffer.resize(178);
    const Bytes good = PacketBytes({ Stuffing(0x100), Stuffing(0x100) });
    buffer.insert(buffer.end(), good.begin(), good.end());

    EXPECT_EQ(0, Feed(sd, buffer));
    EXPECT_EQ(2, listener.Count("TS 100"));
}

// ---------------------------------------------------------------------------
// Routing

TEST(MPEGStreamDataRouting, PacketsGoWhereTheirPIDAndFlagsSay)
{
    const Bytes pat = PATSection(1, 0, { { 1, 0x100 } });

    struct Case
    {
        const char *name;
        uint16_t    pid;
        uint8_t     scrambling;
        bool        error;
        bool        result;
        QStringList expected;   // listener events; "HT" a section handled
    };
    const Case cases[] =
    {
        { "transport error",       0x200, 0, true,  false, {} },
        { "scrambled 10",          0x200, 2, false, true,  {} },
        { "scrambled 11",          0x200, 3, false, true,  {} },
        { "scrambled 01 writing",  0x200, 1, false, true,  { "TS 200", "PAT 1 v0", "HT" } },
        { "scrambled 01 other",    0x300, 1, false, true,  { "SCR 300", "PAT 1 v0", "HT" } },
        { "video",                 0x400, 0, false, true,  { "VID 400" } },
        { "audio",                 0x500, 0, false, true,  { "AUD 500" } },
        { "writing and listening", 0x200, 0, false, true,  { "TS 200", "PAT 1 v0", "HT" } },
        { "listening only",        0x600, 0, false, true,  { "PAT 1 v0", "HT" } },
        { "nothing",               0x700, 0, false, true,  {} },
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TestStreamData sd;
        RecordingListener listener;
        listener.RegisterAll(sd);
        sd.AddWritingPID(0x200);
        sd.AddListeningPID(0x200);
        sd.AddListeningPID(0x300);
        sd.AddListeningPID(0x400);
        sd.AddListeningPID(0x500);
        sd.AddWritingPID(0x400);
        sd.AddWritingPID(0x500);
        sd.SetVideoPID(0x400);
        sd.AddAudioPID(0x500);
        sd.AddListeningPID(0x600);

        std::vector<TSPacket> pkts = Packetize(pat, c.pid);
        pkts[0].SetScrambled(c.scrambling);
        pkts[0].SetTransportError(c.error);
        sd.m_handled.clear();
        EXPECT_EQ(c.result, sd.ProcessTSPacket(pkts[0]));

        QStringList events = listener.Events();
        if (!sd.m_handled.empty())
            events.append("HT");
        EXPECT_EQ(c.expected, events);
    }
}

TEST(MPEGStreamDataRouting, TransportErrorStillFeedsEncryptionMonitoring)
{
    TestStreamData sd;
    RecordingListener listener;
    listener.RegisterAll(sd);
    sd.AddEncryptionTestPID(5, 0x150, false);
    sd.AddWritingPID(0x150);

    for (uint8_t i = 0; i < 9; ++i)
    {
        TSPacket pkt = Stuffing(0x150, i);
        pkt.SetTransportError(true);
        EXPECT_FALSE(sd.ProcessTSPacket(pkt));
    }
    EXPECT_TRUE(sd.IsProgramDecrypted(5));
    EXPECT_EQ(QStringList({ "ENC 5 clear" }), listener.Events());
}

// ---------------------------------------------------------------------------
// Section assembly

TEST(MPEGStreamDataAssembly, TwoSectionsAndStuffingInOnePacket)
{
    TestStreamData sd;
    RecordingListener listener;
    sd.AddMPEGListener(&listener);
    sd.AddListeningPID(0x100);

    const Bytes a = PMTSection(1, 0, 0x101, {}, { { 0x02, 0x101, {} } });
    const Bytes b = PMTSection(2, 0, 0x201, {}, { { 0x02, 0x201, {} } });
    Bytes payload = Concat({ Bytes{ 0x00 }, a, b });
    const TSPacket pkt = MakePacket(0x100, payload, true);

    Feed(sd, std::vector<TSPacket>{ pkt });
    EXPECT_EQ(QStringList({ "PMT 1 v0", "PMT 2 v0" }), listener.Events());
    EXPECT_FALSE(sd.HasPartial(0x100));
}

TEST(MPEGStreamDataAssembly, SectionEndingAtLastByteOfPacket)
{
    TestStreamData sd;
    RecordingListener listener;
    sd.AddMPEGListener(&listener);
    sd.AddListeningPID(0x100);

    // 183 bytes of section after the pointer field fill the packet.
    Bytes info(183 - 12 - 4, 0);
    info = Descriptor(0x80, Bytes(info.size() - 2, 0x11));
    const Bytes section = PMTSection(1, 0, 0x101, info, {});
    ASSERT_EQ(183U, section.size());
    const TSPacket pkt = MakePacket(0x100, Concat({ Bytes{ 0x00 }, section }), true);

    Feed(sd, std::vector<TSPacket>{ pkt });
    EXPECT_EQ(QStringList({ "PMT 1 v0" }), listener.Events());
    EXPECT_FALSE(sd.HasPartial(0x100));
}

TEST(MPEGStreamDataAssembly, ContinuityJumpDiscardsPartial)
{
    // A PMT spread over three packets.
    std::vector<PmtStream> streams;
    for (uint16_t i = 0; i < 40; ++i)
        streams.push_back({ 0x02, uint16_t(0x100 + i), Descriptor(0x0a, { 'e', 'n', 'g', 0 }) });
    const Bytes big = PMTSection(1, 0, 0x100, {}, streams);
    std::vector<TSPacket> pkts = Packetize(big, 0x50, 0);
    ASSERT_EQ(3U, pkts.size());

    {
        SCOPED_TRACE("jump without a new section");
        TestStreamData sd;
        RecordingListener listener;
        sd.AddMPEGListener(&listener);
        sd.AddListeningPID(0x50);
        std::vector<TSPacket> broken = pkts;
        broken[1].SetContinuityCounter(5);
        Feed(sd, broken);
        EXPECT_TRUE(listener.Events().isEmpty());
        EXPECT_FALSE(sd.HasPartial(0x50));

        // The next start of a section is assembled afresh.
        Feed(sd, Packetize(big, 0x50, 9));
        EXPECT_EQ(QStringList({ "PMT 1 v0" }), listener.Events());
    }

    {
        SCOPED_TRACE("jumping packet starts a section");
        TestStreamData sd;
        RecordingListener listener;
        sd.AddMPEGListener(&listener);
        sd.AddListeningPID(0x50);
        const Bytes small = PMTSection(2, 3, 0x60, {}, { { 0x02, 0x60, {} } });
        TSPacket jump = MakePacket(0x50, Concat({ Bytes{ 0x00 }, small }), true, 7);
        Feed(sd, std::vector<TSPacket>{ pkts[0], jump });
        EXPECT_EQ(QStringList({ "PMT 2 v3" }), listener.Events());
    }
}

TEST(MPEGStreamDataAssembly, StuffingTablesAreDropped)
{
    for (uint8_t tid : { uint8_t(0x72), uint8_t(0x80) })
    {
        SCOPED_TRACE(tid);
        TestStreamData sd;
        sd.AddListeningPID(0x100);
        const Bytes section = MakeSection(tid, 1, Bytes(10, 0x55));
        const QByteArray log = LoggedDebug([&]()
            { Feed(sd, Packetize(section, 0x100)); });
        EXPECT_TRUE(log.contains("MPEGStream[7]: Dropping Stuffing table"));
        EXPECT_TRUE(sd.m_handled.empty());
    }
}

TEST(MPEGStreamDataAssembly, BadCRCPassesOnlyForPATAndPMTWithIgnoreCRC)
{
    Bytes pmt = PMTSection(1, 0, 0x101, {}, { { 0x02, 0x101, {} } });
    pmt.back() ^= 0xff;
    Bytes nit = MakeSection(0x40, 1, Bytes{ 0xf0, 0x00, 0xf0, 0x00 });
    nit.back() ^= 0xff;

    for (bool ignore : { false, true })
    {
        SCOPED_TRACE(ignore);
        TestStreamData sd;
        RecordingListener listener;
        sd.AddMPEGListener(&listener);
        sd.AddListeningPID(0x100);
        sd.AddListeningPID(0x10);
        sd.SetIgnoreCRC(ignore);

        const QByteArray log = Logged([&]()
        {
            Feed(sd, Packetize(pmt, 0x100));
            Feed(sd, Packetize(nit, 0x10));
        });
        EXPECT_EQ(ignore ? QStringList({ "PMT 1 v0" }) : QStringList(),
                  listener.Events());
        EXPECT_EQ(ignore, sd.m_handled == std::vector<uint32_t>{ 0x02 });
        EXPECT_TRUE(log.contains(
            "PSIP packet failed CRC check. pid(0x10) type(0x40)"));
        EXPECT_EQ(!ignore, log.contains(
            "PSIP packet failed CRC check. pid(0x100) type(0x2)"));
    }
}

TEST(MPEGStreamDataAssembly, BadCRCAcrossPacketsIsDiscarded)
{
    std::vector<PmtStream> streams;
    for (uint16_t i = 0; i < 40; ++i)
        streams.push_back({ 0x02, uint16_t(0x100 + i), {} });
    Bytes big = PMTSection(1, 0, 0x100, {}, streams);
    big.back() ^= 0x01;

    for (bool ignore : { false, true })
    {
        SCOPED_TRACE(ignore);
        TestStreamData sd;
        RecordingListener listener;
        sd.AddMPEGListener(&listener);
        sd.AddListeningPID(0x50);
        sd.SetIgnoreCRC(ignore);
        Feed(sd, Packetize(big, 0x50));
        EXPECT_EQ(ignore ? 1 : 0, listener.Count("PMT 1"));
    }
}

TEST(MPEGStreamDataAssembly, PIDsUnderEncryptionTestAreNotAssembled)
{
    TestStreamData sd;
    RecordingListener listener;
    sd.AddMPEGListener(&listener);
    sd.SetIgnoreCRC(true);
    sd.AddEncryptionTestPID(1, 0x100, true);
    EXPECT_TRUE(sd.IsListeningPID(0x100));

    Bytes pat = PATSection(1, 0, { { 1, 0x200 } });
    pat.back() ^= 0xff;
    Feed(sd, Packetize(pat, 0x100));
    EXPECT_TRUE(listener.Events().isEmpty());
    EXPECT_TRUE(sd.m_handled.empty());
}

// ---------------------------------------------------------------------------
// Dispatch, versions and redundancy

TEST(MPEGStreamDataDispatch, RepeatedPATRepeatsOnlyTheSingleProgramPAT)
{
    TestStreamData sd;
    RecordingListener listener;
    listener.RegisterAll(sd);

    const Bytes pat = PATSection(0x22, 4, { { 3, 0x30 }, { 7, 0x70 } });
    Feed(sd, Packetize(pat, 0));
    Feed(sd, Packetize(pat, 0, 1));
    // No desired program: nothing was rewritten.
    EXPECT_EQ(QStringList({ "PAT 34 v4", "SPPAT null" }), listener.Take());

    sd.SetDesiredProgram(7);
    EXPECT_EQ(QStringList({ "PAT 34 v4", "SPPAT v4" }), listener.Take());
    Feed(sd, Packetize(pat, 0, 2));
    EXPECT_EQ(QStringList({ "SPPAT v4" }), listener.Take());
}

TEST(MPEGStreamDataDispatch, ResetListensAgainAndForgetsVersions)
{
    TestStreamData sd;
    RecordingListener listener;
    sd.AddMPEGListener(&listener);

    const Bytes cat = CATSection(2, Descriptor(0x09, { 0x0b, 0x00, 0xe1, 0x23 }));
    Feed(sd, Packetize(cat, 1));
    EXPECT_TRUE(sd.IsListeningPID(0x123));   // the CA PID
    Feed(sd, Packetize(cat, 1, 1));
    EXPECT_EQ(QStringList({ "CAT v2" }), listener.Take());

    sd.RemoveListeningPID(0);
    sd.AddWritingPID(0x200);
    sd.Reset();
    EXPECT_TRUE(sd.IsListeningPID(0));
    EXPECT_TRUE(sd.IsListeningPID(1));
    EXPECT_FALSE(sd.IsListeningPID(0x123));
    EXPECT_FALSE(sd.IsWritingPID(0x200));
    EXPECT_EQ(-1, sd.VersionCAT(0xffff));

    Feed(sd, Packetize(cat, 1, 2));
    EXPECT_EQ(QStringList({ "CAT v2" }), listener.Take());
}

TEST(MPEGStreamDataDispatch, SectionBitmaps)
{
    sections_t bits {};
    MPEGStreamData::init_sections_seen(bits, 0);
    EXPECT_EQ(0xfe, bits[0]);
    for (size_t i = 1; i < bits.size(); ++i)
        EXPECT_EQ(0xff, bits[i]);

    MPEGStreamData::init_sections_seen(bits, 255);
    for (uint8_t b : bits)
        EXPECT_EQ(0x00, b);

    MPEGStreamData::init_sections_seen(bits, 10);
    EXPECT_EQ(0x00, bits[0]);
    EXPECT_EQ(0xf8, bits[1]);
    EXPECT_EQ(0xff, bits[2]);

    // Every section of a three-section PAT, each dispatched once.
    TestStreamData sd;
    RecordingListener listener;
    sd.AddMPEGListener(&listener);
    for (uint8_t s = 0; s < 3; ++s)
    {
        EXPECT_FALSE(sd.HasAllPATSections(9));
        Feed(sd, Packetize(PATSection(9, 1, { { uint16_t(s + 1), 0x100 } }, s, 2), 0, s));
        Feed(sd, Packetize(PATSection(9, 1, { { uint16_t(s + 1), 0x100 } }, s, 2), 0, s));
    }
    EXPECT_TRUE(sd.HasAllPATSections(9));
    EXPECT_EQ(3, listener.Count("PAT 9 v1"));

    // A new version is new, even for a section seen before.
    Feed(sd, Packetize(PATSection(9, 2, { { 1, 0x100 } }, 0, 2), 0, 3));
    EXPECT_EQ(1, listener.Count("PAT 9 v2"));
    EXPECT_FALSE(sd.HasAllPATSections(9));
}

TEST(MPEGStreamDataDispatch, SpliceSectionsReachListenersEveryTime)
{
    TestStreamData sd;
    RecordingListener listener;
    sd.AddMPEGListener(&listener);
    sd.AddListeningPID(0x1f0);

    // A time signal without a time and no descriptors.
    const Bytes body = { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0xff, 0xf0, 0x01, 0x06, 0x7f, 0x00, 0x00 };
    Bytes sit = { 0xfc, 0x30, uint8_t(body.size() + 4) };
    sit.insert(sit.end(), body.begin(), body.end());
    const uint32_t crc = Crc32Mpeg2(sit.data(), sit.size());
    for (int shift : { 24, 16, 8, 0 })
        sit.push_back(uint8_t(crc >> shift));

    Feed(sd, Packetize(sit, 0x1f0, 0));
    Feed(sd, Packetize(sit, 0x1f0, 1));
    EXPECT_EQ(QStringList({ "SPLICE 6", "SPLICE 6" }), listener.Events());
}

// ---------------------------------------------------------------------------
// Listener lists

namespace {

class SelfRemovingListener : public RecordingListener
{
  public:
    explicit SelfRemovingListener(MPEGStreamData &sd) : m_sd(sd) {}
    void HandlePAT(const ProgramAssociationTable *pat) override
    {
        RecordingListener::HandlePAT(pat);
        m_sd.RemoveMPEGListener(this);
        if (m_addOnCall)
            m_sd.AddMPEGListener(m_addOnCall);
    }
    MPEGStreamData     &m_sd;
    MPEGStreamListener *m_addOnCall {nullptr};
};

} // namespace

TEST(MPEGStreamDataListeners, RegistrationAndChangesDuringAnEvent)
{
    TestStreamData sd;
    RecordingListener a;
    RecordingListener b;
    RecordingListener late;
    SelfRemovingListener self(sd);
    self.m_addOnCall = &late;

    sd.AddMPEGListener(&a);
    sd.AddMPEGListener(&a);          // a second add changes nothing
    sd.AddMPEGListener(&self);
    sd.AddMPEGListener(&b);
    sd.RemoveMPEGListener(&late);    // never added: nothing happens

    Feed(sd, Packetize(PATSection(1, 0, {}), 0));
    EXPECT_EQ(1, a.Count("PAT"));
    EXPECT_EQ(1, self.Count("PAT"));
    EXPECT_EQ(1, b.Count("PAT"));    // the removal broke nothing
    EXPECT_EQ(0, late.Count("PAT")); // added meanwhile: from the next event

    sd.RemoveMPEGListener(&a);
    Feed(sd, Packetize(PATSection(1, 1, {}), 0, 1));
    EXPECT_EQ(1, a.Count("PAT"));
    EXPECT_EQ(1, self.Count("PAT"));
    EXPECT_EQ(2, b.Count("PAT"));
    EXPECT_EQ(1, late.Count("PAT"));
}

namespace {

// Removes another listener of the same event before it is reached.
class RemovingOtherListener : public RecordingListener
{
  public:
    RemovingOtherListener(MPEGStreamData &sd, MPEGStreamListener *other)
        : m_sd(sd), m_other(other) {}
    void HandleCAT(const ConditionalAccessTable *cat) override
    {
        RecordingListener::HandleCAT(cat);
        m_sd.RemoveMPEGListener(m_other);
    }
    MPEGStreamData     &m_sd;
    MPEGStreamListener *m_other;
};

} // namespace

TEST(MPEGStreamDataListeners, ListenerRemovedMeanwhileIsNotCalled)
{
    TestStreamData sd;
    RecordingListener victim;
    RemovingOtherListener remover(sd, &victim);
    sd.AddMPEGListener(&remover);
    sd.AddMPEGListener(&victim);
    Feed(sd, Packetize(CATSection(0, {}), 1));
    EXPECT_EQ(1, remover.Count("CAT"));
    EXPECT_EQ(0, victim.Count("CAT"));
}

TEST(MPEGStreamDataListeners, EITSourceStoresHelperAndRate)
{
    TestStreamData sd;
    EITHelper helper;
    EXPECT_EQ(nullptr, sd.Helper());
    sd.SetEITHelper(&helper);
    sd.SetEITRate(0.5F);
    EXPECT_EQ(&helper, sd.Helper());
    EXPECT_FLOAT_EQ(0.5F, sd.Rate());
    sd.Reset();
    EXPECT_EQ(&helper, sd.Helper());  // reset keeps them
    EXPECT_FALSE(sd.HasEITPIDChanges({}));
    uint_vec_t add { 1 };
    uint_vec_t del { 2 };
    EXPECT_FALSE(sd.GetEITPIDChanges({ 0x12 }, add, del));
    EXPECT_EQ(uint_vec_t{ 1 }, add);
    EXPECT_EQ(uint_vec_t{ 2 }, del);
}

TEST(EITHelperStandIn, KeepsOffsetAndRecordsTables)
{
    EITHelper helper;
    EXPECT_EQ(16U, helper.GetGPSOffset());
    helper.SetGPSOffset(18);
    EXPECT_EQ(18U, helper.GetGPSOffset());

    helper.AddEIT(7, 1, static_cast<const EventInformationTable *>(nullptr));
    helper.AddETT(7, 1, nullptr);
    helper.AddEIT(static_cast<const DVBEventInformationTable *>(nullptr));
    helper.AddEIT(static_cast<const PremiereContentInformationTable *>(nullptr));
    EXPECT_EQ(QStringList({ "AddEIT ATSC 7.1", "AddETT 7.1", "AddEIT DVB",
                            "AddEIT Premiere" }),
              helper.ReceivedTables());
}

// ---------------------------------------------------------------------------
// PID sets

TEST(MPEGStreamDataPIDs, PrioritiesAndCollection)
{
    TestStreamData sd;
    sd.AddListeningPID(0x100, kPIDPriorityLow);
    sd.AddWritingPID(0x100, kPIDPriorityHigh);
    sd.AddAudioPID(0x200, kPIDPriorityNormal);
    sd.AddNotListeningPID(0x300);
    sd.AddListeningPID(0x300, kPIDPriorityLow);
    sd.SetVideoPID(0x400);

    EXPECT_FALSE(sd.IsListeningPID(0x300));  // not-listening wins
    EXPECT_EQ(kPIDPriorityLow, sd.GetPIDPriority(0x100));  // listening first
    EXPECT_EQ(kPIDPriorityHigh, sd.GetPIDPriority(0x400));
    EXPECT_EQ(kPIDPriorityNone, sd.GetPIDPriority(0x999));

    pid_map_t pids;
    pids[0x200] = kPIDPriorityHigh;
    EXPECT_EQ(5, sd.GetPIDs(pids));  // 0, 1, 0x100, 0x300, 0x400
    EXPECT_EQ(kPIDPriorityHigh, pids[0x100]);
    EXPECT_EQ(kPIDPriorityHigh, pids[0x200]);  // never lowered
    EXPECT_EQ(kPIDPriorityHigh, pids[0x400]);
    EXPECT_EQ(kPIDPriorityLow, pids[0x300]);

    sd.SetListeningDisabled(true);
    EXPECT_FALSE(sd.IsListeningPID(0));
}

// ---------------------------------------------------------------------------
// Cache

TEST(MPEGStreamDataCache, NothingCachedWhenCachingIsOff)
{
    TestStreamData sd(-1, false);
    Feed(sd, Packetize(PATSection(1, 0, { { 1, 0x100 } }), 0));
    Feed(sd, Packetize(CATSection(0, {}), 1));
    sd.AddListeningPID(0x100);
    Feed(sd, Packetize(PMTSection(1, 0, 0x101, {}, { { 0x02, 0x101, {} } }), 0x100));

    EXPECT_EQ(3U, sd.m_handled.size());
    EXPECT_EQ(nullptr, sd.GetCachedPAT(1, 0));
    EXPECT_EQ(nullptr, sd.GetCachedCAT(0xffff, 0));
    EXPECT_EQ(nullptr, sd.GetCachedPMT(1, 0));
    EXPECT_TRUE(sd.GetCachedPATs().empty());
    EXPECT_TRUE(sd.GetCachedPATs(1).empty());
    EXPECT_TRUE(sd.GetCachedCATs().empty());
    EXPECT_TRUE(sd.GetCachedPMTs().empty());
    EXPECT_TRUE(sd.GetCachedPMTMap().empty());
    EXPECT_FALSE(sd.HasCachedAnyPAT());
    EXPECT_FALSE(sd.HasProgram(1));
}

TEST(MPEGStreamDataCache, CompletenessQueries)
{
    TestStreamData sd;
    EXPECT_TRUE(sd.HasCachedAllPMTs());   // nothing to miss

    Feed(sd, Packetize(PATSection(5, 0, { { 0, 0x10 }, { 1, 0x100 } }, 0, 1), 0));
    EXPECT_TRUE(sd.HasCachedAnyPAT(5));
    EXPECT_FALSE(sd.HasCachedAllPAT(5));
    EXPECT_FALSE(sd.HasCachedAllPMTs());

    Feed(sd, Packetize(PATSection(5, 0, { { 2, 0x200 } }, 1, 1), 0, 1));
    EXPECT_TRUE(sd.HasCachedAllPAT(5));
    EXPECT_FALSE(sd.HasCachedAllPMTs());
    EXPECT_FALSE(sd.HasProgram(1));

    Feed(sd, Packetize(PMTSection(1, 0, 0x101, {}, {}), 0x100));
    Feed(sd, Packetize(PMTSection(2, 0, 0x201, {}, {}), 0x200));
    EXPECT_FALSE(sd.HasCachedAllPMTs());  // PMT PIDs are not listening yet
    sd.AddListeningPID(0x100);
    sd.AddListeningPID(0x200);
    Feed(sd, Packetize(PMTSection(1, 0, 0x101, {}, {}), 0x100, 1));
    EXPECT_FALSE(sd.HasCachedAllPMTs());
    Feed(sd, Packetize(PMTSection(2, 0, 0x201, {}, {}), 0x200, 1));
    EXPECT_TRUE(sd.HasCachedAllPMTs());
    EXPECT_TRUE(sd.HasProgram(2));

    pmt_map_t map = sd.GetCachedPMTMap();
    EXPECT_EQ(QList<uint32_t>({ 1, 2 }), map.keys());
    sd.ReturnCachedPMTTables(map);
    EXPECT_TRUE(map.empty());
}

TEST(MPEGStreamDataCache, ReplacedTableLivesUntilReturned)
{
    TestStreamData sd;
    Feed(sd, Packetize(PATSection(5, 0, { { 1, 0x100 } }), 0));
    const ProgramAssociationTable *held = sd.GetCachedPAT(5, 0);
    ASSERT_NE(nullptr, held);

    Feed(sd, Packetize(PATSection(5, 1, { { 1, 0x200 } }), 0, 1));
    // Still readable: the cache deferred its deletion.
    EXPECT_EQ(0x100U, held->FindPID(1));
    EXPECT_EQ(1, sd.SlatedForDeletion());

    const ProgramAssociationTable *current = sd.GetCachedPAT(5, 0);
    ASSERT_NE(nullptr, current);
    EXPECT_NE(held, current);
    EXPECT_EQ(0x200U, current->FindPID(1));

    sd.ReturnCachedTable(held);   // deleted now (checked by LeakSanitizer)
    EXPECT_EQ(0, sd.SlatedForDeletion());
    EXPECT_FALSE(sd.HasRefCount(held));

    // The same after a reset.
    sd.Reset();
    EXPECT_EQ(1, sd.SlatedForDeletion());
    EXPECT_EQ(nullptr, sd.GetCachedPAT(5, 0));
    EXPECT_EQ(0x200U, current->FindPID(1));
    sd.ReturnCachedTable(current);
    EXPECT_EQ(0, sd.SlatedForDeletion());

    // A table still held when the stream data dies goes with it.
    Feed(sd, Packetize(PATSection(5, 2, { { 1, 0x300 } }), 0, 2));
    EXPECT_NE(nullptr, sd.GetCachedPAT(5, 0));
    sd.Reset();
    EXPECT_EQ(1, sd.SlatedForDeletion());
}

TEST(MPEGStreamDataCache, ReturningTooOftenIsClampedAndLogged)
{
    TestStreamData sd;
    Feed(sd, Packetize(PATSection(5, 0, { { 1, 0x100 } }), 0));
    const ProgramAssociationTable *pat = sd.GetCachedPAT(5, 0);
    sd.ReturnCachedTable(pat);
    const QByteArray log = Logged([&]() { sd.ReturnCachedTable(pat); });
    EXPECT_TRUE(log.contains("given back more often"));

    // The table stays cached and counts from zero again.
    EXPECT_EQ(pat, sd.GetCachedPAT(5, 0));
    Feed(sd, Packetize(PATSection(5, 1, { { 1, 0x100 } }), 0, 1));
    EXPECT_EQ(1, sd.SlatedForDeletion());
    sd.ReturnCachedTable(pat);
    EXPECT_EQ(0, sd.SlatedForDeletion());
}

// ---------------------------------------------------------------------------
// Single-program tables

namespace {

const Bytes kTeletext = Descriptor(0x56, { 'e', 'n', 'g', 0x09, 0x00 });
const Bytes kSubtitling = Descriptor(0x59, { 'e', 'n', 'g', 0x10, 0x00, 0x01, 0x00, 0x01 });
const Bytes kCA = Descriptor(0x09, { 0x0b, 0x00, 0xe1, 0xf0 });

// PMT of program 7: video, two audio, subtitles, private data.
Bytes Program7PMT(uint8_t version, uint16_t pcr, const Bytes &programInfo = {})
{
    return PMTSection(7, version, pcr, programInfo,
                      { { 0x02, 0x701, {} },
                        { 0x03, 0x702, {} },
                        { 0x81, 0x703, {} },
                        { 0x06, 0x704, kSubtitling },
                        { 0x06, 0x705, {} } });
}

struct SingleProgramFixture
{
    explicit SingleProgramFixture(const QString &type)
    {
        listener.RegisterAll(sd);
        sd.SetDesiredProgram(7);
        sd.SetRecordingType(type);
        Feed(sd, Packetize(PATSection(0x42, 3, { { 3, 0x300 }, { 7, 0x700 } }), 0, 5));
    }
    TestStreamData    sd;
    RecordingListener listener;
};

} // namespace

TEST(MPEGStreamDataSingleProgram, RewrittenPAT)
{
    SingleProgramFixture f("all");
    const ProgramAssociationTable *pat = f.sd.PATSingleProgram();
    ASSERT_NE(nullptr, pat);
    EXPECT_EQ(1U, pat->ProgramCount());
    EXPECT_EQ(1U, pat->ProgramNumber(0));
    EXPECT_EQ(0x700U, pat->ProgramPID(0));
    EXPECT_EQ(0x42U, pat->TransportStreamID());
    EXPECT_EQ(3, f.sd.VersionPATSingleProgram());
    EXPECT_EQ(5U, pat->tsheader()->ContinuityCounter());
    EXPECT_TRUE(pat->VerifyCRC());
    EXPECT_TRUE(f.sd.IsListeningPID(0x700));
    EXPECT_EQ(0x700U, f.sd.PMTPIDSingleProgram());
    EXPECT_EQ(QStringList({ "PAT 66 v3", "SPPAT v3" }), f.listener.Events());
}

TEST(MPEGStreamDataSingleProgram, RewrittenPMTByRecordingType)
{
    struct Case
    {
        const char *type;
        uint_vec_t  kept;
        bool        privateWritten;
    };
    const Case cases[] =
    {
        { "tv",  { 0x701, 0x702, 0x703, 0x704 },        false },
        { "all", { 0x701, 0x702, 0x703, 0x704, 0x705 }, true  },
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.type);
        SingleProgramFixture f(c.type);
        Feed(f.sd, Packetize(Program7PMT(9, 0x701, kCA), 0x700, 11));

        const ProgramMapTable *pmt = f.sd.PMTSingleProgram();
        ASSERT_NE(nullptr, pmt);
        uint_vec_t kept;
        for (uint32_t i = 0; i < pmt->StreamCount(); ++i)
            kept.push_back(pmt->StreamPID(i));
        EXPECT_EQ(c.kept, kept);
        EXPECT_EQ(1U, pmt->ProgramNumber());
        EXPECT_EQ(9, f.sd.VersionPMTSingleProgram());
        EXPECT_EQ(0x701U, pmt->PCRPID());
        EXPECT_EQ(11U, pmt->tsheader()->ContinuityCounter());
        EXPECT_EQ(0x700U, pmt->tsheader()->PID());
        // The program's CA descriptor stays out; its PID is listened to.
        EXPECT_EQ(0U, pmt->ProgramInfoLength());
        EXPECT_TRUE(f.sd.IsListeningPID(0x1f0));
        EXPECT_TRUE(pmt->VerifyCRC());

        EXPECT_EQ(0x701U, f.sd.VideoPIDSingleProgram());
        EXPECT_EQ(kPIDPriorityHigh, f.sd.GetPIDPriority(0x701));
        const pid_map_t audio = f.sd.AudioPIDs();
        EXPECT_EQ(QList<uint32_t>({ 0x702, 0x703 }), audio.keys());
        EXPECT_EQ(kPIDPriorityHigh, audio.value(0x702));
        EXPECT_TRUE(f.sd.IsWritingPID(0x704));
        EXPECT_EQ(c.privateWritten, f.sd.IsWritingPID(0x705));
        EXPECT_FALSE(f.sd.IsWritingPID(0x701));  // PCR in the video PID
        EXPECT_EQ(1, f.listener.Count("SPPMT v9"));
    }
}

TEST(MPEGStreamDataSingleProgram, PCROnItsOwnPIDIsWritten)
{
    SingleProgramFixture f("all");
    Feed(f.sd, Packetize(Program7PMT(1, 0x7ff), 0x700));
    EXPECT_TRUE(f.sd.IsWritingPID(0x7ff));
    EXPECT_EQ(kPIDPriorityHigh, f.sd.WritingPIDs().value(0x7ff));
}

TEST(MPEGStreamDataSingleProgram, RequiredStreamsMissing)
{
    struct Case
    {
        const char *type;
        const char *message;
    };
    const Case cases[] =
    {
        { "tv",    "Only 0 video streams seen in PMT, but 1 are required." },
        { "audio", "Only 0 audio streams seen in PMT, but 1 are required." },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.type);
        SingleProgramFixture f(c.type);
        Feed(f.sd, Packetize(Program7PMT(1, 0x701), 0x700));
        ASSERT_NE(nullptr, f.sd.PMTSingleProgram());
        const pid_map_t writing = f.sd.WritingPIDs();
        const pid_map_t audio = f.sd.AudioPIDs();

        // Version 2 has only a data stream (and, for "tv", no video).
        const Bytes poor = PMTSection(7, 2, 0x705, {},
            { { 0x06, 0x705, kTeletext },
              { uint8_t(QString(c.type) == "tv" ? 0x03 : 0x02), 0x706, {} } });
        const QByteArray log = Logged([&]() { Feed(f.sd, Packetize(poor, 0x700, 1)); });
        EXPECT_TRUE(log.contains(c.message)) << log.toStdString();
        EXPECT_EQ(1, f.sd.VersionPMTSingleProgram());  // the previous one stays
        EXPECT_EQ(writing, f.sd.WritingPIDs());
        EXPECT_EQ(audio, f.sd.AudioPIDs());
    }
}

TEST(MPEGStreamDataSingleProgram, MissingProgramTimesOut)
{
    TestStreamData sd;
    RecordingListener listener;
    listener.RegisterAll(sd);
    sd.SetDesiredProgram(9);

    auto pat = [](uint8_t version)
        { return Packetize(PATSection(1, version, { { 3, 0x300 } }), 0, version); };

    QByteArray log = Logged([&]() { Feed(sd, pat(0)); });
    EXPECT_TRUE(log.contains("ProcessPAT: PAT is missing program, setting timeout"));

    sd.m_elapsedMs = 400;
    log = Logged([&]() { Feed(sd, pat(1)); });
    EXPECT_FALSE(log.contains("Rescan"));

    sd.m_elapsedMs = 401;
    log = Logged([&]() { Feed(sd, pat(2)); Feed(sd, pat(3)); });
    EXPECT_EQ(1, log.count("ProcessPAT: Program not found in PAT. Rescan your transports."));
    EXPECT_TRUE(log.contains("Desired program #9 not found in PAT."));
    EXPECT_EQ(nullptr, sd.PATSingleProgram());
    EXPECT_EQ(0, listener.Count("SPPAT"));

    // The program turns up.
    log = Logged([&]() { Feed(sd, Packetize(PATSection(1, 4, { { 9, 0x900 } }), 0, 4)); });
    EXPECT_TRUE(log.contains("ProcessPAT: Good PAT seen after a bad PAT"));
    EXPECT_EQ(1, listener.Count("SPPAT v4"));
}

TEST(MPEGStreamDataSingleProgram, SetDesiredProgramReplaysCachedTables)
{
    TestStreamData sd;
    RecordingListener listener;
    listener.RegisterAll(sd);
    sd.AddListeningPID(0x300);
    sd.AddListeningPID(0x700);
    Feed(sd, Packetize(PATSection(1, 0, { { 3, 0x300 }, { 7, 0x700 } }), 0));
    Feed(sd, Packetize(Program7PMT(2, 0x701), 0x700));
    Feed(sd, Packetize(PMTSection(3, 0, 0x301, {}, { { 0x02, 0x301, {} } }), 0x300));
    listener.Take();

    sd.SetDesiredProgram(7);
    EXPECT_EQ(QStringList({ "PAT 1 v0", "SPPAT v0", "PMT 7 v2", "SPPMT v2" }),
              listener.Take());
    EXPECT_EQ(7, sd.DesiredProgram());

    // A program no cached PAT names starts over.
    sd.SetDesiredProgram(8);
    EXPECT_TRUE(listener.Take().isEmpty());
    EXPECT_EQ(8, sd.DesiredProgram());
    EXPECT_EQ(nullptr, sd.PATSingleProgram());
    EXPECT_FALSE(sd.HasCachedAnyPAT());
    EXPECT_FALSE(sd.IsListeningPID(0x700));
}

TEST(MPEGStreamDataSingleProgram, RecordingTypeSetsRequirements)
{
    TestStreamData sd;
    EXPECT_EQ("all", sd.GetRecordingType());
    EXPECT_EQ(1U, sd.GetVideoStreamsRequired());
    EXPECT_EQ(0U, sd.GetAudioStreamsRequired());
    sd.SetRecordingType("audio");
    EXPECT_EQ(0U, sd.GetVideoStreamsRequired());
    EXPECT_EQ(1U, sd.GetAudioStreamsRequired());
    sd.SetRecordingType("tv");
    EXPECT_EQ(1U, sd.GetVideoStreamsRequired());
    sd.Reset();
    EXPECT_EQ("all", sd.GetRecordingType());
    EXPECT_EQ(1U, sd.GetVideoStreamsRequired());  // reset keeps the counts
}

// ---------------------------------------------------------------------------
// Encryption monitoring

TEST(MPEGStreamDataEncryption, ScrambledRunsMakeAProgramEncrypted)
{
    struct Case
    {
        bool     video;
        uint32_t threshold;
    };
    for (const Case &c : { Case{ true, 10000 }, Case{ false, 500 } })
    {
        SCOPED_TRACE(c.video);
        TestStreamData sd;
        RecordingListener listener;
        sd.AddMPEGListener(&listener);
        sd.AddEncryptionTestPID(4, 0x44, c.video);
        EXPECT_TRUE(sd.IsEncryptionTestPID(0x44));

        const TSPacket scrambled = Stuffing(0x44, 0, 2);
        QByteArray log = Logged([&]()
        {
            for (uint32_t i = 0; i + 1 < c.threshold; ++i)
                sd.ProcessTSPacket(scrambled);
        });
        EXPECT_TRUE(listener.Events().isEmpty());
        EXPECT_FALSE(sd.IsProgramEncrypted(4));

        log = Logged([&]() { sd.ProcessTSPacket(scrambled); });
        EXPECT_EQ(QStringList({ "ENC 4 encrypted" }), listener.Take());
        EXPECT_TRUE(sd.IsProgramEncrypted(4));
        EXPECT_TRUE(log.contains("MPEGStream[7]: PID 0x44 status: Encrypted"));
        EXPECT_TRUE(log.contains("MPEGStream[7]: Program 4 status: Encrypted"));

        // Still watched: one clear packet makes it unknown again.
        sd.ProcessTSPacket(Stuffing(0x44));
        EXPECT_EQ(QStringList({ "ENC 4 encrypted" }), listener.Take());
        EXPECT_FALSE(sd.IsProgramEncrypted(4));
    }
}

TEST(MPEGStreamDataEncryption, ClearRunsMakeAProgramDecrypted)
{
    TestStreamData sd;
    RecordingListener listener;
    sd.AddMPEGListener(&listener);
    sd.AddEncryptionTestPID(4, 0x44, true);

    for (uint8_t i = 0; i < 8; ++i)
        sd.ProcessTSPacket(Stuffing(0x44, i));
    EXPECT_TRUE(listener.Events().isEmpty());

    const QByteArray log = Logged([&]() { sd.ProcessTSPacket(Stuffing(0x44, 8)); });
    EXPECT_EQ(QStringList({ "ENC 4 clear" }), listener.Take());
    EXPECT_TRUE(log.contains("MPEGStream[7]: PID 0x44 status: Decrypted"));
    EXPECT_TRUE(log.contains("MPEGStream[7]: Program 4 status: Decrypted"));

    // No longer watched, but the answer stays.
    EXPECT_FALSE(sd.IsEncryptionTestPID(0x44));
    EXPECT_FALSE(sd.IsListeningPID(0x44));
    EXPECT_TRUE(sd.IsProgramDecrypted(4));
    sd.ResetDecryptionMonitoringState();
    EXPECT_TRUE(sd.IsProgramDecrypted(4));
}

TEST(MPEGStreamDataEncryption, TwoOfThreePIDsAndAlternatingRuns)
{
    TestStreamData sd;
    RecordingListener listener;
    sd.AddMPEGListener(&listener);
    sd.AddEncryptionTestPID(6, 0x61, true);
    sd.AddEncryptionTestPID(6, 0x62, false);
    sd.AddEncryptionTestPID(6, 0x63, false);

    // Alternating scrambled and clear packets cross no threshold.
    for (int i = 0; i < 2000; ++i)
        sd.ProcessTSPacket(Stuffing(0x62, uint8_t(i), (i & 1) ? 2 : 0));
    EXPECT_TRUE(listener.Events().isEmpty());

    for (uint8_t i = 0; i < 9; ++i)
        sd.ProcessTSPacket(Stuffing(0x61, i));
    EXPECT_TRUE(listener.Events().isEmpty());
    EXPECT_FALSE(sd.IsProgramDecrypted(6));

    for (uint8_t i = 0; i < 9; ++i)
        sd.ProcessTSPacket(Stuffing(0x63, i));
    EXPECT_EQ(QStringList({ "ENC 6 clear" }), listener.Take());
    EXPECT_TRUE(sd.IsProgramDecrypted(6));
    for (uint32_t pid : { 0x61, 0x62, 0x63 })
    {
        EXPECT_FALSE(sd.IsEncryptionTestPID(pid));
        EXPECT_FALSE(sd.IsListeningPID(pid));
    }
}

TEST(MPEGStreamDataEncryption, TestDecryptionPicksEncryptedAVStreams)
{
    TestStreamData sd;
    const Bytes pmt = PMTSection(8, 0, 0x801, {},
        { { 0x02, 0x801, kCA },
          { 0x03, 0x802, kCA },
          { 0x03, 0x803, {} },
          { 0x06, 0x804, kCA } });
    std::vector<TSPacket> pkts = Packetize(pmt, 0x800);
    PSIPTable section(pkts[0]);
    ProgramMapTable table(section);
    sd.TestDecryption(&table);
    EXPECT_TRUE(sd.IsEncryptionTestPID(0x801));
    EXPECT_TRUE(sd.IsEncryptionTestPID(0x802));
    EXPECT_FALSE(sd.IsEncryptionTestPID(0x803));
    EXPECT_FALSE(sd.IsEncryptionTestPID(0x804));

    // A program-wide CA descriptor puts every audio and video stream under
    // test.
    TestStreamData whole;
    const Bytes pmt2 = PMTSection(8, 0, 0x801, kCA,
        { { 0x02, 0x801, {} }, { 0x03, 0x803, {} }, { 0x06, 0x804, {} } });
    std::vector<TSPacket> pkts2 = Packetize(pmt2, 0x800);
    PSIPTable section2(pkts2[0]);
    ProgramMapTable table2(section2);
    whole.TestDecryption(&table2);
    EXPECT_TRUE(whole.IsEncryptionTestPID(0x801));
    EXPECT_TRUE(whole.IsEncryptionTestPID(0x803));
    EXPECT_FALSE(whole.IsEncryptionTestPID(0x804));

    // A reset of the stream data ends every test but keeps the statuses.
    whole.Reset();
    EXPECT_FALSE(whole.IsEncryptionTestPID(0x801));
}

// ---------------------------------------------------------------------------
// Broadcast time offset

TEST(MPEGStreamDataTime, OffsetIsTheMeanOfTheLastSixteen)
{
    TestStreamData sd;
    EXPECT_EQ(0.0, sd.TimeOffset());

    sd.m_systemTime = 1000.0;
    sd.UpdateTimeOffset(1004);
    EXPECT_DOUBLE_EQ(4.0, sd.TimeOffset());
    sd.UpdateTimeOffset(1000);
    EXPECT_DOUBLE_EQ(2.0, sd.TimeOffset());

    for (uint64_t i = 0; i < 20; ++i)
        sd.UpdateTimeOffset(1000 + i);
    // The last sixteen offsets are 4 to 19.
    EXPECT_DOUBLE_EQ(11.5, sd.TimeOffset());

    // An unreadable clock changes nothing.
    sd.m_clockReadable = false;
    sd.UpdateTimeOffset(5000);
    EXPECT_DOUBLE_EQ(11.5, sd.TimeOffset());
}
