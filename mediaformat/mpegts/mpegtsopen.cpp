// The open entry: packet-size detection, the PAT scan, the PMT scan program
// by program, and the PCR scan of a stream without programs; also the probe
// and the close entry.

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "mediaformatbridge.h"
#include "mpegts/mpegtsdemux_p.h"

namespace mpegts {

namespace {

constexpr int kProbeUnit = kTsFecPacketSize;
constexpr int kProbeBlock = 100;
constexpr int kPacketSizeScan = 8192;

int DetectPacketSize(const uint8_t *buf, int size)
{
    if (size < kTsFecPacketSize * 5 + 1)
        return -1;
    const int score = AnalyzeSync(buf, size, kTsPacketSize);
    const int dvhs = AnalyzeSync(buf, size, kTsDvhsPacketSize);
    const int fec = AnalyzeSync(buf, size, kTsFecPacketSize);
    if (score > fec && score > dvhs)
        return kTsPacketSize;
    if (dvhs > score && dvhs > fec)
        return kTsDvhsPacketSize;
    if (fec > score && fec > dvhs)
        return kTsFecPacketSize;
    return -1;
}

void SeekToStart(AVFormatContext *s, int64_t start)
{
    if (avio_seek(s->pb, start, SEEK_SET) < 0)
    {
        av_log(s, (s->pb->seekable & AVIO_SEEKABLE_NORMAL) ? AV_LOG_ERROR : AV_LOG_INFO,
               "Unable to seek back to the start\n");
    }
}

// A PCR from a packet whose adaptation field holds one.
bool ParsePcr(int64_t *pcr, const uint8_t *packet)
{
    const int afc = (packet[3] >> 4) & 3;
    if (afc <= 1)
        return false;
    const int len = packet[4];
    if (len < 7 || !(packet[5] & 0x10))
        return false;
    const uint8_t *p = packet + 6;
    const int64_t base = (int64_t(AV_RB32(p)) << 1) | (p[4] >> 7);
    const int ext = ((p[4] & 1) << 8) | p[5];
    *pcr = base * 300 + ext;
    return true;
}

// A stream without programs: one data stream whose bit rate comes from two
// PCRs of the first PID that carries one.
int RawStreamScan(MpegTsContext *ts, int64_t start, int budget)
{
    AVFormatContext *s = ts->stream;
    AVStream *st = avformat_new_stream(s, nullptr);
    if (!st)
    {
        av_log(s, AV_LOG_ERROR, "mpegts_read_header: av_new_stream() failed\n");
        return -1;
    }
    SetPtsInfo(st, 60, 1, 27000000);
    st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    st->codecpar->codec_id = AV_CODEC_ID_MPEG2TS;

    uint8_t packet[kTsPacketSize + kPesPadding];
    int pcrPid = -1;
    int64_t pcrs[2] = { 0, 0 };
    int pcrPackets[2] = { 0, 0 };
    int found = 0;
    for (int n = 0; found < 2; ++n)
    {
        // Only a positive PCR increment within the probe size will do.
        if (n >= budget)
        {
            av_log(s, AV_LOG_ERROR,
                   "mpegts_read_header: no PCR increment within the probe size\n");
            return -1;
        }
        const int ret = ReadPacket(s, packet, ts->rawPacketSize);
        if (ret == AVERROR(EAGAIN))
            continue;
        if (ret < 0)
        {
            av_log(s, AV_LOG_ERROR, "mpegts_read_header: read_packet() failed\n");
            return -1;
        }
        const int pid = AV_RB16(packet + 1) & 0x1fff;
        int64_t pcr = 0;
        if ((pcrPid == -1 || pid == pcrPid) && ParsePcr(&pcr, packet))
        {
            if (found == 1 && pcr <= pcrs[0])
                continue;  // equal or stepping back: no rate from these
            pcrPid = pid;
            pcrs[found] = pcr;
            pcrPackets[found] = n;
            ++found;
        }
    }

    const int64_t increment = (pcrs[1] - pcrs[0]) / (pcrPackets[1] - pcrPackets[0]);
    if (increment <= 0)
    {
        av_log(s, AV_LOG_ERROR, "mpegts_read_header: no PCR increment within the probe size\n");
        return -1;
    }
    const int64_t current = pcrs[0] - increment * pcrPackets[0];
    s->bit_rate = kTsPacketSize * 8 * int64_t(27000000) / increment;
    st->codecpar->bit_rate = s->bit_rate;
    st->start_time = current;
    av_log(s, AV_LOG_TRACE, "start=%0.3f pcr=%0.3f incr=%d\n",
           pcrs[0] / 27e6, current / 27e6, int(increment));
    SeekToStart(s, start);
    return 0;
}

int ScanPmts(MpegTsContext *ts, int64_t start, int budget)
{
    AVFormatContext *s = ts->stream;
    ts->scanning = 1;
    ts->pmtScanState = 0;
    // The PAT may rebuild the table while the loop runs; scan a copy.
    std::vector<unsigned> programs;
    for (int i = 0; i < ts->nbPrg; ++i)
        programs.push_back(ts->prg[i].id);

    for (size_t i = 0; i < programs.size(); ++i)
    {
        SeekToStart(s, start);
        ts->reqSid = int(programs[i]);
        HandlePackets(ts, budget);
        if (ts->pmtFilter && ts->pmtScanState == 0)
        {
            av_log(s, AV_LOG_ERROR, "Tuning to pnum: 0x%x without CRC check on PMT\n",
                   programs[i]);
            ts->pmtFilter->u.section.checkCrc = 0;
            SeekToStart(s, start);
            HandlePackets(ts, budget);
            if (ts->pmtFilter && ts->pmtScanState == 0)
            {
                av_log(s, AV_LOG_ERROR,
                       "Overriding PMT data length, using contents of first TS packet only!\n");
                ts->pmtFilter->firstPacketOnly = 1;
                SeekToStart(s, start);
                HandlePackets(ts, budget);
            }
        }
        if (ts->pmtScanState != 0)
            return 0;
    }
    av_log(s, AV_LOG_ERROR, "mpegts_read_header: could not find any PMT's\n");
    return -1;
}

void FreeDemuxer(AVFormatContext *s)
{
    auto *ts = static_cast<MpegTsContext *>(s->priv_data);
    if (!ts)
        return;
    CloseAllFilters(ts);
    ClearPrograms(ts);
    FreePesPool(ts);
    if (ts->bridge)
    {
        ts->bridge->ReturnRemovedStreams(s);
        if (ts->ownsBridge)
            MediaFormatDetachBridge(s);
        ts->bridge = nullptr;
    }
}

} // namespace

int AnalyzeSync(const uint8_t *buf, int size, int packetSize)
{
    std::vector<int> stat(size_t(packetSize), 0);
    int best = 0;
    int x = 0;
    for (int i = 0; i < size - 3; ++i)
    {
        if (buf[i] == 0x47 && !(buf[i + 1] & 0x80) && buf[i + 3] != 0x47)
        {
            if (++stat[size_t(x)] > best)
                best = stat[size_t(x)];
        }
        if (++x == packetSize)
            x = 0;
    }
    return best;
}

int Probe(const AVProbeData *p)
{
    const int units = p->buf_size / kProbeUnit;
    if (units < 10)
        return -1;
    int sum = 0;
    int highest = 0;
    for (int i = 0; i < units; i += kProbeBlock)
    {
        const int left = FFMIN(units - i, kProbeBlock);
        const int score = FFMAX3(
            AnalyzeSync(p->buf + kTsPacketSize * i, kTsPacketSize * left, kTsPacketSize),
            AnalyzeSync(p->buf + kTsDvhsPacketSize * i, kTsDvhsPacketSize * left,
                        kTsDvhsPacketSize),
            AnalyzeSync(p->buf + kTsFecPacketSize * i, kTsFecPacketSize * left,
                        kTsFecPacketSize));
        sum += score;
        highest = FFMAX(highest, score);
    }
    const int s = sum * 10 / units;
    const int m = highest * 10 / kProbeBlock;
    if (s > 6)
        return 90 + s;
    if (m > 6)
        return 40 + s;
    return -1;
}

int ReadHeader(AVFormatContext *s)
{
    auto *ts = static_cast<MpegTsContext *>(s->priv_data);
    AVIOContext *pb = s->pb;

    memset(ts->pids, 0, sizeof(ts->pids));
    ts->stream = s;
    ts->bridge = MediaFormatGetBridge(s);
    if (!ts->bridge)
    {
        // Opened without MediaFormatOpenInput: the demuxer keeps a bridge
        // of its own for the removed stream records.
        ts->bridge = MediaFormatAttachBridge(s);
        ts->ownsBridge = 1;
        if (!ts->bridge)
            return AVERROR(ENOMEM);
    }

    const int64_t start = avio_tell(pb);
    {
        std::vector<uint8_t> buf(kPacketSizeScan);
        const int len = avio_read(pb, buf.data(), kPacketSizeScan);
        ts->rawPacketSize = DetectPacketSize(buf.data(), FFMAX(len, 0));
    }
    av_log(s, AV_LOG_DEBUG, "mpegts_read_header: TS packet size = %d\n", ts->rawPacketSize);
    if (ts->rawPacketSize <= 0)
    {
        av_log(s, AV_LOG_WARNING, "Could not detect TS packet size, defaulting to non-FEC/DVHS\n");
        ts->rawPacketSize = kTsPacketSize;
    }
    ts->autoGuess = 0;
    SeekToStart(s, start);

    const int budget = int(FFMIN(s->probesize / ts->rawPacketSize, int64_t(INT_MAX)));

    ts->reqSid = -1;
    ts->scanning = 1;
    ts->patFilter = OpenSectionFilter(ts, kPatPid, PatCallback, ts);
    HandlePackets(ts, budget);
    ts->scanning = 0;

    int ret = 0;
    if (ts->nbPrg <= 0)
    {
        ts->autoGuess = 1;
        s->ctx_flags |= AVFMTCTX_NOHEADER;
        SeekToStart(s, start);
        ret = RawStreamScan(ts, start, budget);
    }
    else
    {
        ret = ScanPmts(ts, start, budget);
        ts->scanning = 0;
        if (ret == 0)
        {
            s->ctx_flags |= AVFMTCTX_NOHEADER;
            SeekToStart(s, start);
        }
    }

    // The last position stays where the scan ended, so the first read sees
    // the seek back and every filter starts over.
    if (ret < 0)
    {
        // The library skips the close entry after a failed open.
        FreeDemuxer(s);
        return ret;
    }
    return 0;
}

int ReadClose(AVFormatContext *s)
{
    FreeDemuxer(s);
    return 0;
}

} // namespace mpegts
