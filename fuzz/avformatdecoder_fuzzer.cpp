// Feeds arbitrary bytes to the libav decoder as a file read through a ring
// buffer: the probe thresholds, the open with its choice of demuxer and
// retry, the stream analysis, the stream scan with its codec opens, then
// the packet loop with its key-frame scans, decoding into the player's
// pool and a seek, and the close.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
#include <QCoreApplication>

#include "avformatdecoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "inputringbuffer.h"
#include "programinfo.h"
#include "zorvplayer.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_avformatdecoder";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    // No position maps or durations from a database for outside files.
    GetZorvDB()->IgnoreDatabase(true);
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The probe reads the caller's copy of the first bytes, never more.
    QByteArray probe(reinterpret_cast<const char *>(data),
                     static_cast<int>(size < 32768 ? size : 32768));
    AvFormatDecoder::CanHandle(probe.data(), "fuzz-input", probe.size());

    ZorvPlayer player;
    InputRingBuffer rb(data, size);
    AvFormatDecoder dec(&player, ProgramInfo(), kNoFlags);
    // The decoder's constructor routes library logging to ours.
    av_log_set_level(AV_LOG_QUIET);
    if (dec.OpenFile(&rb, false, probe.data(), probe.size()) < 0)
        return 0;

    player.CreateVideoFrames(4);
    dec.SetSeekSnap(0);
    static const DecodeTypes kTypes[] = {kDecodeAV, kDecodeNothing, kDecodeVideo};
    for (int i = 0; i < 64; ++i)
    {
        if (!dec.GetFrame(kTypes[i % 3]))
            break;
        // Shown at once, so that the pool never runs dry.
        for (VideoFrame *f : player.GetDecodedVideoFrames())
            player.DiscardVideoFrame(f);
        if (i == 20)
            dec.DoRewind(3, true);
    }
    return 0;
}
