#include "nuppelvideo.h"

#include <cstring>

namespace
{
const char kMagicOld[] = "NuppelVideo";
const char kMagicOwn[] = "ZorvTVVideo";
constexpr int kMagicLength = 11;

struct OldCodec
{
    int       number;
    AVCodecID id;
};
// The codec numbers of the media library the files were written against;
// the library has renumbered since, so they are mapped by name.
const OldCodec kOldCodecs[] = {
    {1, AV_CODEC_ID_MPEG1VIDEO},
    {2, AV_CODEC_ID_MPEG2VIDEO},
    {5, AV_CODEC_ID_H263},
    {8, AV_CODEC_ID_MJPEG},
    {13, AV_CODEC_ID_MPEG4},
    {15, AV_CODEC_ID_MSMPEG4V1},
    {16, AV_CODEC_ID_MSMPEG4V2},
    {17, AV_CODEC_ID_MSMPEG4V3},
    {18, AV_CODEC_ID_WMV1},
    {21, AV_CODEC_ID_H263I},
    {26, AV_CODEC_ID_HUFFYUV},
    {28, AV_CODEC_ID_H264},
};

struct FourCCNumber
{
    uint32_t fourcc;
    int      number;
};
const FourCCNumber kVideoFourCCs[] = {
    {nuv::FourCC("DIVX"), 13}, {nuv::FourCC("MPG4"), 15},
    {nuv::FourCC("MP42"), 16}, {nuv::FourCC("DIV3"), 17},
    {nuv::FourCC("WMV1"), 18}, {nuv::FourCC("H263"), 5},
    {nuv::FourCC("I263"), 21}, {nuv::FourCC("MPEG"), 1},
    {nuv::FourCC("MPG2"), 2},  {nuv::FourCC("H264"), 28},
    {nuv::FourCC("MJPG"), 8},  {nuv::FourCC("HFYU"), 26},
};
} // namespace

double nuv::ReadLEDouble(const uint8_t *p)
{
    const uint64_t bits = static_cast<uint64_t>(ReadLE64(p));
    double value = 0.0;
    static_assert(sizeof(value) == sizeof(bits), "binary64 expected");
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool NuppelFileHeader::HasMagic(const uint8_t *bytes, bool ownMagicOnly)
{
    if (std::memcmp(bytes, kMagicOwn, kMagicLength) == 0)
        return true;
    return !ownMagicOnly && std::memcmp(bytes, kMagicOld, kMagicLength) == 0;
}

bool NuppelFileHeader::Parse(const uint8_t *bytes)
{
    std::memcpy(raw.data(), bytes, kSize);
    width = nuv::ReadLE32(bytes + 20);
    height = nuv::ReadLE32(bytes + 24);
    aspect = nuv::ReadLEDouble(bytes + 40);
    fps = nuv::ReadLEDouble(bytes + 48);
    keyframedist = nuv::ReadLE32(bytes + 68);
    valid = HasMagic(bytes) && bytes[kMagicLength] == 0;
    return valid;
}

double NuppelFileHeader::DisplayAspect(void) const
{
    if (aspect > 0.999 && aspect < 1.001)
        return 4.0 / 3.0;
    return aspect;
}

void NuppelFrameHeader::Parse(const uint8_t *bytes)
{
    std::memcpy(raw.data(), bytes, kSize);
    frametype = static_cast<char>(bytes[0]);
    comptype = static_cast<char>(bytes[1]);
    timecode = nuv::ReadLE32(bytes + 4);
    packetlength = nuv::ReadLE32(bytes + 8);
}

void NuppelFrameHeader::SetTimecode(int32_t tc)
{
    timecode = tc;
    nuv::WriteLE32(raw.data() + 4, tc);
}

bool NuppelFrameHeader::IsValidType(char type)
{
    switch (type)
    {
        case 'A': case 'V': case 'S': case 'T': case 'R':
        case 'X': case 'D': case 'Q': case 'K':
            return true;
        default:
            // A bare file header embedded in the stream.
            return type == kMagicOwn[0];
    }
}

void NuppelExtendedData::Parse(const uint8_t *bytes)
{
    std::memcpy(raw.data(), bytes, kSize);
    video_fourcc = static_cast<uint32_t>(nuv::ReadLE32(bytes + 4));
    audio_fourcc = static_cast<uint32_t>(nuv::ReadLE32(bytes + 8));
    audio_sample_rate = nuv::ReadLE32(bytes + 12);
    audio_bits_per_sample = nuv::ReadLE32(bytes + 16);
    audio_channels = nuv::ReadLE32(bytes + 20);
    lavc_bitrate = nuv::ReadLE32(bytes + 44);
    seektable_offset = nuv::ReadLE64(bytes + 64);
    keyframeadjust_offset = nuv::ReadLE64(bytes + 72);
}

AVCodecID nuppel_codec_from_number(int number)
{
    for (const OldCodec &c : kOldCodecs)
    {
        if (c.number == number)
            return c.id;
    }
    return AV_CODEC_ID_NONE;
}

int nuppel_codec_number_of_fourcc(uint32_t fourcc)
{
    for (const FourCCNumber &f : kVideoFourCCs)
    {
        if (f.fourcc == fourcc)
            return f.number;
    }
    return -1;
}
