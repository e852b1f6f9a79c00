// Parses an HTTP Live Streaming playlist as the HLS reader does: master or
// media, segment durations and numbering, end and key tags, URIs resolved
// against the playlist's own URL. Seeds: run test_tv with
// ZORV_FUZZ_CORPUS=<dir>.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QUrl>

#include "HLS/hlsplaylist.h"
#include "HLS/hlsringbuffer.h"
#include "fuzzcommon.h"

static volatile int64_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    static const QUrl base("https://user:secret@h.example:8443/live/index.m3u8?t=1");

    HLSPlaylist list;
    if (!list.Parse(text, base))
        return 0;
    int64_t sum = list.TargetDurationMs() + list.MediaSequence() +
                  (list.IsFinished() ? 1 : 0) + (list.IsEncrypted() ? 2 : 0) +
                  (HLSRingBuffer::IsHTTPLiveStreaming(text) ? 4 : 0);
    for (const HLSPlaylist::Segment &segment : list.Segments())
        sum += segment.durationMs + segment.sequence + segment.url.toString().size();
    for (const QUrl &variant : list.Variants())
        sum += variant.toString().size();
    g_sink = sum;
    return 0;
}
