// The scanner's stream data: both dispatchers over one base, the standard a
// transport follows, and scans of streams muxed here with libavformat into
// which the broadcast tables of each standard are woven.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <QStringList>

#include "avmemoryio.h"
#include "mpeg/atsctables.h"
#include "mpeg/dvbtables.h"
#include "mpeg/scanstreamdata.h"
#include "atscsectionutil.h"
#include "dvbsectionutil.h"
#include "mpegtestutil.h"
#include "test_mpegstreamdata_util.h"
#include "logging/zorvlogging.h"

using namespace mpegtest;
using namespace sdtest;

namespace {

bool Handle(MPEGStreamData &sd, uint32_t pid, const Bytes &section)
{
    return sd.HandleTables(pid, PSIPTable::ViewData(section.data()));
}

std::vector<uint32_t> Listening(const MPEGStreamData &sd)
{
    const pid_map_t pids = sd.ListeningPIDs();
    return std::vector<uint32_t>(pids.keyBegin(), pids.keyEnd());
}

class Bouquets : public DVBOtherStreamListener
{
  public:
    void HandleNITo(const NetworkInformationTable *) override {}
    void HandleSDTo(uint32_t, const ServiceDescriptionTable *) override {}
    void HandleBAT(const BouquetAssociationTable *) override { m_bats++; }
    int m_bats {0};
};

} // namespace

TEST(ScanStreamData, ListeningPidsAfterReset)
{
    ScanStreamData sd;
    sd.AddListeningPID(0x1ffc);
    sd.Reset();
    EXPECT_EQ(std::vector<uint32_t>({0x00, 0x01, 0x10, 0x11, 0x14, 0x1ffb}), Listening(sd));
    sd.SetFreesatAdditionalSI(true);
    EXPECT_FALSE(sd.IsListeningPID(0xf01)); // from the next reset on
    sd.Reset();
    EXPECT_EQ(std::vector<uint32_t>({0x00, 0x01, 0x10, 0x11, 0x14, 0xf01, 0x1ffb}),
              Listening(sd));

    ScanStreamData quiet(true);
    EXPECT_TRUE(Listening(quiet).empty());
    quiet.Reset();
    EXPECT_TRUE(Listening(quiet).empty());

    const uint_vec_t inUse = {0x12};
    uint_vec_t add;
    uint_vec_t del;
    sd.SetEITRate(1.0F);
    EXPECT_FALSE(sd.HasEITPIDChanges(inUse));
    EXPECT_FALSE(sd.GetEITPIDChanges({}, add, del));
    EXPECT_TRUE(add.empty() && del.empty());
}

TEST(ScanStreamData, FreesatAdditionalSIBouquets)
{
    const Bytes bat = MakeSection(0x4a, 0x20, dvbtest::NitBody({{1, 2, {}}}), 5);
    const PSIPTable view = PSIPTable::ViewData(bat.data());

    ScanStreamData plain;
    Bouquets b0;
    plain.AddDVBOtherListener(&b0);
    EXPECT_FALSE(plain.IsRedundant(0x11, view));
    EXPECT_TRUE(Handle(plain, 0x11, bat));
    EXPECT_TRUE(plain.IsRedundant(0x11, view));
    EXPECT_EQ(1, b0.m_bats);

    ScanStreamData sd;
    Bouquets b;
    sd.AddDVBOtherListener(&b);
    sd.SetFreesatAdditionalSI(true);
    EXPECT_TRUE(sd.IsRedundant(0x11, view));
    EXPECT_FALSE(sd.IsRedundant(0xf01, view));
    EXPECT_TRUE(Handle(sd, 0xf01, bat));
    EXPECT_TRUE(Handle(sd, 0xf01, bat)); // its version was seen: taken again
    EXPECT_EQ(2, b.m_bats);
    EXPECT_TRUE(Handle(sd, 0x11, bat));  // redundant
    EXPECT_EQ(2, b.m_bats);
    sd.RemoveDVBOtherListener(&b);
    plain.RemoveDVBOtherListener(&b0);
}

TEST(ScanStreamData, AdditionalSIRedundancyByTable)
{
    const Bytes bat = MakeSection(0x4a, 0x20, dvbtest::NitBody({{1, 2, {}}}), 5);
    const Bytes sdto = MakeSection(0x46, 0x21, dvbtest::SdtBody(2, {{1, true, false, {}}}), 5);
    const Bytes sdt = MakeSection(0x42, 0x22, dvbtest::SdtBody(2, {{1, true, false, {}}}), 5);
    const Bytes nit = MakeSection(0x40, 0x23, dvbtest::NitBody({}), 5);
    struct Case
    {
        const char *name;
        Bytes       section;
        uint16_t    pid;
        bool        additional;
        bool        before;    // redundant before it was handled
        bool        after;     // redundant after it was handled on its pid
    };
    const std::vector<Case> cases = {
        {"BAT on 0x11 with additional SI", bat, 0x11, true, true, true},
        {"BAT on 0xf01 with additional SI", bat, 0xf01, true, false, false},
        {"SDT other on 0x11 with additional SI", sdto, 0x11, true, true, true},
        {"SDT other on 0xf01 with additional SI", sdto, 0xf01, true, false, false},
        {"SDT actual on 0x11 with additional SI", sdt, 0x11, true, false, true},
        {"NIT on 0x10 with additional SI", nit, 0x10, true, false, true},
        {"BAT on 0x11 without", bat, 0x11, false, false, true},
        {"BAT on 0xf01 without", bat, 0xf01, false, false, true},
        {"SDT other on 0x11 without", sdto, 0x11, false, false, true},
    };
    for (const Case &c : cases)
    {
        ScanStreamData sd;
        sd.SetFreesatAdditionalSI(c.additional);
        const PSIPTable view = PSIPTable::ViewData(c.section.data());
        EXPECT_EQ(c.before, sd.IsRedundant(c.pid, view)) << c.name;
        EXPECT_TRUE(Handle(sd, c.pid, c.section)) << c.name;
        EXPECT_EQ(c.after, sd.IsRedundant(c.pid, view)) << c.name;
    }
}

TEST(ScanStreamData, HeldTablesOfBothPartsGoWhenReturned)
{
    ScanStreamData sd;
    EXPECT_TRUE(Handle(sd, 0x10, MakeSection(0x40, 1, dvbtest::NitBody({{1, 1, {}}}))));
    EXPECT_TRUE(Handle(sd, 0x11, MakeSection(0x42, 1, dvbtest::SdtBody(1, {{1, false, false, {}}}))));
    EXPECT_TRUE(Handle(sd, 0x1ffb, MakeSection(0xc7, 0, atsctest::MgtBody({}))));
    EXPECT_TRUE(Handle(sd, 0x11, MakeSection(0x4a, 3, dvbtest::NitBody({}))));
    const NetworkInformationTable *nit = sd.GetCachedNIT(0, true);
    const ServiceDescriptionTable *sdt = sd.GetCachedSDT(1, 0);
    const MasterGuideTable *mgt = sd.GetCachedMGT();
    ASSERT_NE(nullptr, nit);
    ASSERT_NE(nullptr, sdt);
    ASSERT_NE(nullptr, mgt);
    // Replaced, then reset, while held.
    EXPECT_TRUE(Handle(sd, 0x11, MakeSection(0x42, 1, dvbtest::SdtBody(1, {{2, false, false, {}}}), 1)));
    sd.Reset();
    EXPECT_FALSE(sd.HasCachedAnyNIT());
    EXPECT_FALSE(sd.HasCachedAnySDTs());
    EXPECT_FALSE(sd.HasCachedMGT());
    EXPECT_TRUE(sd.HasCachedAnyBATs());
    EXPECT_EQ(1u, nit->TSID(0));
    EXPECT_EQ(1u, sdt->ServiceID(0));
    const QByteArray log = Logged([&] {
        sd.ReturnCachedTable(nit);
        sd.ReturnCachedTable(sdt);
        sd.ReturnCachedTable(mgt);
    });
    EXPECT_FALSE(log.contains("more often")) << log.constData();
    EXPECT_EQ("mpeg", sd.GetSIStandard("dvb"));
}

TEST(ScanStreamData, DvbEventIdsMakeTheAtscPartComplain)
{
    ScanStreamData sd;
    const Bytes eit = MakeSection(0x4e, 1, dvbtest::EitBody(1, 2, {}));
    const QByteArray log = Logged([&] { EXPECT_FALSE(Handle(sd, 0x30, eit)); });
    EXPECT_TRUE(log.contains("ATSCStream[-1]: ATSCStreamData::HandleTables(): "
                             "Unknown table 0x4e"));
    // A DVB table the ATSC part passes over silently.
    const QByteArray nitLog = Logged([&] {
        EXPECT_TRUE(Handle(sd, 0x10, MakeSection(0x40, 1, dvbtest::NitBody({}))));
    });
    EXPECT_FALSE(nitLog.contains("Unknown table"));
    EXPECT_TRUE(sd.HasCachedAnyNIT());
}

TEST(ScanStreamData, SIStandard)
{
    const Bytes mgt = MakeSection(0xc7, 0, atsctest::MgtBody({}));
    const Bytes nit = MakeSection(0x40, 1, dvbtest::NitBody({}));
    const Bytes openCable = PMTSection(1, 0, 0x101, {}, {{0x80, 0x101, {}}});
    const Bytes scte = PMTSection(2, 0, 0x201,
                                  Descriptor(0x05, {'S', 'C', 'T', 'E'}),
                                  {{0x02, 0x201, {}}});
    const Bytes plain = PMTSection(3, 0, 0x301, Descriptor(0x05, {'C', 'U', 'E', 'I'}),
                                   {{0x02, 0x301, {}}});
    struct Case
    {
        const char         *name;
        std::vector<Bytes>  tables;
        const char         *guess;
        const char         *standard;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, "atsc", "mpeg"},
        {"mgt and nit", {mgt, nit}, "dvb", "atsc"},
        {"nit", {nit}, "mpeg", "dvb"},
        {"stream type 0x80", {plain, openCable}, "atsc", "opencable"},
        {"stream type 0x80 when guessing dvb", {plain, openCable}, "dvb", "mpeg"},
        {"registration SCTE when guessing dvb", {scte}, "dvb", "opencable"},
        {"registration SCTE", {plain, scte}, "atsc", "opencable"},
        {"nit before pmts", {openCable, nit}, "atsc", "dvb"},
        {"other registration", {plain}, "atsc", "mpeg"},
    };
    for (const Case &c : cases)
    {
        ScanStreamData sd;
        for (const Bytes &t : c.tables)
            EXPECT_TRUE(Handle(sd, t[0] == 0x02 ? 0x100 : 0x1ffb, t)) << c.name;
        EXPECT_EQ(c.standard, sd.GetSIStandard(c.guess)) << c.name;
    }
}

namespace {

// A transport stream of one service with a data stream, muxed with
// libavformat, which adds its PAT, PMT and SDT (original network 0xff01,
// transport 1, service 1). Empty on failure.
Bytes MuxPlainTransport(std::string &error)
{
    Bytes ts;
    avtest::MemoryWriter writer(&ts);
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mpegts", nullptr) < 0)
    {
        error = "no mpegts muxer";
        return ts;
    }
    oc->pb = writer.Context();
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVStream *st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    st->codecpar->codec_id = AV_CODEC_ID_BIN_DATA;
    st->time_base = AVRational{ 1, 90000 };
    if (avformat_write_header(oc, nullptr) < 0)
        error = "avformat_write_header failed";
    for (int i = 0; error.empty() && i < 40; ++i)
    {
        AVPacket *pkt = av_packet_alloc();
        av_new_packet(pkt, 300);
        memset(pkt->data, i, 300);
        pkt->pts = pkt->dts = int64_t(i) * 9000;
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(oc, pkt) < 0)
            error = "writing failed";
        av_packet_free(&pkt);
    }
    if (error.empty() && av_write_trailer(oc) < 0)
        error = "av_write_trailer failed";
    avformat_free_context(oc);
    writer.Flush();
    if (!error.empty())
        ts.clear();
    return ts;
}

// The muxed stream with the packets of each section put in after every
// tenth of its packets, continuity counted per PID.
Bytes Weave(const Bytes &ts, const std::vector<std::pair<Bytes, uint16_t>> &sections)
{
    Bytes out;
    std::map<uint16_t, uint8_t> cc;
    const size_t count = ts.size() / TSPacket::kSize;
    for (size_t i = 0; i < count; ++i)
    {
        out.insert(out.end(), ts.begin() + long(i * TSPacket::kSize),
                   ts.begin() + long((i + 1) * TSPacket::kSize));
        if (i % 10 != 9)
            continue;
        for (const auto &s : sections)
        {
            const Bytes pkts = PacketBytes(Packetize(s.first, s.second, cc[s.second]));
            cc[s.second] = uint8_t((cc[s.second] + pkts.size() / TSPacket::kSize) & 0xf);
            out.insert(out.end(), pkts.begin(), pkts.end());
        }
    }
    return out;
}

// Opens the PMT of every program, as the scanner does.
class PmtOpener : public MPEGStreamListener
{
  public:
    explicit PmtOpener(MPEGStreamData &sd) : m_sd(sd) { sd.AddMPEGListener(this); }
    ~PmtOpener() override { m_sd.RemoveMPEGListener(this); }
    void HandlePAT(const ProgramAssociationTable *pat) override
    {
        for (uint32_t i = 0; i < pat->ProgramCount(); ++i)
        {
            if (pat->ProgramNumber(i))
                m_sd.AddListeningPID(pat->ProgramPID(i));
        }
    }
    void HandleCAT(const ConditionalAccessTable *) override {}
    void HandlePMT(uint32_t, const ProgramMapTable *) override {}
    void HandleEncryptionStatus(uint32_t, bool) override {}
    MPEGStreamData &m_sd;
};

class EventCounter : public DVBEITStreamListener
{
  public:
    void HandleEIT(const DVBEventInformationTable *) override { m_eits++; }
    void HandleEIT(const PremiereContentInformationTable *) override {}
    int m_eits {0};
};

class OtherCounter : public DVBOtherStreamListener
{
  public:
    void HandleNITo(const NetworkInformationTable *) override { m_calls << "NITo"; }
    void HandleSDTo(uint32_t tsid, const ServiceDescriptionTable *) override
    {
        m_calls << QString("SDTo %1").arg(tsid);
    }
    void HandleBAT(const BouquetAssociationTable *bat) override
    {
        m_calls << QString("BAT %1").arg(bat->BouquetID());
    }
    QStringList m_calls;
};

const Bytes &PlainTransport(std::string &error)
{
    static std::string s_error;
    static const Bytes s_ts = MuxPlainTransport(s_error);
    error = s_error;
    return s_ts;
}

} // namespace

TEST(ScanStreamData, ScansOfMuxedTransports)
{
    std::string error;
    const Bytes &plain = PlainTransport(error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(plain.empty());

    const Bytes nit = MakeSection(0x40, 0x3001,
                                  dvbtest::NitBody({{1, 0xff01, {}}, {2, 0xff01, {}}}), 2);
    const Bytes sdto = MakeSection(0x46, 2, dvbtest::SdtBody(0xff01, {{9, true, true, {}}}), 4);
    const Bytes bat = MakeSection(0x4a, 0x5001, dvbtest::NitBody({{1, 0xff01, {}}}), 1);
    const Bytes eit = MakeSection(0x4e, 1, dvbtest::EitBody(1, 0xff01, {
        {7, {0xe5, 0xe1, 0x20, 0x00, 0x00}, {0x00, 0x30, 0x00},
         dvbtest::ShortEvent("News", "Today")}}), 1);
    const Bytes mgt = MakeSection(0xc7, 0, atsctest::MgtBody({{0x0000, 0x1ffb}}), 1);
    const Bytes tvct = MakeSection(0xc8, 1, atsctest::VctBody({{7, 1, 4, 1, 0, 0x100, {}}}), 1);
    const Bytes stt = MakeSection(0xcd, 0, {0, 0x4a, 0x5b, 0x6c, 0x7d, 18, 0, 0});

    struct Case
    {
        const char                                  *name;
        std::vector<std::pair<Bytes, uint16_t>>      sections;
        const char                                  *standard;
    };
    const std::vector<Case> cases = {
        {"plain", {}, "mpeg"},
        {"dvb", {{nit, 0x10}, {sdto, 0x11}, {bat, 0x11}, {eit, 0x12}}, "dvb"},
        {"atsc", {{mgt, 0x1ffb}, {tvct, 0x1ffb}, {stt, 0x1ffb}}, "atsc"},
    };
    for (const Case &c : cases)
    {
        const Bytes ts = Weave(plain, c.sections);
        WriteSeed("fuzz_scanstreamdata", QString("mux-%1").arg(c.name),
                  QByteArray("\x05\x7f", 2) + ToByteArray(ts).left(40 * 188));

        ScanStreamData sd;
        sd.Reset();
        PmtOpener opener(sd);
        EventCounter events;
        sd.AddDVBEITListener(&events);
        OtherCounter others;
        sd.AddDVBOtherListener(&others);
        sd.AddListeningPID(0x12);
        // In pieces that do not end on packet boundaries.
        size_t pos = 0;
        Bytes pending;
        while (pos < ts.size())
        {
            const size_t n = std::min<size_t>(1000, ts.size() - pos);
            pending.insert(pending.end(), ts.begin() + long(pos), ts.begin() + long(pos + n));
            pos += n;
            const int left = Feed(sd, pending);
            pending.erase(pending.begin(), pending.end() - left);
        }

        EXPECT_EQ(c.standard, sd.GetSIStandard("mpeg")) << c.name;
        EXPECT_TRUE(sd.HasCachedAllPAT(1)) << c.name;
        EXPECT_TRUE(sd.HasCachedAllPMT(1)) << c.name;
        EXPECT_TRUE(sd.HasCachedAllSDT(1)) << c.name;
        const ServiceDescriptionTable *sdt = sd.GetCachedSDT(1, 0);
        ASSERT_NE(nullptr, sdt) << c.name;
        EXPECT_EQ(0xff01u, sdt->OriginalNetworkID()) << c.name;
        sd.ReturnCachedTable(sdt);

        const bool dvb = std::string(c.name) == "dvb";
        const bool atsc = std::string(c.name) == "atsc";
        EXPECT_EQ(dvb, sd.HasCachedAllNIT()) << c.name;
        EXPECT_EQ(dvb, sd.HasCachedSDT()) << c.name;
        EXPECT_EQ(dvb ? 1 : 0, events.m_eits) << c.name;
        // The other transport reaches its listener once and is not cached;
        // the bouquet is.
        EXPECT_EQ(dvb ? QStringList({"SDTo 2", "BAT 20481"}) : QStringList(), others.m_calls)
            << c.name;
        EXPECT_FALSE(sd.HasCachedAnySDT(2)) << c.name;
        EXPECT_EQ(dvb, sd.HasCachedBAT(0x5001)) << c.name;
        EXPECT_FALSE(sd.HasEIT(9)) << c.name;
        EXPECT_EQ(atsc, sd.HasCachedMGT()) << c.name;
        EXPECT_EQ(atsc, sd.HasCachedAllTVCTs()) << c.name;
        EXPECT_EQ(atsc ? 18 : 16, sd.GPSOffset()) << c.name;
        sd.RemoveDVBEITListener(&events);
        sd.RemoveDVBOtherListener(&others);
    }
}
