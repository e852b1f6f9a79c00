// Feeds arbitrary bytes to the decoder of old software-encoded recordings
// as a file read through a ring buffer: the header search, the first
// frames, extended data and tables, the audio-rate scan, then the frame
// loop with every picture, audio and text path.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>

#include "audioplayer.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "inputringbuffer.h"
#include "nuppeldecoder.h"
#include "programinfo.h"
#include "zorvplayer.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_nuppeldecoder";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    GetZorvDB()->IgnoreDatabase(true);
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    av_log_set_level(AV_LOG_QUIET);
    verboseMask = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZorvPlayer player;
    AudioPlayer::Capabilities caps;
    caps.hasOutput = true;
    player.GetAudio()->SetCapabilities(caps);
    player.CreateVideoFrames(3);

    InputRingBuffer rb(data, size);
    NuppelDecoder dec(&player, ProgramInfo());
    if (dec.OpenFile(&rb, false, nullptr, 0) < 0)
        return 0;
    // Raw frames are kept too, as for a transcoding host.
    dec.SetRawAudioState(true);
    dec.SetRawVideoState(true);
    for (int i = 0; i < 64 && dec.GetEof() == kEofStateNone; ++i)
    {
        dec.GetFrame(i % 3 == 2 ? kDecodeAudio : kDecodeAV);
        // The player hands its frames back as it shows them.
        player.DiscardVideoFrames(false);
        if (i % 8 == 7)
            dec.UpdateStoredFrameNum(i);
    }
    dec.ClearStoredData();
    return 0;
}
