// PES payloads and DSM-CC sections become the packets the caller reads;
// also the read entry and the timestamp-reading entry that seeks use.

#include <cstring>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "mpegts/mpegtsdemux_p.h"

namespace mpegts {

namespace {

int64_t GetPts(const uint8_t *p)
{
    int64_t pts = int64_t((p[0] >> 1) & 0x07) << 30;
    pts |= int64_t(AV_RB16(p + 1) >> 1) << 15;
    pts |= int64_t(AV_RB16(p + 3) >> 1);
    return pts;
}

// Whether a stream record is still in the context's list: a stream taken
// out keeps its old index, which may now belong to another stream.
bool StreamListed(const AVFormatContext *s, const AVStream *st)
{
    return st && st->index >= 0 && unsigned(st->index) < s->nb_streams &&
           s->streams[st->index] == st;
}

void CompletePacket(PesContext *pes, AVPacket *pkt)
{
    MpegTsContext *ts = pes->ts;
    av_packet_unref(pkt);

    AVStream *target = pes->st;
    if (pes->subSt && pes->streamType == 0x83 && pes->extendedStreamId == 0x76)
        target = pes->subSt;

    if (!StreamListed(pes->stream, target))
    {
        av_buffer_unref(&pes->buffer);
    }
    else
    {
        pkt->buf = pes->buffer;
        pkt->data = pes->buffer->data;
        pkt->size = pes->dataIndex;
        pes->buffer = nullptr;

        if (pes->totalSize != kMaxPesPayload &&
            pes->pesHeaderSize + pes->dataIndex != pes->totalSize + 6)
        {
            av_log(pes->stream, AV_LOG_WARNING, "PES packet size mismatch\n");
            pes->flags |= AV_PKT_FLAG_CORRUPT;
        }
        memset(pkt->data + pkt->size, 0, kPesPadding);

        pkt->stream_index = target->index;
        pkt->pts = pes->pts;
        pkt->dts = pes->dts;
        pkt->pos = pes->tsPacketPos;
        pkt->flags = pes->flags;
        ts->pktFilled = 1;
    }

    pes->pts = AV_NOPTS_VALUE;
    pes->dts = AV_NOPTS_VALUE;
    pes->dataIndex = 0;
    pes->flags = 0;
}

AVBufferRef *AllocPayload(MpegTsContext *ts, int totalSize)
{
    if (totalSize < kMaxPesPayload)
        return av_buffer_alloc(size_t(totalSize + kPesPadding));
    if (!ts->unboundedPool)
    {
        ts->unboundedPool = av_buffer_pool_init(kMaxPesPayload + kPesPadding, av_buffer_alloc);
        if (!ts->unboundedPool)
            return nullptr;
    }
    return av_buffer_pool_get(ts->unboundedPool);
}

bool HasNoOptionalHeader(int streamId)
{
    switch (streamId)
    {
        case 0xbc: case 0xbf: case 0xf0: case 0xf1:
        case 0xff: case 0xf2: case 0xf8:
            return true;
        default:
            return false;
    }
}

bool DiscardsAll(const AVStream *st)
{
    return st && st->discard == AVDISCARD_ALL;
}

// Reads PTS, DTS and the extended stream id from a complete PES header;
// every field is checked against the header's own length.
void ParsePesHeader(PesContext *pes)
{
    const uint8_t *h = pes->header;
    const int size = pes->pesHeaderSize;
    const int flags = h[7];
    int r = 9;

    pes->pts = AV_NOPTS_VALUE;
    pes->dts = AV_NOPTS_VALUE;
    if ((flags & 0xc0) == 0x80 && r + 5 <= size)
    {
        pes->pts = pes->dts = GetPts(h + r);
        r += 5;
    }
    else if ((flags & 0xc0) == 0xc0 && r + 10 <= size)
    {
        pes->pts = GetPts(h + r);
        pes->dts = GetPts(h + r + 5);
        r += 10;
    }

    pes->extendedStreamId = -1;
    if ((flags & 0x01) && r < size)
    {
        const int extFlags = h[r++];
        // Private data, pack header and sequence counter fields.
        int skip = (extFlags >> 4) & 0x0b;
        skip += skip & 0x09;
        r += skip;
        if ((extFlags & 0x41) == 0x01 && r + 2 <= size)
        {
            if ((h[r] & 0x7f) > 0 && (h[r + 1] & 0x80) == 0)
                pes->extendedStreamId = h[r + 1];
        }
    }
}

} // namespace

void FreePesPool(MpegTsContext *ts)
{
    // Buffers still out in packets keep the pool alive until they return.
    av_buffer_pool_uninit(&ts->unboundedPool);
}

void ResetPes(PesContext *pes)
{
    av_buffer_unref(&pes->buffer);
    pes->dataIndex = 0;
    pes->state = kPesStateSkip;
}

int PesHandler(MpegTsFilter *filter, const uint8_t *buf, int bufSize,
               int isStart, int64_t position)
{
    auto *pes = static_cast<PesContext *>(filter->u.pes.opaque);
    MpegTsContext *ts = pes->ts;
    AVPacket *pkt = ts->pkt;
    // Payloads are ignored while the open scan runs.
    if (!pkt)
        return 0;

    if (isStart)
    {
        if (pes->state == kPesStatePayload && pes->dataIndex > 0)
        {
            CompletePacket(pes, pkt);
            ts->stopParse = 1;
        }
        pes->state = kPesStateHeader;
        pes->dataIndex = 0;
        pes->tsPacketPos = position;
    }

    const uint8_t *p = buf;
    while (bufSize > 0)
    {
        switch (pes->state)
        {
            case kPesStateHeader:
            {
                const int len = FFMIN(6 - pes->dataIndex, bufSize);
                memcpy(pes->header + pes->dataIndex, p, size_t(len));
                pes->dataIndex += len;
                p += len;
                bufSize -= len;
                if (pes->dataIndex < 6)
                    break;
                const uint8_t *h = pes->header;
                if (h[0] != 0x00 || h[1] != 0x00 || h[2] != 0x01)
                {
                    pes->state = kPesStateSkip;
                    break;
                }
                const int streamId = h[3];
                if (!pes->st && streamId != 0xbe)
                {
                    AVStream *st = avformat_new_stream(pes->stream, nullptr);
                    if (!st)
                        return AVERROR(ENOMEM);
                    st->id = pes->pid;
                    SetStreamInfo(st, pes, 0, 0);
                }
                if (streamId == 0xbe ||
                    (DiscardsAll(pes->st) && (!pes->subSt || DiscardsAll(pes->subSt))))
                {
                    pes->state = kPesStateSkip;
                    break;
                }
                pes->totalSize = AV_RB16(h + 4);
                if (!pes->totalSize)
                    pes->totalSize = kMaxPesPayload;
                av_buffer_unref(&pes->buffer);
                pes->buffer = AllocPayload(ts, pes->totalSize);
                if (!pes->buffer)
                    return AVERROR(ENOMEM);
                if (HasNoOptionalHeader(streamId))
                {
                    pes->state = kPesStatePayload;
                    pes->dataIndex = 0;
                }
                else
                {
                    // The six bytes held are the start of the PES header.
                    pes->state = kPesStatePesHeader;
                }
                break;
            }
            case kPesStatePesHeader:
            {
                if (pes->dataIndex < 6 || pes->dataIndex > 9)
                    return -1;
                const int len = FFMIN(9 - pes->dataIndex, bufSize);
                memcpy(pes->header + pes->dataIndex, p, size_t(len));
                pes->dataIndex += len;
                p += len;
                bufSize -= len;
                if (pes->dataIndex == 9)
                {
                    pes->pesHeaderSize = pes->header[8] + 9;
                    pes->state = kPesStatePesHeaderFill;
                }
                break;
            }
            case kPesStatePesHeaderFill:
            {
                const int len = FFMIN(pes->pesHeaderSize - pes->dataIndex, bufSize);
                if (len < 0)
                    return -1;
                memcpy(pes->header + pes->dataIndex, p, size_t(len));
                pes->dataIndex += len;
                p += len;
                bufSize -= len;
                if (pes->dataIndex == pes->pesHeaderSize)
                {
                    ParsePesHeader(pes);
                    pes->state = kPesStatePayload;
                    pes->dataIndex = 0;
                }
                break;
            }
            case kPesStatePayload:
            {
                if (pes->buffer)
                {
                    if (pes->totalSize < kMaxPesPayload)
                    {
                        // A bounded PES takes no more than its length field
                        // leaves: the rest of the packet is filler, and
                        // taking it would cut the PES short or pad it.
                        const int left = pes->totalSize + 6 - pes->pesHeaderSize - pes->dataIndex;
                        bufSize = FFMAX(0, FFMIN(bufSize, left));
                    }
                    if (pes->dataIndex > 0 && pes->dataIndex + bufSize > pes->totalSize)
                    {
                        // An unbounded PES is cut into packets of at most
                        // the buffer's size.
                        CompletePacket(pes, pkt);
                        pes->totalSize = kMaxPesPayload;
                        pes->buffer = AllocPayload(ts, kMaxPesPayload);
                        if (!pes->buffer)
                            return AVERROR(ENOMEM);
                        ts->stopParse = 1;
                    }
                    else if (pes->dataIndex == 0 && bufSize > pes->totalSize)
                    {
                        bufSize = pes->totalSize;
                    }
                    memcpy(pes->buffer->data + pes->dataIndex, p, size_t(bufSize));
                    pes->dataIndex += bufSize;
                    if (!ts->stopParse && pes->totalSize < kMaxPesPayload &&
                        pes->pesHeaderSize + pes->dataIndex == pes->totalSize + 6)
                    {
                        ts->stopParse = 1;
                        CompletePacket(pes, pkt);
                    }
                }
                bufSize = 0;
                break;
            }
            case kPesStateSkip:
                bufSize = 0;
                break;
        }
    }
    return 0;
}

void DataSectionHandler(MpegTsFilter *filter, const uint8_t *section, int length)
{
    auto *sc = static_cast<SectionContext *>(filter->u.section.opaque);
    MpegTsContext *ts = sc->ts;
    AVPacket *pkt = ts->pkt;

    SectionHeader h;
    const uint8_t *p = section;
    if (length < 4 || ParseSectionHeader(&h, &p, section + length - 4) < 0)
    {
        av_log(ts->stream, AV_LOG_DEBUG, "Unable to parse header\n");
        return;
    }
    if (!pkt || !sc->st || !StreamListed(ts->stream, sc->st))
        return;

    if (sc->newPacket && !ts->pktFilled)
    {
        sc->newPacket = 0;
        av_packet_unref(pkt);
        if (av_new_packet(pkt, length + (kTsPacketSize - 4)) < 0)
            return;
        memcpy(pkt->data, section, size_t(length));
        memset(pkt->data + length, 0xff, kTsPacketSize - 4);
        pkt->stream_index = sc->st->index;
        ts->pktFilled = 1;
        ts->stopParse = 1;
        return;
    }

    if (!ts->pktFilled || pkt->stream_index != sc->st->index)
        return;

    // A section of the same transport packet came first: find the end of
    // the sections held and put this one into the filler behind them.
    uint8_t *data = pkt->data;
    int space = pkt->size;
    int last = 0;
    while (space > last + 3)
    {
        last = (AV_RB16(data + 1) & 0xfff) + 3;
        if (last < space)
        {
            space -= last;
            data += last;
        }
        else
        {
            break;
        }
    }
    if (length <= space)
        memcpy(data, section, size_t(length));
    else
        av_log(ts->stream, AV_LOG_DEBUG, "Insufficient space for additional packet\n");
}

int ReadEntry(AVFormatContext *s, AVPacket *pkt)
{
    auto *ts = static_cast<MpegTsContext *>(s->priv_data);
    ts->pkt = pkt;
    ts->pktFilled = 0;

    int ret = HandlePackets(ts, 0);
    if (ret < 0)
    {
        av_packet_unref(pkt);
        ts->pktFilled = 0;
        // End of input or an error: hand out the PES still being gathered.
        for (int i = 0; i < kNbPidMax; ++i)
        {
            MpegTsFilter *filter = ts->pids[i];
            if (!filter || filter->type != kFilterPes)
                continue;
            auto *pes = static_cast<PesContext *>(filter->u.pes.opaque);
            if (pes->state == kPesStatePayload && pes->dataIndex > 0 && pes->buffer)
            {
                CompletePacket(pes, pkt);
                pes->state = kPesStateSkip;
                if (ts->pktFilled)
                {
                    ret = 0;
                    break;
                }
            }
        }
    }
    ts->pkt = nullptr;

    if (ret == 0 && !ts->pktFilled)
    {
        // The loop stopped without a packet (a table ended the loop): the
        // library reads again.
        av_packet_unref(pkt);
        return FFERRTAG('R', 'E', 'D', 'O');
    }
    return ret;
}

int64_t ReadTimestampEntry(AVFormatContext *s, int streamIndex,
                           int64_t *ppos, int64_t posLimit)
{
    auto *ts = static_cast<MpegTsContext *>(s->priv_data);
    const int size = ts->rawPacketSize;
    int64_t pos = ((*ppos + size - 1 - ts->packetPhase) / size) * size + ts->packetPhase;

    avformat_flush(s);
    if (avio_seek(s->pb, pos, SEEK_SET) < 0)
        return AV_NOPTS_VALUE;

    AVPacket *pkt = av_packet_alloc();
    if (!pkt)
        return AV_NOPTS_VALUE;
    int64_t result = AV_NOPTS_VALUE;
    while (pos < posLimit)
    {
        if (av_read_frame(s, pkt) < 0)
            break;
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pos >= 0)
        {
            av_add_index_entry(s->streams[pkt->stream_index], pkt->pos, pkt->dts,
                               0, 0, AVINDEX_KEYFRAME);
            if (pkt->stream_index == streamIndex)
            {
                *ppos = pkt->pos;
                result = pkt->dts;
                break;
            }
        }
        pos = pkt->pos;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return result;
}

} // namespace mpegts
