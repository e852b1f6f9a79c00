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
#include "logging/zorvlogging.h"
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

namespace
{
// Maps kept elsewhere are no outside input; asking the database for them
// costs each run a failed connection.
class FuzzDecoder : public NuppelDecoder
{
  public:
    using NuppelDecoder::NuppelDecoder;
    bool SyncPositionMap(void) override { return false; }
};

// Pictures up to the largest allowed are the tests' business; here every
// run would spend its time clearing frames of 24 MB.
bool HasLargePicture(const uint8_t *data, size_t size)
{
    for (size_t i = 0; i + NuppelFileHeader::kSize <= size; ++i)
    {
        if (!NuppelFileHeader::HasMagic(data + i))
            continue;
        const int64_t w = nuv::ReadLE32(data + i + 20);
        const int64_t h = nuv::ReadLE32(data + i + 24);
        if (w * h > 256 * 256)
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (HasLargePicture(data, size))
        return 0;
    ZorvPlayer player;
    AudioPlayer::Capabilities caps;
    caps.hasOutput = true;
    player.GetAudio()->SetCapabilities(caps);
    player.CreateVideoFrames(3);

    InputRingBuffer rb(data, size);
    FuzzDecoder dec(&player, ProgramInfo());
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
