// Program tracking: the PAT and the followed program's PMT stay under
// section filters for the whole playback; a PMT whose elementary streams
// differ from the tracked ones replaces every stream and tells the decoder.

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "avstreamlist.h"
#include "mediaformatbridge.h"
#include "mpegts/mpegtsdemux_p.h"

namespace mpegts {

namespace {

Program *AddProgram(MpegTsContext *ts, unsigned id, unsigned pmtPid)
{
    auto *prg = static_cast<Program *>(
        av_realloc_array(ts->prg, size_t(ts->nbPrg) + 1, sizeof(Program)));
    if (!prg)
        return nullptr;
    ts->prg = prg;
    Program *p = &ts->prg[ts->nbPrg++];
    p->id = id;
    p->pmtPid = pmtPid;
    p->nbPids = 0;
    return p;
}

void AddPidToProgram(MpegTsContext *ts, unsigned programId, unsigned pid)
{
    for (int i = 0; i < ts->nbPrg; ++i)
    {
        Program &p = ts->prg[i];
        if (p.id != programId)
            continue;
        if (p.nbPids < unsigned(kMaxPidsPerProgram))
            p.pids[p.nbPids++] = pid;
        return;
    }
}

void ClearProgramPids(MpegTsContext *ts, unsigned programId)
{
    for (int i = 0; i < ts->nbPrg; ++i)
    {
        if (ts->prg[i].id == programId)
            ts->prg[i].nbPids = 0;
    }
}

void DropTrackedAt(MpegTsContext *ts, int index)
{
    memmove(&ts->pmtPids[index], &ts->pmtPids[index + 1],
            size_t(ts->pidCnt - index - 1) * sizeof(int));
    ts->pmtPids[ts->pidCnt - 1] = 0;
    --ts->pidCnt;
}

int TrackedIndex(const MpegTsContext *ts, int pid)
{
    for (int i = 0; i < ts->pidCnt && i < kMaxTrackedPids; ++i)
    {
        if (ts->pmtPids[i] == pid)
            return i;
    }
    return -1;
}

// Tracked PIDs whose filter went away (closed by a PAT or another PMT
// entry) are forgotten before a PMT is compared with them.
void CleanupStreams(MpegTsContext *ts)
{
    const int before = ts->pidCnt;
    for (int i = 0; i < ts->pidCnt;)
    {
        const int pid = ts->pmtPids[i];
        if (!ts->pids[pid])
        {
            av_log(ts->stream, AV_LOG_DEBUG, "mpegts_remove_stream 0x%x\n", pid);
            DropTrackedAt(ts, i);
        }
        else
        {
            ++i;
        }
    }
    if (before != ts->pidCnt)
    {
        av_log(ts->stream, AV_LOG_DEBUG, "mpegts_cleanup_streams: pid_cnt bfr %d aft %d\n",
               before, ts->pidCnt);
    }
}

bool KeepEntry(const EsEntry &e)
{
    switch (e.codecType)
    {
        case AVMEDIA_TYPE_VIDEO:
        case AVMEDIA_TYPE_AUDIO:
        case AVMEDIA_TYPE_SUBTITLE:
            return true;
        case AVMEDIA_TYPE_DATA:
            return e.dataCodec == kDataCodecDvbVbi || e.dataCodec == kDataCodecDsmccB;
        default:
            return false;
    }
}

bool Unchanged(const MpegTsContext *ts, const std::vector<EsEntry> &entries)
{
    if (int(entries.size()) != ts->pidCnt)
        return false;
    for (const EsEntry &e : entries)
    {
        if (TrackedIndex(ts, e.pid) < 0)
            return false;
        const MpegTsFilter *filter = ts->pids[e.pid];
        if (!filter)
            return false;
        if (filter->type == kFilterPes)
        {
            if (static_cast<const PesContext *>(filter->u.pes.opaque)->streamType != e.streamType)
                return false;
        }
        else
        {
            if (filter->u.section.callback != DataSectionHandler ||
                static_cast<const SectionContext *>(filter->u.section.opaque)->streamType !=
                    e.streamType)
            {
                return false;
            }
        }
    }
    return true;
}

void AddStreamToProgram(AVFormatContext *s, unsigned programId, int index)
{
    for (unsigned i = 0; i < s->nb_programs; ++i)
    {
        if (s->programs[i]->id == int(programId))
            av_program_add_stream_index(s, programId, unsigned(index));
    }
}

// The DSM-CC data stream of a PMT entry; null when it could not be made.
AVStream *AddSectionStream(MpegTsContext *ts, const EsEntry &e)
{
    AVFormatContext *s = ts->stream;
    MpegTsFilter *filter = ts->pids[e.pid];
    SectionContext *sc = nullptr;
    if (filter && filter->type == kFilterSection &&
        filter->u.section.callback == DataSectionHandler &&
        static_cast<SectionContext *>(filter->u.section.opaque)->streamType == e.streamType)
    {
        sc = static_cast<SectionContext *>(filter->u.section.opaque);
    }
    else
    {
        if (filter)
            CloseFilter(ts, filter);
        sc = static_cast<SectionContext *>(av_mallocz(sizeof(SectionContext)));
        if (!sc)
        {
            av_log(s, AV_LOG_ERROR, "Error: av_mallocz() failed in add_section_stream");
        }
        else
        {
            sc->pid = e.pid;
            sc->streamType = e.streamType;
            sc->ts = ts;
            sc->stream = s;
            if (!OpenSectionFilter(ts, unsigned(e.pid), DataSectionHandler, sc))
            {
                av_freep(&sc);
                av_log(s, AV_LOG_ERROR,
                       "Error: unable to open mpegts Section filter in add_section_stream");
            }
        }
        if (!sc)
        {
            av_log(s, AV_LOG_ERROR,
                   "mpegts_add_stream: error creating Section context for pid 0x%x with type %i\n",
                   e.pid, e.streamType);
            return nullptr;
        }
    }

    AVStream *st = avformat_new_stream(s, nullptr);
    if (!st)
    {
        av_log(s, AV_LOG_ERROR, "Cannot allocate memory.\n");
        av_log(s, AV_LOG_ERROR,
               "mpegts_add_stream: error creating A/V stream for pid 0x%x with type %i\n",
               e.pid, e.streamType);
        // A state that no stream owns goes with its filter.
        if (!sc->st)
        {
            CloseFilter(ts, ts->pids[e.pid]);
            av_free(sc);
        }
        return nullptr;
    }
    st->id = e.pid;
    SetPtsInfo(st, 33, 1, 90000);
    st->codecpar->codec_type = e.codecType;
    st->codecpar->codec_id = e.codecId;
    SetNoParsing(st);
    // The state belongs to the newest stream; an older record that still
    // names it (taken out of the list) lets go of it.
    if (sc->st && sc->st->priv_data == sc)
        sc->st->priv_data = nullptr;
    st->priv_data = sc;
    sc->st = st;
    if (ts->bridge)
    {
        MediaFormatStreamInfo &info = ts->bridge->StreamInfoRef(st);
        info.componentTag = e.info.componentTag;
        info.dataBroadcastId = e.info.dataBroadcastId;
        info.carouselId = e.info.carouselId;
        info.dataCodecId = e.dataCodec;
    }
    return st;
}

// The PES stream of a PMT entry; null when it could not be made.
AVStream *AddAvStream(MpegTsContext *ts, const EsEntry &e, int pcrPid, uint32_t progReg,
                      unsigned programId)
{
    AVFormatContext *s = ts->stream;
    MpegTsFilter *filter = ts->pids[e.pid];
    PesContext *pes = nullptr;
    AVStream *st = nullptr;
    if (filter && filter->type == kFilterPes)
    {
        pes = static_cast<PesContext *>(filter->u.pes.opaque);
        st = pes->st;
        if (!st)
        {
            av_log(s, AV_LOG_ERROR,
                   "mpegts_add_stream: error creating A/V stream for pid 0x%x with type %i\n",
                   e.pid, e.streamType);
            return nullptr;
        }
    }
    else
    {
        if (filter)
            CloseFilter(ts, filter);
        pes = AddPesStream(ts, e.pid, pcrPid);
        if (!pes)
        {
            av_log(s, AV_LOG_ERROR,
                   "mpegts_add_stream: error creating PES context for pid 0x%x with type %i\n",
                   e.pid, e.streamType);
            return nullptr;
        }
        st = avformat_new_stream(s, nullptr);
        if (!st)
        {
            av_log(s, AV_LOG_ERROR,
                   "mpegts_add_stream: error creating A/V stream for pid 0x%x with type %i\n",
                   e.pid, e.streamType);
            CloseFilter(ts, ts->pids[e.pid]);
            return nullptr;
        }
        st->id = e.pid;
    }

    if (pes->streamType == 0)
    {
        if (SetStreamInfo(st, pes, e.streamType, progReg) < 0)
            av_log(s, AV_LOG_ERROR, "Cannot allocate memory.\n");
    }
    st->codecpar->codec_tag = e.info.registration;
    if (progReg == FourCC('H', 'D', 'M', 'V') && e.streamType == 0x83 && pes->subSt)
    {
        AddStreamToProgram(s, programId, pes->subSt->index);
        pes->subSt->codecpar->codec_tag = st->codecpar->codec_tag;
    }
    if (e.codecType != st->codecpar->codec_type || e.codecId != st->codecpar->codec_id)
    {
        st->codecpar->codec_type = e.codecType;
        st->codecpar->codec_id = e.codecId;
    }
    if (e.info.language[0])
        av_dict_set(&st->metadata, "language", e.info.language, 0);
    if (ts->bridge)
    {
        MediaFormatStreamInfo &info = ts->bridge->StreamInfoRef(st);
        if (e.codecId == AV_CODEC_ID_DVB_SUBTITLE && e.info.subtitlePages)
            info.subtitlePages = e.info.subtitlePages;
        info.componentTag = e.info.componentTag;
        info.dataCodecId = e.dataCodec;
    }
    return st;
}

} // namespace

PesContext *AddPesStream(MpegTsContext *ts, int pid, int pcrPid)
{
    if (pid < 0 || pid >= kNbPidMax)
        return nullptr;
    if (ts->pids[pid])
        CloseFilter(ts, ts->pids[pid]);
    auto *pes = static_cast<PesContext *>(av_mallocz(sizeof(PesContext)));
    if (!pes)
    {
        av_log(ts->stream, AV_LOG_ERROR, "Error: av_mallocz() failed in add_pes_stream");
        return nullptr;
    }
    pes->ts = ts;
    pes->stream = ts->stream;
    pes->pid = pid;
    pes->pcrPid = pcrPid;
    pes->state = kPesStateSkip;
    pes->pts = AV_NOPTS_VALUE;
    pes->dts = AV_NOPTS_VALUE;
    pes->extendedStreamId = -1;
    if (!OpenPesFilter(ts, unsigned(pid), PesHandler, pes))
    {
        av_free(pes);
        av_log(ts->stream, AV_LOG_ERROR, "Error: unable to open mpegts PES filter in add_pes_stream");
        return nullptr;
    }
    return pes;
}

void RemoveStream(MpegTsContext *ts, int pid)
{
    av_log(ts->stream, AV_LOG_DEBUG, "mpegts_remove_stream 0x%x\n", pid);
    if (pid >= 0 && pid < kNbPidMax && ts->pids[pid])
    {
        av_log(ts->stream, AV_LOG_DEBUG, "closing filter for pid 0x%x\n", pid);
        CloseFilter(ts, ts->pids[pid]);
    }
    const int index = TrackedIndex(ts, pid);
    if (index >= 0)
        DropTrackedAt(ts, index);
    else
        av_log(ts->stream, AV_LOG_DEBUG, "ERROR: closing filter for pid 0x%x, indx = %i\n", pid, -1);
}

void PatCallback(MpegTsFilter *filter, const uint8_t *section, int length)
{
    auto *ts = static_cast<MpegTsContext *>(filter->u.section.opaque);
    SectionHeader h;
    const uint8_t *p = section;
    const uint8_t *end = section + length - 4;
    if (length < 4 || ParseSectionHeader(&h, &p, end) < 0 || h.tid != kPatTid)
        return;

    struct Entry { unsigned id; unsigned pmtPid; };
    Entry entries[kMaxPatEntries];
    int count = 0;
    while (count < kMaxPatEntries && end - p >= 2)
    {
        const unsigned id = AV_RB16(p);
        const unsigned pmtPid = end - p >= 4 ? (AV_RB16(p + 2) & 0x1fff) : unsigned(kNullPid);
        p += 4;
        if (pmtPid == 0)
        {
            av_log(ts->stream, AV_LOG_ERROR,
                   "Invalid PAT ignored MPEG Program Number=0x%x pid=0x%x req_sid=0x%x\n",
                   id, 0, ts->reqSid);
            return;
        }
        entries[count++] = { id, pmtPid };
    }

    bool same = count == ts->nbPrg;
    for (int i = 0; same && i < count; ++i)
        same = entries[i].id == ts->prg[i].id && entries[i].pmtPid == ts->prg[i].pmtPid;
    if (!same)
    {
        ClearPrograms(ts);
        for (int i = 0; i < count; ++i)
        {
            if (!AddProgram(ts, entries[i].id, entries[i].pmtPid))
                break;
        }
    }

    bool present = false;
    for (int i = 0; i < count; ++i)
    {
        if (ts->reqSid < 0 || entries[i].id != unsigned(ts->reqSid))
            continue;
        present = true;
        const MpegTsFilter *pmt = ts->pmtFilter;
        if (pmt && pmt->type == kFilterSection && pmt->pid == int(entries[i].pmtPid) &&
            pmt->u.section.callback == PmtCallback && pmt->u.section.opaque == ts)
        {
            continue;
        }
        if (ts->pmtFilter)
            CloseFilter(ts, ts->pmtFilter);
        ts->pmtFilter = OpenSectionFilter(ts, entries[i].pmtPid, PmtCallback, ts);
    }

    if (ts->reqSid < 0)
    {
        if (ts->scanning)
            ts->stopParse = 1;
    }
    else if (!present)
    {
        ts->pmtScanState = 1;
        ts->stopParse = 1;
    }
}

void PmtCallback(MpegTsFilter *filter, const uint8_t *section, int length)
{
    auto *ts = static_cast<MpegTsContext *>(filter->u.section.opaque);
    AVFormatContext *s = ts->stream;
    // Nothing below may touch the filter: a PMT may close its own PID.
    filter = nullptr;

    CleanupStreams(ts);

    SectionHeader h;
    const uint8_t *p = section;
    const uint8_t *end = section + length - 4;
    if (length < 4 || ParseSectionHeader(&h, &p, end) < 0)
    {
        av_log(s, AV_LOG_ERROR,
               "Something went terribly wrong in PMT parsing when looking at section header\n");
        return;
    }
    if (h.tid != kPmtTid)
    {
        av_log(s, AV_LOG_ERROR, "pmt_cb() got a TS packet that doesn't have PMT TID\n");
        return;
    }
    if (ts->reqSid >= 0 && h.id != ts->reqSid)
        return;

    const unsigned programId = h.id;
    ClearProgramPids(ts, programId);
    if (end - p < 2)
        return;
    const int pcrPid = AV_RB16(p) & 0x1fff;
    p += 2;
    AddPidToProgram(ts, programId, unsigned(pcrPid));
    for (unsigned i = 0; i < s->nb_programs; ++i)
    {
        if (s->programs[i]->id == int(programId))
            s->programs[i]->pcr_pid = pcrPid;
    }

    if (end - p < 2)
        return;
    const int programInfoLength = AV_RB16(p) & 0xfff;
    p += 2;
    // Program info reaching the section end leaves no stream loop.
    if (programInfoLength >= end - p)
        return;
    const uint8_t *infoEnd = p + programInfoLength;
    uint32_t progReg = 0;
    while (infoEnd - p >= 2)
    {
        const int tag = p[0];
        const int len = p[1];
        if (len + 2 > infoEnd - p)
            break;
        if (tag == 0x05 && len >= 4)
            progReg = AV_RL32(p + 2);
        p += len + 2;
    }
    p = infoEnd;

    if (s->nb_streams == 0)
        ts->stopParse = 2;

    std::vector<EsEntry> entries;
    while (end - p >= 3)
    {
        EsEntry e {};
        e.streamType = p[0];
        e.pid = AV_RB16(p + 1) & 0x1fff;
        p += 3;
        FindStreamTypeCodec(&e, progReg);
        if (end - p < 2)
            break;
        const int esInfoLength = AV_RB16(p) & 0xfff;
        p += 2;
        if (esInfoLength > end - p)
            break;
        const uint8_t *descEnd = p + esInfoLength;
        while (ParseEsDescriptor(&e, e.streamType, &p, descEnd) == 0)
            ;
        p = descEnd;
        if (!KeepEntry(e))
            continue;
        if (int(entries.size()) >= kMaxTrackedPids)
        {
            av_log(s, AV_LOG_DEBUG, "Could not add new pid 0x%x, i = %i, would cause overrun\n",
                   e.pid, kMaxTrackedPids);
            break;
        }
        entries.push_back(e);
    }

    if (!Unchanged(ts, entries))
    {
        avformat_flush(s);
        for (int i = ts->pidCnt - 1; i >= 0; --i)
        {
            if (i >= ts->pidCnt)
                continue;
            const int pid = ts->pmtPids[i];
            av_remove_stream(s, pid, 1);
            // A stream the decoder already took out leaves its PID tracked;
            // its filter goes too, so no entry is ever tracked twice.
            if (i < ts->pidCnt && ts->pmtPids[i] == pid)
                RemoveStream(ts, pid);
        }

        for (const EsEntry &e : entries)
        {
            av_log(s, AV_LOG_DEBUG, "mpegts_add_stream: at pid 0x%x with type %i\n",
                   e.pid, e.streamType);
            if (ts->pidCnt >= kMaxTrackedPids)
            {
                av_log(s, AV_LOG_ERROR, "ERROR: adding pes stream at pid 0x%x, pid_cnt = %i\n",
                       e.pid, ts->pidCnt);
                continue;
            }
            AVStream *st = e.streamType == 0x0b
                ? AddSectionStream(ts, e)
                : AddAvStream(ts, e, pcrPid, progReg, programId);
            if (!st)
                continue;
            ts->pmtPids[ts->pidCnt++] = e.pid;
            av_log(s, AV_LOG_DEBUG,
                   "mpegts_add_stream: stream #%d, has id 0x%x and codec %s, type %s at %p\n",
                   st->index, st->id, CodecName(ts, st),
                   av_get_media_type_string(st->codecpar->codec_type)
                       ? av_get_media_type_string(st->codecpar->codec_type) : "unknown",
                   static_cast<void *>(st));
            AddPidToProgram(ts, programId, unsigned(e.pid));
            AddStreamToProgram(s, programId, st->index);
        }

        if (ts->bridge)
        {
            ts->bridge->m_pmt.assign(section, section + length);
            if (ts->bridge->m_streamsChanged)
            {
                av_log(s, AV_LOG_DEBUG, "streams_changed()\n");
                ts->bridge->m_streamsChanged(ts->bridge->m_streamsChangedOpaque);
            }
        }
    }

    if (ts->scanning)
    {
        ts->pmtScanState = 2;
        ts->stopParse = 1;
    }
}

} // namespace mpegts
