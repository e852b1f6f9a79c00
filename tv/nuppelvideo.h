#ifndef NUPPELVIDEO_H
#define NUPPELVIDEO_H

// The records of the old software-encoded recording container: a 72-byte
// file header, then frames of a 12-byte header and a payload. Each record
// keeps the bytes it was read from, so that frames can be copied on
// unchanged, and reads its fields little-endian whatever the host.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <array>
#include <cstdint>

#include "zorvtvexp.h"

namespace nuv
{
inline int32_t ReadLE32(const uint8_t *p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
inline int64_t ReadLE64(const uint8_t *p)
{
    return static_cast<int64_t>(uint64_t(uint32_t(ReadLE32(p))) |
                                uint64_t(uint32_t(ReadLE32(p + 4))) << 32);
}
ZTV_PUBLIC double ReadLEDouble(const uint8_t *p);
inline void WriteLE32(uint8_t *p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

// A four-character code as the little-endian word the files compare.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 |
           uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24;
}

// Packets above this are damage, not data.
constexpr int64_t kMaxPacketLength = 10485760;
// A header or first stream frame is looked for no further into a file.
constexpr int64_t kMaxHeaderSearch = 20000;
// Pictures beyond this on either side are refused.
constexpr int kMaxPictureSide = 4096;
} // namespace nuv

struct ZTV_PUBLIC NuppelFileHeader
{
    static constexpr int kSize = 72;

    // False unless the bytes start with one of the two magics and the
    // zero byte after it.
    bool Parse(const uint8_t *bytes);
    // Whether the 11 characters at bytes are one of the magics.
    static bool HasMagic(const uint8_t *bytes, bool ownMagicOnly = false);
    // A stored aspect next to 1.0 means 4:3.
    double DisplayAspect(void) const;

    std::array<uint8_t, kSize> raw {};
    bool    valid {false}; // what Parse returned
    int32_t width {0};
    int32_t height {0};
    double  aspect {0.0};
    double  fps {0.0};
    int32_t keyframedist {0};
};

struct ZTV_PUBLIC NuppelFrameHeader
{
    static constexpr int kSize = 12;

    void Parse(const uint8_t *bytes);
    // The raw bytes with the timecode replaced.
    void SetTimecode(int32_t tc);
    // One of the ten types a frame may have.
    static bool IsValidType(char type);

    std::array<uint8_t, kSize> raw {};
    char    frametype {0};
    char    comptype {0};
    int32_t timecode {0};
    int32_t packetlength {0};
};

struct ZTV_PUBLIC NuppelExtendedData
{
    static constexpr int kSize = 516;

    void Parse(const uint8_t *bytes);

    std::array<uint8_t, kSize> raw {};
    uint32_t video_fourcc {0};
    uint32_t audio_fourcc {0};
    int32_t  audio_sample_rate {0};
    int32_t  audio_bits_per_sample {0};
    int32_t  audio_channels {0};
    int32_t  lavc_bitrate {0};
    int64_t  seektable_offset {0};
    int64_t  keyframeadjust_offset {0};
};

// The codec of an old codec number (the numbering the files were written
// with), AV_CODEC_ID_NONE for a number that names none.
ZTV_PUBLIC AVCodecID nuppel_codec_from_number(int number);
// The old codec number of a video four-character code, -1 for others.
ZTV_PUBLIC int nuppel_codec_number_of_fourcc(uint32_t fourcc);

#endif // NUPPELVIDEO_H
