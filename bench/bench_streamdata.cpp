// MPEGStreamData::ProcessData against libdvbpsi and against a bare walk of
// sync bytes and PIDs on the same buffer, for two buffers written by
// libavformat: an 8 Mbit/s one-program MPEG-2 stream, and a ~20 Mbit/s
// four-program mux with EIT sections made here on PID 0x12 in place of some
// of its null packets. Both sides listen to the PAT, the PMTs, the SDT and
// the EIT. Also the cost of a PAT that repeats one already seen, and
// DVBStreamData (which also builds the SDT and EIT views and reads each
// event's short event descriptor) against libdvbpsi's SDT and EIT decoders,
// which decode each short event too.
//
// A host program always has more threads than one, and an uncontended lock
// is cheap only while a process has a single thread: one idle thread stays
// alive for the whole run.
#include <benchmark/benchmark.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>

#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/dr_4d.h>
}

#include "benchratio.h"
#include "mpeg/dvbdescriptors.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/dvbtables.h"
#include "mpeg/mpegstreamdata.h"
#include "mpeg/mpegtables.h"
#include "mpeg/streamlisteners.h"

namespace
{
using Bytes = std::vector<uint8_t>;

constexpr int kPacket = 188;
constexpr int kPrograms = 4;
constexpr int kSeconds = 4;
constexpr int kFps = 25;
constexpr int kAudioFrameBytes = 576;     // 192 kbit/s, 24 ms frames

// The shape of a buffer: its programs, the video of each, the mux rate.
struct MuxShape
{
    int programs;
    int videoFrameBytes;
    int muxrate;
};
// Four programs at 3.8 Mbit/s of video each.
constexpr MuxShape kFourPrograms { kPrograms, 19000, 20000000 };
// One program at 7.5 Mbit/s of video.
constexpr MuxShape kOneProgram { 1, 37500, 8000000 };
constexpr uint16_t kTSID = 0x0421;
constexpr uint16_t kONID = 0x233a;
constexpr uint16_t kFirstService = 0x0101;
constexpr uint16_t kSdtPid = 0x11;
constexpr uint16_t kEitPid = 0x12;
constexpr uint16_t kNullPid = 0x1fff;

uint32_t Crc32Mpeg2(const uint8_t *data, size_t len)
{
    uint32_t crc = 0xffffffff;
    for (size_t i = 0; i < len; ++i)
    {
        crc ^= uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04c11db7 : (crc << 1);
    }
    return crc;
}

// A long-form section with the reserved bits set and a correct CRC_32.
Bytes MakeSection(uint8_t tableId, uint16_t extension, const Bytes &body,
                  uint8_t version, uint8_t section, uint8_t lastSection)
{
    const uint32_t length = uint32_t(5 + body.size() + 4);
    Bytes s(3 + length);
    s[0] = tableId;
    s[1] = uint8_t(0xf0 | ((length >> 8) & 0x0f));
    s[2] = uint8_t(length & 0xff);
    s[3] = uint8_t(extension >> 8);
    s[4] = uint8_t(extension & 0xff);
    s[5] = uint8_t(0xc1 | ((version & 0x1f) << 1));
    s[6] = section;
    s[7] = lastSection;
    std::copy(body.begin(), body.end(), s.begin() + 8);
    const uint32_t crc = Crc32Mpeg2(s.data(), s.size() - 4);
    for (int i = 0; i < 4; ++i)
        s[s.size() - 4 + i] = uint8_t(crc >> (24 - 8 * i));
    return s;
}

Bytes Descriptor(uint8_t tag, const Bytes &payload)
{
    Bytes d = { tag, uint8_t(payload.size()) };
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

int WriteToVector(void *opaque, uint8_t *buf, int size)
{
    auto *out = static_cast<Bytes *>(opaque);
    out->insert(out->end(), buf, buf + size);
    return size;
}

bool WriteFrames(AVFormatContext *oc, AVStream *st, int size, int64_t step,
                 int first, int count)
{
    for (int i = first; i < first + count; ++i)
    {
        AVPacket *pkt = av_packet_alloc();
        av_new_packet(pkt, size);
        for (int b = 0; b < size; ++b)
            pkt->data[b] = uint8_t((b * 31 + i * 7 + st->index) & 0xff);
        pkt->pts = pkt->dts = int64_t(i) * step;
        pkt->flags = AV_PKT_FLAG_KEY;
        pkt->stream_index = st->index;
        const bool ok = av_interleaved_write_frame(oc, pkt) >= 0;
        av_packet_free(&pkt);
        if (!ok)
            return false;
    }
    return true;
}

AVStream *AddStream(AVFormatContext *oc, int program, AVMediaType type,
                    AVCodecID id)
{
    AVStream *st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = type;
    st->codecpar->codec_id = id;
    if (type == AVMEDIA_TYPE_AUDIO)
    {
        st->codecpar->sample_rate = 48000;
        av_channel_layout_default(&st->codecpar->ch_layout, 2);
    }
    else
    {
        st->codecpar->width = 720;
        st->codecpar->height = 576;
    }
    st->time_base = AVRational{ 1, 90000 };
    av_program_add_stream_index(oc, program, st->index);
    return st;
}

// The payload of the streams is filler: only the tables matter here, and
// the packets around them have the sizes and spacing of a broadcast.
Bytes MuxPrograms(const MuxShape &shape, std::string &error)
{
    Bytes ts;
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mpegts", nullptr) < 0)
    {
        error = "no mpegts muxer";
        return ts;
    }
    auto *buffer = static_cast<uint8_t *>(av_malloc(65536));
    oc->pb = avio_alloc_context(buffer, 65536, 1, &ts, nullptr, WriteToVector,
                                nullptr);
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;

    std::vector<std::pair<AVStream *, AVStream *>> streams;
    for (int p = 0; p < shape.programs; ++p)
    {
        AVProgram *prog = av_new_program(oc, kFirstService + p);
        av_dict_set(&prog->metadata, "service_name",
                    ("Channel " + std::to_string(p + 1)).c_str(), 0);
        av_dict_set(&prog->metadata, "service_provider", "Bench", 0);
        AVStream *v = AddStream(oc, kFirstService + p, AVMEDIA_TYPE_VIDEO,
                                AV_CODEC_ID_MPEG2VIDEO);
        AVStream *a = AddStream(oc, kFirstService + p, AVMEDIA_TYPE_AUDIO,
                                AV_CODEC_ID_MP2);
        streams.emplace_back(v, a);
    }

    AVDictionary *opts = nullptr;
    av_dict_set_int(&opts, "mpegts_transport_stream_id", kTSID, 0);
    av_dict_set_int(&opts, "mpegts_original_network_id", kONID, 0);
    av_dict_set_int(&opts, "muxrate", shape.muxrate, 0);
    if (avformat_write_header(oc, &opts) < 0)
        error = "avformat_write_header failed";
    av_dict_free(&opts);

    // A second at a time, so the muxer interleaves as it goes.
    for (int sec = 0; error.empty() && sec < kSeconds; ++sec)
    {
        for (size_t i = 0; error.empty() && i < streams.size(); ++i)
        {
            if (!WriteFrames(oc, streams[i].first, shape.videoFrameBytes,
                             90000 / kFps, sec * kFps, kFps) ||
                !WriteFrames(oc, streams[i].second, kAudioFrameBytes, 2160,
                             sec * 1000 / 24, (sec + 1) * 1000 / 24 - sec * 1000 / 24))
                error = "muxing failed";
        }
    }
    if (error.empty() && av_write_trailer(oc) < 0)
        error = "av_write_trailer failed";

    avio_flush(oc->pb);
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
    avformat_free_context(oc);
    return ts;
}

void PutBCD(Bytes &b, int value)
{
    b.push_back(uint8_t(((value / 10) << 4) | (value % 10)));
}

// One EIT event with a short event descriptor.
void AddEvent(Bytes &body, uint16_t eventId, int startMinutes, int index)
{
    body.push_back(eventId >> 8);
    body.push_back(eventId & 0xff);
    const uint16_t mjd = 61000 + startMinutes / (24 * 60);
    body.push_back(mjd >> 8);
    body.push_back(mjd & 0xff);
    const int minuteOfDay = startMinutes % (24 * 60);
    PutBCD(body, minuteOfDay / 60);
    PutBCD(body, minuteOfDay % 60);
    PutBCD(body, 0);
    PutBCD(body, 0);
    PutBCD(body, 30);
    PutBCD(body, 0);

    const std::string title = "Programme " + std::to_string(index);
    const std::string text = "A description of programme " +
                             std::to_string(index) +
                             " long enough to look like a broadcast guide entry.";
    Bytes sed = { 'e', 'n', 'g', uint8_t(title.size()) };
    sed.insert(sed.end(), title.begin(), title.end());
    sed.push_back(uint8_t(text.size()));
    sed.insert(sed.end(), text.begin(), text.end());
    const Bytes desc = Descriptor(0x4d, sed);

    const size_t loop = desc.size();
    body.push_back(uint8_t(0x80 | (loop >> 8)));   // running, clear
    body.push_back(uint8_t(loop & 0xff));
    body.insert(body.end(), desc.begin(), desc.end());
}

Bytes EitSection(uint8_t tableId, uint16_t service, uint8_t section,
                 uint8_t last, uint8_t lastTable, int events, int &next)
{
    Bytes body = { uint8_t(kTSID >> 8), uint8_t(kTSID & 0xff),
                   uint8_t(kONID >> 8), uint8_t(kONID & 0xff), last, lastTable };
    for (int e = 0; e < events; ++e, ++next)
        AddEvent(body, uint16_t(next), next * 30, next);
    return MakeSection(tableId, service, body, 1, section, last);
}

// Present/following and eight schedule sections per service, each section
// starting a packet of its own.
std::vector<Bytes> EitPackets(void)
{
    std::vector<Bytes> packets;
    uint8_t cc = 0;
    int next = 1;
    auto packetize = [&](const Bytes &section) {
        size_t pos = 0;
        bool first = true;
        while (pos < section.size())
        {
            Bytes pkt = { 0x47, uint8_t((first ? 0x40 : 0x00) | (kEitPid >> 8)),
                          uint8_t(kEitPid & 0xff), uint8_t(0x10 | (cc++ & 0x0f)) };
            if (first)
                pkt.push_back(0);
            const size_t n = std::min(section.size() - pos, size_t(kPacket) - pkt.size());
            pkt.insert(pkt.end(), section.begin() + long(pos), section.begin() + long(pos + n));
            pkt.resize(kPacket, 0xff);
            pos += n;
            first = false;
            packets.push_back(pkt);
        }
    };
    for (int p = 0; p < kPrograms; ++p)
    {
        const uint16_t service = kFirstService + p;
        packetize(EitSection(0x4e, service, 0, 1, 0x4e, 1, next));
        packetize(EitSection(0x4e, service, 1, 1, 0x4e, 1, next));
        for (uint8_t s = 0; s < 8; ++s)
            packetize(EitSection(0x50, service, s, 7, 0x50, 6, next));
    }
    return packets;
}

struct Stream
{
    Bytes ts;
    std::map<uint16_t, uint16_t> pmtPids;   // program number -> PID
    int eitPackets {0};
    std::string error;
};

uint16_t PidOf(const uint8_t *p) { return uint16_t(((p[1] & 0x1f) << 8) | p[2]); }

// With EIT, every fourth null packet carries the next EIT packet, round and
// round: about 1 Mbit/s of guide data, as a multiplex with a full schedule
// has.
Stream MakeStream(const MuxShape &shape, bool withEIT)
{
    Stream s;
    s.ts = MuxPrograms(shape, s.error);
    if (!s.error.empty())
        return s;
    const std::vector<Bytes> eit = EitPackets();
    size_t nextEit = 0;
    int nulls = 0;
    for (size_t pos = 0; pos + kPacket <= s.ts.size(); pos += kPacket)
    {
        uint8_t *p = s.ts.data() + pos;
        const uint16_t pid = PidOf(p);
        if (pid == 0 && s.pmtPids.empty() && (p[1] & 0x40))
        {
            const uint8_t *sec = p + 5 + p[4];
            const int length = ((sec[1] & 0x0f) << 8) | sec[2];
            for (int i = 8; i + 4 <= 3 + length - 4; i += 4)
            {
                const uint16_t prog = uint16_t((sec[i] << 8) | sec[i + 1]);
                const uint16_t pmt = uint16_t(((sec[i + 2] & 0x1f) << 8) | sec[i + 3]);
                if (prog != 0)
                    s.pmtPids[prog] = pmt;
            }
        }
        if (withEIT && pid == kNullPid && (nulls++ % 4) == 0)
        {
            Bytes pkt = eit[nextEit];
            // Continuity carries on across rounds of the cycle.
            pkt[3] = uint8_t(0x10 | (s.eitPackets & 0x0f));
            memcpy(p, pkt.data(), kPacket);
            nextEit = (nextEit + 1) % eit.size();
            ++s.eitPackets;
        }
    }
    if (s.pmtPids.size() != size_t(shape.programs))
        s.error = "PAT not found in the mux";
    return s;
}

const Stream &TheStream(void)
{
    static const Stream s = MakeStream(kFourPrograms, true);
    return s;
}

const Stream &TheSingleProgramStream(void)
{
    static const Stream s = MakeStream(kOneProgram, false);
    return s;
}

// The least any demultiplexer does: check each sync byte and look at the
// PID. The counts keep the compiler from dropping the walk.
uint32_t BareWalk(const uint8_t *data, size_t size)
{
    static std::array<uint32_t, 0x2000> counts;
    uint32_t bad = 0;
    for (size_t pos = 0; pos + kPacket <= size; pos += kPacket)
    {
        const uint8_t *p = data + pos;
        if (p[0] != 0x47)
        {
            ++bad;
            continue;
        }
        ++counts[PidOf(p)];
    }
    benchmark::DoNotOptimize(counts.data());
    return bad;
}

// ---- ours ----

class CountingStreamData : public MPEGStreamData
{
  public:
    CountingStreamData() : MPEGStreamData(-1, 0, true) {}
    bool HandleTables(uint32_t pid, const PSIPTable &psip) override
    {
        ++m_sections;
        if (psip.TableID() >= 0x4e && psip.TableID() <= 0x6f)
            ++m_eitSections;
        return MPEGStreamData::HandleTables(pid, psip);
    }
    int64_t m_sections {0};
    int64_t m_eitSections {0};
};

class CountingListener : public MPEGStreamListener
{
  public:
    void HandlePAT(const ProgramAssociationTable *) override { ++m_tables; }
    void HandleCAT(const ConditionalAccessTable *) override { ++m_tables; }
    void HandlePMT(uint32_t, const ProgramMapTable *) override { ++m_tables; }
    void HandleEncryptionStatus(uint32_t, bool) override {}
    int64_t m_tables {0};
};

struct OurResult
{
    int64_t sections {0};
    int64_t eitSections {0};
    int64_t tables {0};
};

OurResult RunOurs(const Stream &s, const uint8_t *data, size_t size)
{
    CountingStreamData sd;
    CountingListener listener;
    sd.AddMPEGListener(&listener);
    for (const auto &prog : s.pmtPids)
        sd.AddListeningPID(prog.second);
    sd.AddListeningPID(kSdtPid);
    sd.AddListeningPID(kEitPid);
    const int used = sd.ProcessData(data, int(size));
    if (used != 0)
        fprintf(stderr, "ProcessData left %d bytes\n", used);
    sd.RemoveMPEGListener(&listener);
    return OurResult{ sd.m_sections, sd.m_eitSections, listener.m_tables };
}

// ---- libdvbpsi ----

struct DvbpsiCounts
{
    int64_t pat {0};
    int64_t pmt {0};
    int64_t sdt {0};
    int64_t eit {0};
};

void OnPat(void *data, dvbpsi_pat_t *pat)
{
    ++static_cast<DvbpsiCounts *>(data)->pat;
    dvbpsi_pat_delete(pat);
}

void OnPmt(void *data, dvbpsi_pmt_t *pmt)
{
    ++static_cast<DvbpsiCounts *>(data)->pmt;
    dvbpsi_pmt_delete(pmt);
}

void OnSdt(void *data, dvbpsi_sdt_t *sdt)
{
    ++static_cast<DvbpsiCounts *>(data)->sdt;
    dvbpsi_sdt_delete(sdt);
}

void OnEit(void *data, dvbpsi_eit_t *eit)
{
    ++static_cast<DvbpsiCounts *>(data)->eit;
    dvbpsi_eit_delete(eit);
}

void OnNewSubtable(dvbpsi_t *handle, uint8_t tableId, uint16_t extension,
                   void *data)
{
    if (tableId == 0x42)
        dvbpsi_sdt_attach(handle, tableId, extension, OnSdt, data);
    else if (tableId >= 0x4e && tableId <= 0x6f)
        dvbpsi_eit_attach(handle, tableId, extension, OnEit, data);
}

// libdvbpsi's decoders on the packets of the buffer: PAT and PMTs count
// into psi, and the SDT and EIT PIDs go through a demux whose new-subtable
// callback attaches the decoders under test.
void RunDvbpsiDemux(const Stream &s, const uint8_t *data, size_t size,
                    DvbpsiCounts *psi, dvbpsi_demux_new_cb_t onSubtable,
                    void *subtableData)
{
    std::map<uint16_t, dvbpsi_t *> handles;
    dvbpsi_t *pat = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
    dvbpsi_pat_attach(pat, OnPat, psi);
    handles[0] = pat;
    for (const auto &prog : s.pmtPids)
    {
        dvbpsi_t *h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
        dvbpsi_pmt_attach(h, prog.first, OnPmt, psi);
        handles[prog.second] = h;
    }
    for (uint16_t pid : { kSdtPid, kEitPid })
    {
        dvbpsi_t *h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
        dvbpsi_AttachDemux(h, onSubtable, subtableData);
        handles[pid] = h;
    }

    // The same packet loop ProcessData runs: find the handle of the PID.
    for (size_t pos = 0; pos + kPacket <= size; pos += kPacket)
    {
        const uint8_t *p = data + pos;
        if (p[0] != 0x47)
            continue;
        auto it = handles.find(PidOf(p));
        if (it != handles.end())
            dvbpsi_packet_push(it->second, const_cast<uint8_t *>(p));
    }

    for (auto &h : handles)
    {
        if (h.first == 0)
            dvbpsi_pat_detach(h.second);
        else if (h.first == kSdtPid || h.first == kEitPid)
            dvbpsi_DetachDemux(h.second);
        else
            dvbpsi_pmt_detach(h.second);
        dvbpsi_delete(h.second);
    }
}

DvbpsiCounts RunDvbpsi(const Stream &s, const uint8_t *data, size_t size)
{
    DvbpsiCounts counts;
    RunDvbpsiDemux(s, data, size, &counts, OnNewSubtable, &counts);
    return counts;
}

// The CPU time of this thread: the machines these run on are shared, and
// wall time would count whatever else ran meanwhile into either side.
struct Clock
{
    using time_point = double;
    static time_point now(void)
    {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
};

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return b - a;
}

// Times ours, libdvbpsi and the bare walk over the same buffer in each
// iteration and records both ratios as figures. counters adds what each side
// found, so a run that skips work shows.
template <typename Ours, typename Theirs, typename Counters>
void CompareOnStream(benchmark::State &state, const Stream &s,
                     const std::string &figure, Ours runOurs, Theirs runTheirs,
                     Counters counters)
{
    if (!s.error.empty())
    {
        state.SkipWithError(s.error.c_str());
        return;
    }
    double ours = 0;
    double theirs = 0;
    double walk = 0;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        runOurs(s);
        auto t1 = Clock::now();
        runTheirs(s);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(BareWalk(s.ts.data(), s.ts.size()));
        auto t3 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
        walk += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double packets = double(s.ts.size() / kPacket) * double(state.iterations());
    state.SetItemsProcessed(int64_t(packets));
    state.counters["zorv_ns_pkt"] = ours / packets * 1e9;
    state.counters["dvbpsi_ns_pkt"] = theirs / packets * 1e9;
    state.counters["walk_ns_pkt"] = walk / packets * 1e9;
    state.counters["ratio_dvbpsi"] = theirs / ours;
    state.counters["ratio_walk"] = walk / ours;
    state.counters["eit_pct"] = 100.0 * s.eitPackets / double(s.ts.size() / kPacket);
    counters(state);
    RecordFigure(figure + " vs libdvbpsi", ours / packets * 1e9, theirs / packets * 1e9);
    RecordFigure(figure + " vs bare walk", ours / packets * 1e9, walk / packets * 1e9);
}

void MPEGOnStream(benchmark::State &state, const Stream &s, const char *figure)
{
    OurResult our;
    DvbpsiCounts their;
    CompareOnStream(state, s, figure,
        [&](const Stream &st) { our = RunOurs(st, st.ts.data(), st.ts.size()); },
        [&](const Stream &st) { their = RunDvbpsi(st, st.ts.data(), st.ts.size()); },
        [&](benchmark::State &st)
        {
            st.counters["zorv_sections"] = double(our.sections);
            st.counters["zorv_eit_sections"] = double(our.eitSections);
            st.counters["zorv_tables"] = double(our.tables);
            st.counters["dvbpsi_tables"] = double(their.pat + their.pmt + their.sdt + their.eit);
        });
}

void BM_MPEGStream8Mbit(benchmark::State &state)
{
    MPEGOnStream(state, TheSingleProgramStream(), "MPEGStreamData 8 Mbit/s stream");
}
BENCHMARK(BM_MPEGStream8Mbit)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MPEGMuxEIT(benchmark::State &state)
{
    MPEGOnStream(state, TheStream(), "MPEGStreamData mux with EIT");
}
BENCHMARK(BM_MPEGMuxEIT)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first PAT of the mux, repeated with a running continuity counter:
// after the first, each one is a redundant table.
Bytes RedundantPATs(const Stream &s, int count)
{
    Bytes out;
    for (size_t pos = 0; pos + kPacket <= s.ts.size(); pos += kPacket)
    {
        const uint8_t *p = s.ts.data() + pos;
        if (PidOf(p) != 0 || !(p[1] & 0x40))
            continue;
        for (int i = 0; i < count; ++i)
        {
            out.insert(out.end(), p, p + kPacket);
            out[out.size() - kPacket + 3] = uint8_t((p[3] & 0xf0) | (i & 0x0f));
        }
        break;
    }
    return out;
}

void BM_RedundantPAT(benchmark::State &state)
{
    const Stream &s = TheStream();
    if (!s.error.empty())
    {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const int count = 20000;
    const Bytes pats = RedundantPATs(s, count);
    double ours = 0;
    double theirs = 0;
    OurResult our;
    DvbpsiCounts their;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        our = RunOurs(s, pats.data(), pats.size());
        auto t1 = Clock::now();
        their = RunDvbpsi(s, pats.data(), pats.size());
        auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double n = double(count) * double(state.iterations());
    state.SetItemsProcessed(int64_t(n));
    state.counters["zorv_ns_per_PAT"] = ours / n * 1e9;
    state.counters["dvbpsi_ns_per_PAT"] = theirs / n * 1e9;
    state.counters["ratio"] = theirs / ours;
    state.counters["zorv_tables"] = double(our.tables);
    state.counters["dvbpsi_tables"] = double(their.pat);
}
BENCHMARK(BM_RedundantPAT)->UseManualTime()->Unit(benchmark::kMillisecond);
// ---- DVB: ours ----

class DvbCounter : public DVBMainStreamListener, public DVBEITStreamListener
{
  public:
    void HandleTDT(const TimeDateTable *) override {}
    void HandleNIT(const NetworkInformationTable *) override {}
    void HandleSDT(uint32_t, const ServiceDescriptionTable *sdt) override
    {
        ++m_sdts;
        for (uint32_t i = 0; i < sdt->ServiceCount(); ++i)
            m_services += sdt->HasEITPresentFollowing(i) ? 1 : 0;
    }
    void HandleEIT(const DVBEventInformationTable *eit) override
    {
        ++m_eits;
        for (uint32_t i = 0; i < eit->EventCount(); ++i)
        {
            const DescriptorList list = MPEGDescriptor::ParseOnlyInclude(
                eit->Descriptors(i), eit->DescriptorsLength(i),
                DescriptorID::kShortEvent);
            for (const unsigned char *desc : list)
            {
                ShortEventDescriptor sed(desc);
                m_nameChars += sed.EventName().size();
                ++m_events;
            }
        }
    }
    void HandleEIT(const PremiereContentInformationTable *) override {}

    int64_t m_sdts {0};
    int64_t m_services {0};
    int64_t m_eits {0};
    int64_t m_events {0};
    int64_t m_nameChars {0};
};

DvbCounter RunOursDvb(const Stream &s, const uint8_t *data, size_t size)
{
    DVBStreamData sd(kONID, kTSID, -1, 0, false);
    DvbCounter counter;
    CountingListener listener;
    sd.AddMPEGListener(&listener);
    sd.AddDVBMainListener(&counter);
    sd.AddDVBEITListener(&counter);
    for (const auto &prog : s.pmtPids)
        sd.AddListeningPID(prog.second);
    sd.AddListeningPID(kEitPid);
    const int used = sd.ProcessData(data, int(size));
    if (used != 0)
        fprintf(stderr, "ProcessData left %d bytes\n", used);
    sd.RemoveMPEGListener(&listener);
    sd.RemoveDVBMainListener(&counter);
    sd.RemoveDVBEITListener(&counter);
    return counter;
}

// ---- DVB: libdvbpsi ----

struct DvbpsiDvbCounts
{
    int64_t sdts {0};
    int64_t services {0};
    int64_t eits {0};
    int64_t events {0};
    int64_t nameChars {0};
};

void OnDvbSdt(void *data, dvbpsi_sdt_t *sdt)
{
    auto *c = static_cast<DvbpsiDvbCounts *>(data);
    ++c->sdts;
    for (dvbpsi_sdt_service_t *sv = sdt->p_first_service; sv; sv = sv->p_next)
        c->services += sv->b_eit_present ? 1 : 0;
    dvbpsi_sdt_delete(sdt);
}

void OnDvbEit(void *data, dvbpsi_eit_t *eit)
{
    auto *c = static_cast<DvbpsiDvbCounts *>(data);
    ++c->eits;
    for (dvbpsi_eit_event_t *ev = eit->p_first_event; ev; ev = ev->p_next)
    {
        for (dvbpsi_descriptor_t *d = ev->p_first_descriptor; d; d = d->p_next)
        {
            if (d->i_tag != 0x4d)
                continue;
            dvbpsi_short_event_dr_t *sed = dvbpsi_DecodeShortEventDr(d);
            if (sed)
            {
                c->nameChars += sed->i_event_name_length;
                ++c->events;
            }
        }
    }
    dvbpsi_eit_delete(eit);
}

void OnDvbSubtable(dvbpsi_t *handle, uint8_t tableId, uint16_t extension, void *data)
{
    if (tableId == 0x42)
        dvbpsi_sdt_attach(handle, tableId, extension, OnDvbSdt, data);
    else if (tableId >= 0x4e && tableId <= 0x6f)
        dvbpsi_eit_attach(handle, tableId, extension, OnDvbEit, data);
}

DvbpsiDvbCounts RunDvbpsiDvb(const Stream &s, const uint8_t *data, size_t size)
{
    DvbpsiDvbCounts counts;
    DvbpsiCounts psi;
    RunDvbpsiDemux(s, data, size, &psi, OnDvbSubtable, &counts);
    return counts;
}

void DVBOnStream(benchmark::State &state, const Stream &s, const char *figure)
{
    DvbCounter our;
    DvbpsiDvbCounts their;
    CompareOnStream(state, s, figure,
        [&](const Stream &st) { our = RunOursDvb(st, st.ts.data(), st.ts.size()); },
        [&](const Stream &st) { their = RunDvbpsiDvb(st, st.ts.data(), st.ts.size()); },
        [&](benchmark::State &st)
        {
            st.counters["zorv_sdts"] = double(our.m_sdts);
            st.counters["zorv_eits"] = double(our.m_eits);
            st.counters["zorv_events"] = double(our.m_events);
            st.counters["dvbpsi_sdts"] = double(their.sdts);
            st.counters["dvbpsi_eits"] = double(their.eits);
            st.counters["dvbpsi_events"] = double(their.events);
        });
}

void BM_DVBStream8Mbit(benchmark::State &state)
{
    DVBOnStream(state, TheSingleProgramStream(), "DVBStreamData 8 Mbit/s stream");
}
BENCHMARK(BM_DVBStream8Mbit)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DVBMuxEIT(benchmark::State &state)
{
    DVBOnStream(state, TheStream(), "DVBStreamData mux with EIT");
}
BENCHMARK(BM_DVBMuxEIT)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    // Each benchmark times both sides in one run and reports the ratio
    // itself, so the plain console reporter is enough.
    benchmark::ConsoleReporter reporter;
    IdleThread idle;
    return RunBenchmarks(argc, argv, reporter);
}
