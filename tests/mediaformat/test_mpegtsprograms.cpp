#include <gtest/gtest.h>

#include "avstreamlist.h"
#include "mpegtsparse.h"
#include "tsdemuxtestutil.h"

using namespace tsdemux;
using mpegtest::PmtStream;

namespace {

const std::vector<PmtStream> kStreams = { { 0x02, 0x101, {} }, { 0x04, 0x102, {} },
                                          { 0x04, 0x103, {} } };

// Program 1 with the given PMT sections in turn, each followed by a PES of
// every PID it names.
Bytes ProgramWithPmts(const std::vector<std::vector<PmtStream>> &pmts, uint16_t pmtPid = 0x100)
{
    TsWriter w;
    uint8_t version = 0;
    for (const std::vector<PmtStream> &streams : pmts)
    {
        w.Pat({ { 1, pmtPid } });
        w.Pmt(pmtPid, 1, 0x101, streams, {}, version++);
        for (const PmtStream &s : streams)
            w.Pes(s.pid, s.type == 0x02 ? 0xe0 : 0xc0, Pattern(50, uint8_t(s.pid)), 9000);
    }
    return w.m_out;
}

} // namespace

TEST(MpegTsPrograms, ARepeatedPmtChangesNothing)
{
    Demux d(ProgramWithPmts({ kStreams, kStreams, kStreams }));
    ASSERT_EQ(0, d.Open());
    d.WatchChanges();
    const std::vector<uint8_t> pmtAtOpen = d.Bridge()->m_pmt;
    AVStream *first = d.Ctx()->streams[0];
    d.ReadAll();
    EXPECT_EQ(0, d.m_changes);
    EXPECT_EQ(pmtAtOpen, d.Bridge()->m_pmt);
    EXPECT_EQ(first, d.Ctx()->streams[0]);
    EXPECT_EQ(TsWriter::PmtSection(1, 0x101, kStreams), pmtAtOpen);
}

TEST(MpegTsPrograms, AChangedAudioPidRecreatesEveryStreamInPmtOrder)
{
    const std::vector<PmtStream> changed = { { 0x02, 0x101, {} }, { 0x04, 0x104, {} },
                                             { 0x04, 0x103, {} } };
    Demux d(ProgramWithPmts({ kStreams, changed }));
    ASSERT_EQ(0, d.Open());
    d.WatchChanges();
    AVStream *oldVideo = d.Ctx()->streams[0];
    std::vector<int> idsInCallback;
    MediaFormatBridge *bridge = d.Bridge();
    struct Seen { Demux *d; std::vector<int> *ids; int calls; } seen { &d, &idsInCallback, 0 };
    bridge->m_streamsChangedOpaque = &seen;
    bridge->m_streamsChanged = [](void *opaque)
    {
        auto *s = static_cast<Seen *>(opaque);
        ++s->calls;
        *s->ids = s->d->StreamIds();
    };
    const std::vector<ReadPacket> packets = d.ReadAll();

    EXPECT_EQ(1, seen.calls);
    // The list is final when the callback runs.
    EXPECT_EQ((std::vector<int> { 0x101, 0x104, 0x103 }), idsInCallback);
    EXPECT_EQ((std::vector<int> { 0x101, 0x104, 0x103 }), d.StreamIds());
    for (unsigned i = 0; i < d.Ctx()->nb_streams; ++i)
        EXPECT_EQ(int(i), d.Ctx()->streams[i]->index);
    EXPECT_NE(oldVideo, d.Ctx()->streams[0]);
    EXPECT_EQ(TsWriter::PmtSection(1, 0x101, changed, {}, 1), bridge->m_pmt);
    // Packets after the change carry the new indexes.
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(Pattern(50, uint8_t(0x104)), packets[packets.size() - 2].data);
    EXPECT_EQ(1, packets[packets.size() - 2].stream);
}

TEST(MpegTsPrograms, AnAllUnknownPmtLeavesNoStreams)
{
    const std::vector<PmtStream> unknown = { { 0x7f, 0x101, {} }, { 0x06, 0x102, {} } };
    Demux d(ProgramWithPmts({ kStreams, unknown }));
    ASSERT_EQ(0, d.Open());
    d.WatchChanges();
    d.ReadAll();
    EXPECT_EQ(1, d.m_changes);
    EXPECT_EQ(0U, d.Ctx()->nb_streams);
}

TEST(MpegTsPrograms, AMovedPmtPidIsFollowedWithoutAChange)
{
    TsWriter w;
    w.Pat({ { 1, 0x100 } });
    w.Pmt(0x100, 1, 0x101, kStreams);
    w.Pes(0x101, 0xe0, Pattern(50, 1), 9000);
    w.Pat({ { 1, 0x110 } }, 1);
    w.Pmt(0x110, 1, 0x101, kStreams, {}, 1);
    w.Pes(0x101, 0xe0, Pattern(50, 2), 12600);
    // The old PID is no longer followed; the new one is.
    w.Pmt(0x100, 1, 0x101, { { 0x02, 0x101, {} } }, {}, 2);
    w.Pes(0x101, 0xe0, Pattern(50, 3), 16200);
    const std::vector<PmtStream> changed = { { 0x02, 0x101, {} }, { 0x04, 0x105, {} } };
    w.Pmt(0x110, 1, 0x101, changed, {}, 3);
    w.Pes(0x101, 0xe0, Pattern(50, 4), 19800);

    AvLogCapture log;
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    d.WatchChanges();
    std::vector<int> countsAfter;
    const std::vector<ReadPacket> packets = d.ReadAll();
    EXPECT_EQ(1, d.m_changes);
    EXPECT_EQ((std::vector<int> { 0x101, 0x105 }), d.StreamIds());
    EXPECT_TRUE(log.Has("Closing PMT Filter: pid=0x100\n")) << log.Lines();
    EXPECT_EQ(4U, packets.size());
}

TEST(MpegTsPrograms, ADataCarouselStreamDeliversItsSectionsInOnePacket)
{
    const Bytes descriptors = mpegtest::Concat({
        mpegtest::Descriptor(0x52, { 0x21 }),                      // component tag
        mpegtest::Descriptor(0x13, { 0x00, 0x00, 0x00, 0x07 }),    // carousel id
        mpegtest::Descriptor(0x66, { 0x00, 0x0b }),                // data broadcast id
    });
    TsWriter w;
    w.Pat({ { 1, 0x100 } });
    w.Pmt(0x100, 1, 0x101, { { 0x02, 0x101, {} }, { 0x0b, 0x200, descriptors } });
    const Bytes first = mpegtest::MakeSection(0x3b, 0x0001, Pattern(20, 1));
    const Bytes second = mpegtest::MakeSection(0x3c, 0x0002, Pattern(30, 2));
    Bytes payload = { 0x00 };
    payload.insert(payload.end(), first.begin(), first.end());
    payload.insert(payload.end(), second.begin(), second.end());
    w.RawPacket(0x200, true, uint8_t(0x10 | w.m_cc[0x200]++), payload);
    w.Pes(0x101, 0xe0, Pattern(50, 1), 9000);

    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    ASSERT_EQ(2U, d.Ctx()->nb_streams);
    AVStream *data = d.Ctx()->streams[1];
    EXPECT_EQ(AVMEDIA_TYPE_DATA, data->codecpar->codec_type);
    EXPECT_EQ(AV_CODEC_ID_BIN_DATA, data->codecpar->codec_id);
    const MediaFormatStreamInfo info = d.Bridge()->StreamInfo(data);
    EXPECT_EQ(uint32_t(kDataCodecDsmccB), info.dataCodecId);
    EXPECT_STREQ("DSMCC_B", MediaFormatDataCodecName(info.dataCodecId));
    EXPECT_EQ(0x21, info.componentTag);
    EXPECT_EQ(7, info.carouselId);
    EXPECT_EQ(0x0b, info.dataBroadcastId);
    EXPECT_EQ(0, d.Bridge()->StreamInfo(d.Ctx()->streams[0]).componentTag);

    const std::vector<ReadPacket> packets = d.ReadAll();
    ASSERT_EQ(2U, packets.size());
    const ReadPacket &p = packets[0];
    EXPECT_EQ(1, p.stream);
    ASSERT_EQ(first.size() + 184, p.data.size());
    EXPECT_EQ(first, Bytes(p.data.begin(), p.data.begin() + long(first.size())));
    EXPECT_EQ(second, Bytes(p.data.begin() + long(first.size()),
                            p.data.begin() + long(first.size() + second.size())));
    EXPECT_EQ(Bytes(184 - second.size(), 0xff),
              Bytes(p.data.begin() + long(first.size() + second.size()), p.data.end()));
}

TEST(MpegTsParse, PacketsInMemoryFillTheContext)
{
    TsWriter w;
    // A service description: network 1, service 1 "News" from "Zorv".
    const Bytes service = mpegtest::Descriptor(0x48, { 0x01, 4, 'Z', 'o', 'r', 'v', 4, 'N', 'e', 'w', 's' });
    const Bytes sdtBody = mpegtest::Concat({ { 0x00, 0x01, 0xff },
                                             { 0x00, 0x01, 0xfc, 0x80, uint8_t(service.size()) },
                                             service });
    w.Section(0x11, mpegtest::MakeSection(0x42, 0x0001, sdtBody));
    w.Pes(0x301, 0xe0, Pattern(100, 1), 9000);
    w.Pes(0x301, 0xe0, Pattern(100, 2), 12600);
    // A byte of garbage up front is skipped.
    Bytes data = { 0x00 };
    data.insert(data.end(), w.m_out.begin(), w.m_out.end());

    AVFormatContext *s = avformat_alloc_context();
    mpegts::MpegTsContext *ts = ff_mpegts_parse_open(s);
    ASSERT_NE(nullptr, ts);
    AVPacket *pkt = av_packet_alloc();
    const int used = ff_mpegts_parse_packet(ts, pkt, data.data(), int(data.size()));
    EXPECT_EQ(1 + 2 * 188, used);
    EXPECT_EQ(Pattern(100, 1), Bytes(pkt->data, pkt->data + pkt->size));
    ASSERT_EQ(1U, s->nb_streams);
    EXPECT_EQ(0x301, s->streams[0]->id);
    ASSERT_EQ(1U, s->nb_programs);
    EXPECT_EQ(1, s->programs[0]->id);
    EXPECT_STREQ("News", av_dict_get(s->programs[0]->metadata, "service_name", nullptr, 0)->value);
    EXPECT_STREQ("Zorv", av_dict_get(s->programs[0]->metadata, "service_provider", nullptr, 0)->value);
    av_packet_unref(pkt);
    // A bounded PES is complete within its own packet.
    EXPECT_EQ(188, ff_mpegts_parse_packet(ts, pkt, data.data() + used, int(data.size()) - used));
    EXPECT_EQ(Pattern(100, 2), Bytes(pkt->data, pkt->data + pkt->size));
    av_packet_unref(pkt);
    // Nothing is left.
    EXPECT_EQ(-1, ff_mpegts_parse_packet(ts, pkt, data.data() + used + 188,
                                         int(data.size()) - used - 188));
    av_packet_free(&pkt);
    ff_mpegts_parse_close(ts);
    avformat_free_context(s);
}
