// The demultiplexer on a two-program transport stream muxed here with
// libavformat from streams encoded with libavcodec, and a recorder-like
// listener whose output must open in libavformat as one program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "avmemoryio.h"
#include "test_mpegstreamdata_util.h"

using namespace mpegtest;
using namespace sdtest;

namespace {

const int kTSID = 0x4242;
const int kTablesVersion = 3;
const int kProgramA = 0x10;
const int kProgramB = 0x20;

// Encodes frames with one encoder and hands its packets to the muxer.
class Encoder
{
  public:
    Encoder(AVFormatContext *oc, const char *name, int program)
        : m_oc(oc), m_program(program)
    {
        m_codec = avcodec_find_encoder_by_name(name);
        if (m_codec)
            m_ctx = avcodec_alloc_context3(m_codec);
    }
    ~Encoder()
    {
        avcodec_free_context(&m_ctx);
        av_frame_free(&m_frame);
    }

    bool OpenVideo(int width, int height)
    {
        if (!m_ctx)
            return false;
        m_ctx->width = width;
        m_ctx->height = height;
        m_ctx->time_base = AVRational{ 1, 25 };
        m_ctx->framerate = AVRational{ 25, 1 };
        m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        m_ctx->gop_size = 5;
        m_ctx->max_b_frames = 0;
        if (m_codec->id == AV_CODEC_ID_H264)
            av_opt_set(m_ctx->priv_data, "preset", "ultrafast", 0);
        return Open();
    }

    bool OpenAudio(AVSampleFormat fmt)
    {
        if (!m_ctx)
            return false;
        m_ctx->sample_rate = 48000;
        m_ctx->sample_fmt = fmt;
        m_ctx->bit_rate = 192000;
        av_channel_layout_default(&m_ctx->ch_layout, 2);
        m_ctx->time_base = AVRational{ 1, 48000 };
        return Open();
    }

    // Encodes count frames (video) or count frames' worth of audio.
    bool Encode(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (av_frame_make_writable(m_frame) < 0)
                return false;
            if (m_ctx->codec_type == AVMEDIA_TYPE_AUDIO)
            {
                av_samples_set_silence(m_frame->data, 0, m_frame->nb_samples,
                                       m_ctx->ch_layout.nb_channels,
                                       m_ctx->sample_fmt);
            }
            for (int plane = 0; m_ctx->codec_type == AVMEDIA_TYPE_VIDEO &&
                                plane < 3; ++plane)
            {
                const int rows = plane ? m_ctx->height / 2 : m_ctx->height;
                for (int y = 0; y < rows; ++y)
                {
                    uint8_t *row = m_frame->data[plane] + y * m_frame->linesize[plane];
                    for (int x = 0; x < m_frame->linesize[plane]; ++x)
                        row[x] = uint8_t((x * 3 + y + i * 7 + plane * 50) & 0xff);
                }
            }
            m_frame->pts = m_nextPts;
            m_nextPts += m_ctx->codec_type == AVMEDIA_TYPE_VIDEO ? 1 : m_frame->nb_samples;
            if (!Send(m_frame))
                return false;
        }
        return Send(nullptr);
    }

    AVStream *Stream(void) const { return m_stream; }

  private:
    bool Open(void)
    {
        if (avcodec_open2(m_ctx, m_codec, nullptr) < 0)
            return false;
        m_stream = avformat_new_stream(m_oc, nullptr);
        if (!m_stream)
            return false;
        avcodec_parameters_from_context(m_stream->codecpar, m_ctx);
        m_stream->time_base = m_ctx->time_base;
        av_program_add_stream_index(m_oc, m_program, m_stream->index);

        m_frame = av_frame_alloc();
        if (m_ctx->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            m_frame->format = m_ctx->pix_fmt;
            m_frame->width = m_ctx->width;
            m_frame->height = m_ctx->height;
        }
        else
        {
            m_frame->format = m_ctx->sample_fmt;
            m_frame->nb_samples = m_ctx->frame_size;
            av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout);
            m_frame->sample_rate = m_ctx->sample_rate;
        }
        return av_frame_get_buffer(m_frame, 0) >= 0;
    }

    bool Send(AVFrame *frame)
    {
        if (avcodec_send_frame(m_ctx, frame) < 0)
            return false;
        AVPacket *pkt = av_packet_alloc();
        bool ok = true;
        while (avcodec_receive_packet(m_ctx, pkt) >= 0)
        {
            av_packet_rescale_ts(pkt, m_ctx->time_base, m_stream->time_base);
            pkt->stream_index = m_stream->index;
            if (av_interleaved_write_frame(m_oc, pkt) < 0)
                ok = false;
        }
        av_packet_free(&pkt);
        return ok;
    }

    AVFormatContext *m_oc;
    int              m_program;
    const AVCodec   *m_codec {nullptr};
    AVCodecContext  *m_ctx {nullptr};
    AVStream        *m_stream {nullptr};
    AVFrame         *m_frame {nullptr};
    int64_t          m_nextPts {0};
};

// A stream that is muxed from packets made here: teletext or private data.
AVStream *AddRawStream(AVFormatContext *oc, int program, AVMediaType type,
                       AVCodecID id)
{
    AVStream *st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = type;
    st->codecpar->codec_id = id;
    st->time_base = AVRational{ 1, 90000 };
    if (id == AV_CODEC_ID_DVB_TELETEXT)
        av_dict_set(&st->metadata, "language", "eng", 0);
    av_program_add_stream_index(oc, program, st->index);
    return st;
}

bool WriteRawPackets(AVFormatContext *oc, AVStream *st, int count)
{
    for (int i = 0; i < count; ++i)
    {
        AVPacket *pkt = av_packet_alloc();
        // Teletext PES data: a data identifier and 46-byte data units.
        const int size = st->codecpar->codec_id == AV_CODEC_ID_DVB_TELETEXT ? 1 + 46 * 4 : 40;
        av_new_packet(pkt, size);
        memset(pkt->data, 0x55 + i, size);
        if (st->codecpar->codec_id == AV_CODEC_ID_DVB_TELETEXT)
        {
            pkt->data[0] = 0x10;
            for (int u = 0; u < 4; ++u)
            {
                pkt->data[1 + u * 46] = 0x02;
                pkt->data[2 + u * 46] = 0x2c;
            }
        }
        pkt->pts = pkt->dts = int64_t(i) * 9000;
        pkt->stream_index = st->index;
        const bool ok = av_interleaved_write_frame(oc, pkt) >= 0;
        av_packet_free(&pkt);
        if (!ok)
            return false;
    }
    return true;
}

struct Mux
{
    Bytes       ts;
    std::string error;
};

// Program A: H.264 video, MPEG and AC-3 audio, teletext, private data.
// Program B: MPEG-2 video and MPEG audio.
Mux MuxTwoPrograms(void)
{
    Mux mux;
    avtest::MemoryWriter writer(&mux.ts);
    av_log_set_level(AV_LOG_ERROR);

    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mpegts", nullptr) < 0)
    {
        mux.error = "no mpegts muxer";
        return mux;
    }
    oc->pb = writer.Context();
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    av_new_program(oc, kProgramA);
    av_new_program(oc, kProgramB);

    {
        Encoder h264(oc, "libx264", kProgramA);
        Encoder mp2(oc, "mp2", kProgramA);
        Encoder ac3(oc, "ac3", kProgramA);
        AVStream *ttx = nullptr;
        AVStream *data = nullptr;
        Encoder mpeg2(oc, "mpeg2video", kProgramB);
        Encoder mp2b(oc, "mp2", kProgramB);

        if (!h264.OpenVideo(176, 144) || !mp2.OpenAudio(AV_SAMPLE_FMT_S16) ||
            !ac3.OpenAudio(AV_SAMPLE_FMT_FLTP))
        {
            mux.error = "program A encoders unavailable";
        }
        else
        {
            ttx = AddRawStream(oc, kProgramA, AVMEDIA_TYPE_SUBTITLE,
                               AV_CODEC_ID_DVB_TELETEXT);
            data = AddRawStream(oc, kProgramA, AVMEDIA_TYPE_DATA,
                                AV_CODEC_ID_BIN_DATA);
            if (!mpeg2.OpenVideo(176, 144) || !mp2b.OpenAudio(AV_SAMPLE_FMT_S16))
                mux.error = "program B encoders unavailable";
        }

        AVDictionary *opts = nullptr;
        av_dict_set_int(&opts, "mpegts_transport_stream_id", kTSID, 0);
        if (av_opt_set_int(oc->priv_data, "tables_version", kTablesVersion, 0) < 0)
            mux.error = "no tables_version option";
        if (mux.error.empty() && avformat_write_header(oc, &opts) < 0)
            mux.error = "avformat_write_header failed";
        av_dict_free(&opts);

        if (mux.error.empty())
        {
            const bool ok = h264.Encode(12) && mp2.Encode(20) && ac3.Encode(15) &&
                            WriteRawPackets(oc, ttx, 5) && WriteRawPackets(oc, data, 5) &&
                            mpeg2.Encode(12) && mp2b.Encode(20) &&
                            av_write_trailer(oc) >= 0;
            if (!ok)
                mux.error = "encoding or muxing failed";
        }
    }

    avformat_free_context(oc);
    writer.Flush();
    return mux;
}

const Mux &TwoProgramMux(void)
{
    static const Mux mux = MuxTwoPrograms();
    return mux;
}

// Writes what a recorder writes: the rewritten tables whenever they come,
// with continuity counters of its own, and the packets of the program once
// both tables are out.
class Recorder : public MPEGSingleProgramStreamListener,
                 public TSPacketListener,
                 public TSPacketListenerAV
{
  public:
    ~Recorder() override = default;

    void HandleSingleProgramPAT(ProgramAssociationTable *pat, bool) override
    {
        if (!pat)
            return;
        Write(*pat, m_patCC);
        m_havePAT = true;
    }
    void HandleSingleProgramPMT(ProgramMapTable *pmt, bool) override
    {
        if (!pmt)
            return;
        Write(*pmt, m_pmtCC);
        m_havePMT = true;
    }
    bool ProcessTSPacket(const TSPacket &pkt) override { return Packet(pkt); }
    bool ProcessVideoTSPacket(const TSPacket &pkt) override { return Packet(pkt); }
    bool ProcessAudioTSPacket(const TSPacket &pkt) override { return Packet(pkt); }

    Bytes m_out;
    std::map<uint32_t, int> m_packetsPerPID;

  private:
    void Write(const PSIPTable &table, uint32_t &cc)
    {
        std::vector<TSPacket> pkts;
        table.GetAsTSPackets(pkts, cc);
        cc = (cc + uint32_t(pkts.size())) & 0xf;
        const Bytes bytes = PacketBytes(pkts);
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    }
    bool Packet(const TSPacket &pkt)
    {
        ++m_packetsPerPID[pkt.PID()];
        if (m_havePAT && m_havePMT)
            m_out.insert(m_out.end(), pkt.data(), pkt.data() + TSPacket::kSize);
        return true;
    }

    uint32_t m_patCC {0};
    uint32_t m_pmtCC {0};
    bool     m_havePAT {false};
    bool     m_havePMT {false};
};

struct Probe
{
    std::string              error;
    unsigned                 programs {0};
    std::vector<AVCodecID>   codecs;
};

Probe ProbeTS(const Bytes &ts)
{
    Probe probe;
    avtest::MemoryReader reader(ts, false);
    AVFormatContext *ic = avformat_alloc_context();
    ic->pb = reader.Context();
    const AVInputFormat *fmt = av_find_input_format("mpegts");
    if (avformat_open_input(&ic, nullptr, fmt, nullptr) < 0)
    {
        probe.error = "avformat_open_input failed";
    }
    else
    {
        avformat_find_stream_info(ic, nullptr);
        probe.programs = ic->nb_programs;
        for (unsigned i = 0; i < ic->nb_streams; ++i)
            probe.codecs.push_back(ic->streams[i]->codecpar->codec_id);
        avformat_close_input(&ic);
    }
    return probe;
}

// The broadcast tables of the mux, as a plain listener sees them.
struct Broadcast
{
    uint32_t pmtPidA {0};
    std::map<uint32_t, uint32_t> streamTypes;   // program A: PID -> type
    uint32_t pcrPid {0};
};

Broadcast ReadBroadcast(const Bytes &ts)
{
    Broadcast b;
    TestStreamData sd;
    Feed(sd, ts);
    const ProgramAssociationTable *pat = sd.GetCachedPAT(kTSID, 0);
    if (!pat)
        return b;
    b.pmtPidA = pat->FindPID(kProgramA);
    sd.ReturnCachedTable(pat);
    sd.AddListeningPID(b.pmtPidA);
    Feed(sd, ts);
    const ProgramMapTable *pmt = sd.GetCachedPMT(kProgramA, 0);
    if (!pmt)
        return b;
    for (uint32_t i = 0; i < pmt->StreamCount(); ++i)
        b.streamTypes[pmt->StreamPID(i)] = pmt->StreamType(i);
    b.pcrPid = pmt->PCRPID();
    sd.ReturnCachedTable(pmt);
    return b;
}

} // namespace

class MPEGStreamDataMux : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        if (!avcodec_find_encoder_by_name("libx264"))
            GTEST_SKIP() << "libavcodec has no libx264 encoder";
        ASSERT_EQ("", TwoProgramMux().error);
        ASSERT_FALSE(TwoProgramMux().ts.empty());
        // Settings: caching, desired program 0x10, pieces of 189 bytes.
        const Bytes &ts = TwoProgramMux().ts;
        WriteSeed("fuzz_streamdata", "two-programs",
                  QByteArray("\x0e\x2f", 2) +
                  ToByteArray(Bytes(ts.begin(), ts.begin() + long(std::min<size_t>(ts.size(), 188 * 60)))));
    }
};

TEST_F(MPEGStreamDataMux, SourceStreamIsWhatTheTestsAssume)
{
    const Broadcast b = ReadBroadcast(TwoProgramMux().ts);
    ASSERT_NE(0U, b.pmtPidA);
    ASSERT_EQ(5U, b.streamTypes.size());
    std::multiset<uint32_t> types;
    for (const auto &st : b.streamTypes)
        types.insert(st.second);
    EXPECT_EQ(std::multiset<uint32_t>({ 0x1b, 0x03, 0x81, 0x06, 0x06 }), types);
}

TEST_F(MPEGStreamDataMux, RecordingOfOneProgram)
{
    const Bytes &ts = TwoProgramMux().ts;
    const Broadcast b = ReadBroadcast(ts);
    ASSERT_EQ(5U, b.streamTypes.size());

    uint32_t video = 0;
    uint32_t teletext = 0;
    uint32_t privateData = 0;
    std::vector<uint32_t> audio;
    for (const auto &st : b.streamTypes)
    {
        if (st.second == 0x1b)
            video = st.first;
        else if (st.second == 0x03 || st.second == 0x81)
            audio.push_back(st.first);
    }
    // The teletext stream carries its descriptor, the private one none.
    {
        TestStreamData sd(kProgramA);
        Feed(sd, ts);
        Feed(sd, ts);
        const ProgramMapTable *pmt = sd.GetCachedPMT(kProgramA, 0);
        ASSERT_NE(nullptr, pmt);
        for (uint32_t i = 0; i < pmt->StreamCount(); ++i)
        {
            if (pmt->StreamType(i) != 0x06)
                continue;
            if (MPEGDescriptor::Find(pmt->StreamDescriptors(i), 0x56))
                teletext = pmt->StreamPID(i);
            else
                privateData = pmt->StreamPID(i);
        }
        sd.ReturnCachedTable(pmt);
    }
    ASSERT_NE(0U, teletext);
    ASSERT_NE(0U, privateData);

    struct Case
    {
        const char            *type;
        std::vector<uint32_t>  kept;
        std::vector<AVCodecID> codecs;
    };
    std::vector<uint32_t> tvPids = { video, audio[0], audio[1], teletext };
    std::vector<uint32_t> allPids = tvPids;
    allPids.push_back(privateData);
    std::sort(tvPids.begin(), tvPids.end());
    std::sort(allPids.begin(), allPids.end());
    const Case cases[] =
    {
        { "tv",  tvPids,  { AV_CODEC_ID_H264, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3,
                            AV_CODEC_ID_DVB_TELETEXT } },
        { "all", allPids, { AV_CODEC_ID_H264, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3,
                            AV_CODEC_ID_DVB_TELETEXT, AV_CODEC_ID_BIN_DATA } },
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.type);
        TestStreamData sd(kProgramA);
        sd.SetRecordingType(c.type);
        Recorder rec;
        sd.AddMPEGSPListener(&rec);
        sd.AddWritingListener(&rec);
        sd.AddAVListener(&rec);
        EXPECT_EQ(0, Feed(sd, ts));

        // The rewritten PAT: program 1 at program A's PMT PID.
        const ProgramAssociationTable *pat = sd.PATSingleProgram();
        ASSERT_NE(nullptr, pat);
        EXPECT_EQ(1U, pat->ProgramCount());
        EXPECT_EQ(1U, pat->ProgramNumber(0));
        EXPECT_EQ(b.pmtPidA, pat->ProgramPID(0));
        EXPECT_EQ(uint32_t(kTSID), pat->TransportStreamID());
        EXPECT_EQ(kTablesVersion, sd.VersionPATSingleProgram());

        // The rewritten PMT keeps what the recording type asks for.
        const ProgramMapTable *pmt = sd.PMTSingleProgram();
        ASSERT_NE(nullptr, pmt);
        std::vector<uint32_t> kept;
        for (uint32_t i = 0; i < pmt->StreamCount(); ++i)
            kept.push_back(pmt->StreamPID(i));
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(c.kept, kept);
        EXPECT_EQ(b.pcrPid, pmt->PCRPID());

        // PID sets and priorities.
        EXPECT_EQ(video, sd.VideoPIDSingleProgram());
        const pid_map_t audioPids = sd.AudioPIDs();
        EXPECT_EQ(2, audioPids.size());
        for (uint32_t pid : audio)
            EXPECT_EQ(kPIDPriorityHigh, audioPids.value(pid));
        EXPECT_TRUE(sd.IsWritingPID(teletext));
        EXPECT_EQ(QString(c.type) == "all", sd.IsWritingPID(privateData));
        EXPECT_EQ(b.pcrPid, video);
        EXPECT_FALSE(sd.IsWritingPID(video));   // the PCR rides on the video
        EXPECT_TRUE(sd.IsListeningPID(b.pmtPidA));
        pid_map_t all;
        sd.GetPIDs(all);
        EXPECT_EQ(kPIDPriorityHigh, all.value(video));
        EXPECT_EQ(kPIDPriorityNormal, all.value(b.pmtPidA));

        // Program B never reaches the recorder.
        for (const auto &entry : rec.m_packetsPerPID)
            EXPECT_TRUE(std::count(c.kept.begin(), c.kept.end(), entry.first)) << entry.first;

        const Probe probe = ProbeTS(rec.m_out);
        ASSERT_EQ("", probe.error);
        EXPECT_EQ(1U, probe.programs);
        std::vector<AVCodecID> codecs = probe.codecs;
        std::sort(codecs.begin(), codecs.end());
        std::vector<AVCodecID> expected = c.codecs;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, codecs);
    }
}

TEST_F(MPEGStreamDataMux, DesiredProgramChosenLaterReplaysTheCache)
{
    const Bytes &ts = TwoProgramMux().ts;
    TestStreamData sd;
    RecordingListener listener;
    listener.RegisterAll(sd);
    // Listen to every PMT PID, as a scanner would.
    const Broadcast b = ReadBroadcast(ts);
    Feed(sd, ts);
    {
        pat_vec_t pats = sd.GetCachedPATs();
        ASSERT_EQ(1U, pats.size());
        for (uint32_t i = 0; i < pats[0]->ProgramCount(); ++i)
            sd.AddListeningPID(pats[0]->ProgramPID(i));
        sd.ReturnCachedPATTables(pats);
    }
    Feed(sd, ts);
    EXPECT_TRUE(sd.HasCachedAllPMTs());
    EXPECT_TRUE(sd.HasProgram(kProgramB));
    listener.Take();

    sd.SetDesiredProgram(kProgramB);
    const QStringList events = listener.Take();
    EXPECT_TRUE(events.contains("SPPAT v3"));
    EXPECT_TRUE(events.contains("SPPMT v3"));
    ASSERT_NE(nullptr, sd.PMTSingleProgram());
    EXPECT_EQ(2U, sd.PMTSingleProgram()->StreamCount());
    EXPECT_NE(b.pmtPidA, sd.PMTPIDSingleProgram());
}
