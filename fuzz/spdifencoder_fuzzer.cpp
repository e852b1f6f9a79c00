// Compressed audio frames as a stream delivers them, wrapped into bursts:
// whatever the muxer makes of them, the packer's buffer holds whole bursts
// and nothing lands past its end, drained or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "audio/spdifencoder.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const AVCodecID kCodecs[] = {
        AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3, AV_CODEC_ID_DTS, AV_CODEC_ID_TRUEHD,
        AV_CODEC_ID_MP3, AV_CODEC_ID_AAC,  AV_CODEC_ID_MP2,
    };
    if (size < 2 || size > 1 << 18)
        return 0;
    const AVCodecID codec = kCodecs[data[0] % std::size(kCodecs)];
    // Bit 0: drain after every frame; bits 1-3: DTS-HD rate step.
    const uint8_t mode = data[1];
    data += 2;
    size -= 2;

    SPDIFEncoder enc("spdif", codec);
    if (!enc.Succeeded())
        abort();
    if (codec == AV_CODEC_ID_DTS)
        enc.SetMaxHDRate(((mode >> 1) & 7) * 96000);

    std::vector<unsigned char> out(SPDIFEncoder::kBufferSize);
    // Frames: a 16-bit length, then that many bytes (an exact copy, so a
    // read past the frame is caught).
    while (size >= 2)
    {
        size_t len = static_cast<size_t>(data[0] | (data[1] << 8));
        data += 2;
        size -= 2;
        if (len > size)
            len = size;
        std::vector<unsigned char> frame(data, data + len);
        data += len;
        size -= len;
        enc.WriteFrame(frame.data(), static_cast<int>(frame.size()));
        if (enc.GetProcessedSize() < 0 ||
            enc.GetProcessedSize() > SPDIFEncoder::kBufferSize)
            abort();
        if (mode & 1)
        {
            int got = 0;
            enc.GetData(out.data(), got);
        }
    }
    enc.Destroy();
    return 0;
}
