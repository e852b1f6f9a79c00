#ifndef MPEGTSDEMUX_P_H
#define MPEGTSDEMUX_P_H

// The inside of the "mpegts" demuxer, shared by its source files: the
// demuxer context (the format's private data), the per-PID filters, the PES
// and data-section states, and the entry points between the files.

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class MediaFormatBridge;

namespace mpegts {

constexpr int kTsPacketSize      = 188;
constexpr int kTsDvhsPacketSize  = 192;
constexpr int kTsFecPacketSize   = 204;
constexpr int kMaxPacketReadahead = kTsFecPacketSize - kTsPacketSize;
constexpr int kNbPidMax          = 8192;
constexpr int kMaxSectionSize    = 4096;
constexpr int kMaxPidsPerProgram = 64;
constexpr int kMaxTrackedPids    = 256;
constexpr int kMaxPatEntries     = 128;
constexpr int kMaxResyncSize     = 65536;
constexpr int kMaxPesPayload     = 200 * 1024;
constexpr int kPesPadding        = AV_INPUT_BUFFER_PADDING_SIZE;
constexpr int kMaxPesHeaderSize  = 9 + 255;
// 63 ISO 639 entries: three letters each, a comma between, a terminator.
constexpr int kLanguageSize      = 63 * 4;

constexpr int kPatPid            = 0x0000;
constexpr int kNullPid           = 0x1fff;
constexpr int kPatTid            = 0x00;
constexpr int kPmtTid            = 0x02;

// Four-character codes held as the library holds them: first byte lowest.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 |
           uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

struct MpegTsContext;
struct MpegTsFilter;

using SectionCallback = void (*)(MpegTsFilter *filter, const uint8_t *section, int length);
using PesCallback = int (*)(MpegTsFilter *filter, const uint8_t *buf, int length,
                            int isStart, int64_t position);

enum FilterType { kFilterPes, kFilterSection };

struct SectionFilter
{
    int              index;          // bytes held
    int              length;         // section length, -1 while unknown
    uint8_t         *buffer;         // kMaxSectionSize bytes
    int              checkCrc;
    int              endOfSection;
    SectionCallback  callback;
    void            *opaque;
};

struct PesFilter
{
    PesCallback  callback;
    void        *opaque;             // a PesContext
};

struct MpegTsFilter
{
    int         pid;
    int         esId;
    int         lastCc;
    FilterType  type;
    int         firstPacketOnly;
    union
    {
        PesFilter     pes;
        SectionFilter section;
    } u;
};

struct Program
{
    unsigned id;
    unsigned pmtPid;
    unsigned nbPids;
    unsigned pids[kMaxPidsPerProgram];
};

enum PesState
{
    kPesStateHeader,
    kPesStatePesHeader,
    kPesStatePesHeaderFill,
    kPesStatePayload,
    kPesStateSkip,
};

// Allocated with av_mallocz and owned by its stream as private data once it
// has one (the library frees it with the stream); owned by its filter before.
struct PesContext
{
    int               pid;
    int               pcrPid;
    int               streamType;
    MpegTsContext    *ts;
    AVFormatContext  *stream;
    AVStream         *st;
    AVStream         *subSt;
    PesState          state;
    int               dataIndex;
    int               flags;
    int               totalSize;
    int               pesHeaderSize;
    int               extendedStreamId;
    int64_t           pts;
    int64_t           dts;
    int64_t           tsPacketPos;
    uint8_t           header[kMaxPesHeaderSize];
    AVBufferRef      *buffer;
};

// The state of a DSM-CC data stream; owned by its stream as private data.
struct SectionContext
{
    int               pid;
    int               streamType;
    int               newPacket;
    MpegTsContext    *ts;
    AVFormatContext  *stream;
    AVStream         *st;
};

// The format's private data, zero-filled by the library.
struct MpegTsContext
{
    AVFormatContext   *stream;
    MediaFormatBridge *bridge;
    int                ownsBridge;
    int                rawPacketSize;
    int64_t            packetPhase;
    int                autoGuess;
    int                scanning;
    int                stopParse;        // 0 run, 1 ready, 2 try again
    int                pmtScanState;     // 0 not found, 1 not in PAT, 2 found
    AVPacket          *pkt;
    int                pktFilled;
    int64_t            lastPos;
    int                nbPrg;
    Program           *prg;
    MpegTsFilter      *patFilter;
    MpegTsFilter      *pmtFilter;
    int                reqSid;
    MpegTsFilter      *pids[kNbPidMax];
    int                pidCnt;
    int                pmtPids[kMaxTrackedPids];
    // Buffers of unbounded PES packets, reused rather than allocated and
    // returned to the system for every video frame.
    AVBufferPool      *unboundedPool;
};

struct SectionHeader
{
    uint8_t  tid;
    uint16_t id;
    uint8_t  version;
    uint8_t  secNum;
    uint8_t  lastSecNum;
};

// Descriptor values of one elementary stream of a PMT.
struct DescriptorInfo
{
    char      language[kLanguageSize];
    int       languageCount;
    uint32_t  subtitlePages;
    int       dataBroadcastId;
    int64_t   carouselId;
    int       componentTag;
    uint32_t  registration;
};

struct EsEntry
{
    int             pid;
    int             streamType;
    AVMediaType     codecType;
    AVCodecID       codecId;
    uint32_t        dataCodec;         // the system's data codec id or 0
    DescriptorInfo  info;
};

// --- the library's non-public entry points (mpegtsinputformat.cpp) ------
void SetPtsInfo(AVStream *st, int wrapBits, unsigned num, unsigned den);
void SetFullParsing(AVStream *st);
void SetNoParsing(AVStream *st);
// Whether a format record is our "mpegts".
bool IsOurDemuxer(const AVInputFormat *fmt);
const AVInputFormat *Demuxer(void);

// --- packet reader and section filters (mpegtsfilters.cpp) -------------
MpegTsFilter *OpenSectionFilter(MpegTsContext *ts, unsigned pid,
                                SectionCallback callback, void *opaque);
MpegTsFilter *OpenPesFilter(MpegTsContext *ts, unsigned pid,
                            PesCallback callback, void *opaque);
void CloseFilter(MpegTsContext *ts, MpegTsFilter *filter);
void CloseAllFilters(MpegTsContext *ts);
int ReadPacket(AVFormatContext *s, uint8_t *buf, int rawPacketSize);
int HandlePacket(MpegTsContext *ts, const uint8_t *packet);
int HandlePackets(MpegTsContext *ts, int count);
int ParseSectionHeader(SectionHeader *h, const uint8_t **pp, const uint8_t *end);
void ClearPrograms(MpegTsContext *ts);

// --- program tracking (mpegtsprograms.cpp) ------------------------------
void PatCallback(MpegTsFilter *filter, const uint8_t *section, int length);
void PmtCallback(MpegTsFilter *filter, const uint8_t *section, int length);
PesContext *AddPesStream(MpegTsContext *ts, int pid, int pcrPid);
void RemoveStream(MpegTsContext *ts, int pid);

// --- PES assembly and packets (mpegtspes.cpp) ---------------------------
int PesHandler(MpegTsFilter *filter, const uint8_t *buf, int length,
               int isStart, int64_t position);
void DataSectionHandler(MpegTsFilter *filter, const uint8_t *section, int length);
void ResetPes(PesContext *pes);
void FreePesPool(MpegTsContext *ts);
int ReadEntry(AVFormatContext *s, AVPacket *pkt);
int64_t ReadTimestampEntry(AVFormatContext *s, int streamIndex,
                           int64_t *ppos, int64_t posLimit);

// --- stream types and descriptors (mpegtsstreamtypes.cpp) ---------------
// Fills codec type and codec from the standard table, then the HDMV or
// the other table as the program registration says.
void FindStreamTypeCodec(EsEntry *e, uint32_t progReg);
int ParseEsDescriptor(EsEntry *e, int streamType, const uint8_t **pp,
                      const uint8_t *end);
int SetStreamInfo(AVStream *st, PesContext *pes, int streamType, uint32_t progReg);
const char *CodecName(MpegTsContext *ts, const AVStream *st);

// --- open scan, probe and close (mpegtsopen.cpp) ------------------------
int Probe(const AVProbeData *p);
int ReadHeader(AVFormatContext *s);
int ReadClose(AVFormatContext *s);
// The sync count shared by the probe and the packet-size detection.
int AnalyzeSync(const uint8_t *buf, int size, int packetSize);

} // namespace mpegts

#endif // MPEGTSDEMUX_P_H
