// The lower half of the demuxer: the per-PID filter table, the reader that
// keeps byte sync, the per-packet dispatcher with its continuity check and
// the assembly of table sections with their CRC check.

#include <cstring>

extern "C" {
#include <libavutil/crc.h>
#include <libavutil/intreadwrite.h>
}

#include "mpegts/mpegtsdemux_p.h"

namespace mpegts {

namespace {

MpegTsFilter *NewFilter(MpegTsContext *ts, unsigned pid, FilterType type)
{
    if (pid >= unsigned(kNbPidMax))
        return nullptr;
    if (ts->pids[pid])
        CloseFilter(ts, ts->pids[pid]);
    auto *filter = static_cast<MpegTsFilter *>(av_mallocz(sizeof(MpegTsFilter)));
    if (!filter)
        return nullptr;
    filter->pid = int(pid);
    filter->esId = -1;
    filter->lastCc = -1;
    filter->type = type;
    ts->pids[pid] = filter;
    return filter;
}

void WriteSectionData(MpegTsContext *ts, MpegTsFilter *filter,
                      const uint8_t *buf, int len, int isStart)
{
    SectionFilter *sec = &filter->u.section;
    const int pid = filter->pid;

    if (isStart)
    {
        len = FFMIN(len, kMaxSectionSize);
        memcpy(sec->buffer, buf, size_t(len));
        sec->index = len;
        sec->length = -1;
        sec->endOfSection = 0;
    }
    else
    {
        if (sec->endOfSection)
            return;
        const int n = FFMIN(len, kMaxSectionSize - sec->index);
        if (n > 0)
        {
            memcpy(sec->buffer + sec->index, buf, size_t(n));
            sec->index += n;
        }
    }

    if (sec->callback == DataSectionHandler)
        static_cast<SectionContext *>(sec->opaque)->newPacket = 1;

    while (!sec->endOfSection)
    {
        if (sec->length == -1 && sec->index >= 3)
        {
            sec->length = (AV_RB16(sec->buffer + 1) & 0xfff) + 3;
            if (sec->length > kMaxSectionSize)
                return;  // stuffing or damage; the next start resets it
        }
        if (sec->length == -1 || sec->index < sec->length)
        {
            if (filter->firstPacketOnly && sec->index > 0 &&
                sec->buffer[0] == kPmtTid)
            {
                sec->length = sec->index;
            }
            else
            {
                return;
            }
        }

        bool deliver = true;
        if (sec->checkCrc)
        {
            const uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE),
                                        UINT32_MAX, sec->buffer, size_t(sec->length));
            if (crc != 0)
            {
                av_log(ts->stream, AV_LOG_WARNING,
                       "write_section_data: PID %#x CRC error\n", pid);
                deliver = false;
            }
        }
        if (deliver)
        {
            sec->callback(filter, sec->buffer, sec->length);
            // A handler may close this very filter (a PMT naming its own
            // PID as a stream); nothing of it may be touched then.
            if (ts->pids[pid] != filter)
                return;
        }

        if (sec->index > sec->length)
        {
            memmove(sec->buffer, sec->buffer + sec->length,
                    size_t(sec->index - sec->length));
            sec->index -= sec->length;
            sec->length = -1;
        }
        else
        {
            sec->endOfSection = 1;
        }
    }
}

} // namespace

MpegTsFilter *OpenSectionFilter(MpegTsContext *ts, unsigned pid,
                                SectionCallback callback, void *opaque)
{
    MpegTsFilter *filter = NewFilter(ts, pid, kFilterSection);
    if (!filter)
        return nullptr;
    SectionFilter *sec = &filter->u.section;
    sec->callback = callback;
    sec->opaque = opaque;
    sec->length = -1;
    sec->checkCrc = 1;
    sec->buffer = static_cast<uint8_t *>(av_mallocz(kMaxSectionSize));
    if (!sec->buffer)
    {
        ts->pids[pid] = nullptr;
        av_free(filter);
        return nullptr;
    }
    return filter;
}

MpegTsFilter *OpenPesFilter(MpegTsContext *ts, unsigned pid,
                            PesCallback callback, void *opaque)
{
    MpegTsFilter *filter = NewFilter(ts, pid, kFilterPes);
    if (!filter)
        return nullptr;
    filter->u.pes.callback = callback;
    filter->u.pes.opaque = opaque;
    return filter;
}

void CloseFilter(MpegTsContext *ts, MpegTsFilter *filter)
{
    const int pid = filter->pid;
    if (filter == ts->pmtFilter)
    {
        av_log(ts->stream, AV_LOG_DEBUG, "Closing PMT Filter: pid=0x%x\n", pid);
        ts->pmtFilter = nullptr;
    }
    if (filter == ts->patFilter)
    {
        av_log(ts->stream, AV_LOG_DEBUG, "Closing PAT Filter: pid=0x%x\n", pid);
        ts->patFilter = nullptr;
    }
    if (filter->type == kFilterSection)
    {
        av_freep(&filter->u.section.buffer);
    }
    else
    {
        auto *pes = static_cast<PesContext *>(filter->u.pes.opaque);
        av_buffer_unref(&pes->buffer);
        // With a stream the state is the stream's private data.
        if (!pes->st)
            av_freep(&filter->u.pes.opaque);
    }
    av_free(filter);
    ts->pids[pid] = nullptr;
}

void CloseAllFilters(MpegTsContext *ts)
{
    for (int i = 0; i < kNbPidMax; ++i)
    {
        if (ts->pids[i])
            CloseFilter(ts, ts->pids[i]);
    }
}

void ClearPrograms(MpegTsContext *ts)
{
    av_freep(&ts->prg);
    ts->nbPrg = 0;
}

int ReadPacket(AVFormatContext *s, uint8_t *buf, int rawPacketSize)
{
    AVIOContext *pb = s->pb;
    for (;;)
    {
        const int len = avio_read(pb, buf, kTsPacketSize);
        if (len != kTsPacketSize)
        {
            if (len < 0)
                return len;
            return pb->error ? pb->error : AVERROR_EOF;
        }
        if (buf[0] == 0x47)
        {
            if (rawPacketSize > kTsPacketSize)
                avio_skip(pb, rawPacketSize - kTsPacketSize);
            return 0;
        }

        // Lost sync: look for the next sync byte from the byte after the
        // one that failed.
        avio_seek(pb, -kTsPacketSize, SEEK_CUR);
        int scanned = 0;
        for (;;)
        {
            if (scanned >= kMaxResyncSize)
            {
                av_log(s, AV_LOG_ERROR,
                       "max resync size reached, could not find sync byte\n");
                return AVERROR(EAGAIN);
            }
            const int c = avio_r8(pb);
            ++scanned;
            if (avio_feof(pb))
                return AVERROR(EAGAIN);
            if (c == 0x47)
            {
                avio_seek(pb, -1, SEEK_CUR);
                break;
            }
        }
    }
}

int ParseSectionHeader(SectionHeader *h, const uint8_t **pp, const uint8_t *end)
{
    const uint8_t *p = *pp;
    if (end - p < 8)
        return -1;
    h->tid = p[0];
    h->id = uint16_t(AV_RB16(p + 3));
    h->version = (p[5] >> 1) & 0x1f;
    h->secNum = p[6];
    h->lastSecNum = p[7];
    *pp = p + 8;
    return 0;
}

int HandlePacket(MpegTsContext *ts, const uint8_t *packet)
{
    AVFormatContext *s = ts->stream;

    // The PAT is always followed, even after its filter was closed.
    if (!ts->pids[kPatPid])
    {
        av_log(s, AV_LOG_INFO, "opening pat filter\n");
        ts->patFilter = OpenSectionFilter(ts, kPatPid, PatCallback, ts);
    }

    const int pid = AV_RB16(packet + 1) & 0x1fff;
    // Only a program record of the caller's can discard a PID.
    if (pid && ts->nbPrg > 0 && s->nb_programs > 0)
    {
        int usedCount = 0;
        int discardCount = 0;
        for (int i = 0; i < ts->nbPrg; ++i)
        {
            const Program &p = ts->prg[i];
            for (unsigned j = 0; j < p.nbPids; ++j)
            {
                if (p.pids[j] != unsigned(pid))
                    continue;
                for (unsigned k = 0; k < s->nb_programs; ++k)
                {
                    if (s->programs[k]->id != int(p.id))
                        continue;
                    if (s->programs[k]->discard == AVDISCARD_ALL)
                        ++discardCount;
                    else
                        ++usedCount;
                }
            }
        }
        if (!usedCount && discardCount)
        {
            av_log(s, AV_LOG_INFO, "discarding pid %d\n", pid);
            return 0;
        }
    }

    const int isStart = packet[1] & 0x40;
    MpegTsFilter *filter = ts->pids[pid];
    if (!filter)
    {
        if (!(ts->autoGuess && isStart))
            return 0;
        AddPesStream(ts, pid, -1);
        filter = ts->pids[pid];
        if (!filter)
            return 0;
    }

    const int afc = (packet[3] >> 4) & 3;
    if (afc == 0)
        return 0;
    const int hasAdaptation = afc & 2;
    const int hasPayload = afc & 1;
    const int isDiscontinuity = hasAdaptation && packet[4] != 0 && (packet[5] & 0x80);

    const int cc = packet[3] & 0xf;
    const int expected = hasPayload ? (filter->lastCc + 1) & 0x0f : filter->lastCc;
    const bool ccOk = pid == kNullPid || isDiscontinuity || filter->lastCc < 0 ||
                      expected == cc;
    filter->lastCc = cc;
    if (!ccOk)
    {
        av_log(s, AV_LOG_DEBUG,
               "Continuity check failed for pid %d expected %d got %d\n",
               pid, expected, cc);
        if (filter->type == kFilterPes)
            static_cast<PesContext *>(filter->u.pes.opaque)->flags |= AV_PKT_FLAG_CORRUPT;
    }

    if (!hasPayload)
        return 0;
    int offset = 4;
    if (hasAdaptation)
        offset += packet[4] + 1;
    if (offset >= kTsPacketSize)
        return 0;
    const uint8_t *p = packet + offset;
    const uint8_t *end = packet + kTsPacketSize;

    // Packets parsed from memory have no I/O position.
    const int64_t pos = s->pb ? avio_tell(s->pb) : 0;
    ts->packetPhase = pos % ts->rawPacketSize;

    if (filter->type == kFilterSection)
    {
        if (isStart)
        {
            const int len = *p++;
            if (len > end - p)
            {
                av_log(s, AV_LOG_WARNING,
                       "handle_packet: Last section data too long on PID=%#x, %d\n",
                       pid, cc);
                return 0;
            }
            if (len && ccOk)
            {
                WriteSectionData(ts, filter, p, len, 0);
                if (ts->pids[pid] != filter)
                    return 0;
            }
            p += len;
            if (p < end)
                WriteSectionData(ts, filter, p, int(end - p), 1);
        }
        else if (ccOk)
        {
            WriteSectionData(ts, filter, p, int(end - p), 0);
        }
        return 0;
    }

    const int ret = filter->u.pes.callback(filter, p, int(end - p), isStart,
                                           pos - ts->rawPacketSize);
    return ret < 0 ? ret : 0;
}

int HandlePackets(MpegTsContext *ts, int count)
{
    AVFormatContext *s = ts->stream;
    uint8_t packet[kTsPacketSize + kPesPadding];
    memset(packet + kTsPacketSize, 0, kPesPadding);

    if (avio_tell(s->pb) != ts->lastPos)
    {
        // The caller sought: every filter starts over.
        for (int i = 0; i < kNbPidMax; ++i)
        {
            MpegTsFilter *filter = ts->pids[i];
            if (!filter)
                continue;
            if (filter->type == kFilterPes)
                ResetPes(static_cast<PesContext *>(filter->u.pes.opaque));
            filter->lastCc = -1;
        }
    }

    ts->stopParse = 0;
    int ret = 0;
    int packetNum = 0;
    for (;;)
    {
        ++packetNum;
        if ((count > 0 && packetNum >= count) || ts->stopParse > 1)
        {
            ret = AVERROR(EAGAIN);
            break;
        }
        if (ts->stopParse > 0)
            break;
        ret = ReadPacket(s, packet, ts->rawPacketSize);
        if (ret != 0)
            break;
        ret = HandlePacket(ts, packet);
        if (ret != 0)
            break;
    }
    ts->lastPos = avio_tell(s->pb);
    return ret;
}

} // namespace mpegts
