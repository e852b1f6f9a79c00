#ifndef MEDIAFORMATBRIDGE_H
#define MEDIAFORMATBRIDGE_H

// What the format context of the stock library cannot hold for us: the
// stream-change callback, the last PMT that changed the streams, the
// per-stream values of the transport-stream demuxer, and the stream records
// taken out of the list while the context is open. One bridge per context,
// attached by MediaFormatOpenInput and freed by MediaFormatCloseInput.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "zorvmediaformatexp.h"

struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVInputFormat;
struct AVStream;

// Data codec ids of the system; their streams are data streams with the
// stock AV_CODEC_ID_BIN_DATA, the bridge names what they carry.
enum MediaFormatDataCodec : uint32_t
{
    kDataCodecNone     = 0,
    kDataCodecMpeg2Vbi = 0x50684A54,  // "MPEG2VBI"
    kDataCodecDvbVbi   = 0x50684A55,  // "DVB_VBI"
    kDataCodecDsmccB   = 0x50684A56,  // "DSMCC_B"
};

// The name of a data codec id, or null for one we do not know.
ZMF_PUBLIC const char *MediaFormatDataCodecName(uint32_t id);

struct ZMF_PUBLIC MediaFormatStreamInfo
{
    int      componentTag    {0};   // -1 empty stream identifier, 0 none
    int64_t  carouselId      {0};   // -1 when the descriptor was short
    int      dataBroadcastId {0};   // -1 when the descriptor was short
    uint32_t subtitlePages   {0};   // composition | ancillary << 16
    uint32_t dataCodecId     {kDataCodecNone};
    // A dual-channel MPEG audio stream carrying two languages; set by the
    // decoder from the mode bits of the audio frames it reads.
    bool     dualLanguage    {false};
};

// The caption bytes of one decoded picture, as the caption step reads
// them: blocks of a count byte (count in the low 5 bits), a marker byte and
// that many byte triples, at most kMaxSize bytes in all.
struct ZMF_PUBLIC MediaFormatPictureCaptions
{
    static constexpr size_t kMaxSize = 1024;
    std::vector<uint8_t> atsc;
    // The library's decoders hand over caption bytes only as ATSC side
    // data, so this stays empty; the caption step still asks for it.
    std::vector<uint8_t> scte;
};

// Fills the caption buffers of a picture from its A/53 side data; blocks
// that would pass the size limit are left out, as is a trailing part of a
// triple.
ZMF_PUBLIC void MediaFormatPictureCaptionsFromFrame(const AVFrame *frame,
                                                   MediaFormatPictureCaptions &out);

using MediaFormatStreamsChanged = void (*)(void *opaque);

class ZMF_PUBLIC MediaFormatBridge
{
  public:
    MediaFormatBridge() = default;
    MediaFormatBridge(const MediaFormatBridge &) = delete;
    MediaFormatBridge &operator=(const MediaFormatBridge &) = delete;

    // 1 after the open; the decoder sets it to 1 or 0.
    int m_buildIndex {0};

    // Called on the reading thread after a PMT change replaced the streams.
    MediaFormatStreamsChanged m_streamsChanged {nullptr};
    void *m_streamsChangedOpaque {nullptr};

    // The whole PMT section (header to CRC) that last changed the streams.
    std::vector<uint8_t> m_pmt;

    // The values of a stream; a stream the demuxer did not describe reads
    // as all defaults.
    MediaFormatStreamInfo StreamInfo(const AVStream *st) const;
    MediaFormatStreamInfo &StreamInfoRef(const AVStream *st) { return m_streamInfo[st]; }
    void ForgetStream(const AVStream *st) { m_streamInfo.erase(st); }

    // Stream records taken out of the context's list; they go back into it
    // before the context is freed, so the library frees each once.
    std::vector<AVStream *> m_removed;

    // Puts the removed records back at the end of the context's list.
    void ReturnRemovedStreams(AVFormatContext *s);

  private:
    std::map<const AVStream *, MediaFormatStreamInfo> m_streamInfo;
};

// The bridge of a context, or null when none is attached.
ZMF_PUBLIC MediaFormatBridge *MediaFormatGetBridge(const AVFormatContext *s);

// Attaches a new bridge to a context that has none and returns it; returns
// the attached one otherwise.
ZMF_PUBLIC MediaFormatBridge *MediaFormatAttachBridge(AVFormatContext *s);

// Detaches and frees a context's bridge; stream records it still holds are
// put back into the context's list first, so the context must still live.
ZMF_PUBLIC void MediaFormatDetachBridge(AVFormatContext *s);

// avformat_open_input with a bridge attached to the context (allocated here
// when *ps is null); on failure the context and its bridge are freed.
ZMF_PUBLIC int MediaFormatOpenInput(AVFormatContext **ps, const char *url,
                                    const AVInputFormat *fmt,
                                    AVDictionary **options);

// avformat_close_input that also frees the context's bridge.
ZMF_PUBLIC void MediaFormatCloseInput(AVFormatContext **ps);

#endif // MEDIAFORMATBRIDGE_H
