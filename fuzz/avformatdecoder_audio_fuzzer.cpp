// Feeds arbitrary bytes to the libav decoder as a file with an audio
// output present: the audio set-up of the stream scan, then the packet
// loop's audio passes (decoding, pass-through, downmix requests, the
// dual-mono header check and its track splits) and a track switch. The
// first byte picks what the output takes.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
#include <QCoreApplication>

#include "audioplayer.h"
#include "avformatdecoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "inputringbuffer.h"
#include "programinfo.h"
#include "zorvplayer.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_avformatdecoder_audio";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    GetZorvDB()->IgnoreDatabase(true);
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;

    ZorvPlayer player;
    AudioPlayer::Capabilities caps;
    caps.hasOutput = true;
    caps.canPassthrough = (choice & 1) != 0;
    caps.needDecodingBeforePassthrough = (choice & 2) != 0;
    caps.canDownmix = (choice & 4) != 0;
    caps.canDTSHD = (choice & 8) != 0;
    caps.maxChannels = (choice & 16) ? 6 : 2;
    caps.format = (choice & 32) ? kFormatFLT : kFormatS16;
    caps.lengthLastData = 32;
    player.GetAudio()->SetCapabilities(caps);

    QByteArray probe(reinterpret_cast<const char *>(data),
                     static_cast<int>(size < 32768 ? size : 32768));
    InputRingBuffer rb(data, size);
    AvFormatDecoder dec(&player, ProgramInfo(), kNoFlags);
    av_log_set_level(AV_LOG_QUIET);
    if (dec.OpenFile(&rb, false, probe.data(), probe.size()) < 0)
        return 0;

    player.CreateVideoFrames(4);
    for (int i = 0; i < 64; ++i)
    {
        if (!dec.GetFrame((choice & 64) ? kDecodeAudio : kDecodeAV))
            break;
        for (VideoFrame *f : player.GetDecodedVideoFrames())
            player.DiscardVideoFrame(f);
        if (i == 16)
        {
            dec.SetTrack(kTrackTypeAudio, 1);
            dec.SetDisablePassThrough(true);
        }
    }
    dec.GetTracks(kTrackTypeAudio);
    return 0;
}
