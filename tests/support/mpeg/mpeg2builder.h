#ifndef ZORV_TEST_MPEG2BUILDER_H
#define ZORV_TEST_MPEG2BUILDER_H

// MPEG-2 video elementary streams written header by header: sequence and
// GOP headers, picture headers with their coding extension, and slices of
// filler, enough for code that looks for pictures and key frames.

#include <cstdint>

#include "mpegtestutil.h"

namespace mpeg2build {

using mpegtest::Bytes;

// aspect: 1 square samples, 2 for 4:3, 3 for 16:9; rateCode: 3 is 25/1,
// 4 is 30000/1001.
inline Bytes SequenceHeader(uint width, uint height, uint aspect, uint rateCode)
{
    return { 0x00, 0x00, 0x01, 0xB3,
             uint8_t(width >> 4), uint8_t(((width & 0xf) << 4) | (height >> 8)),
             uint8_t(height & 0xff), uint8_t((aspect << 4) | (rateCode & 0xf)),
             0xff, 0xff, 0xe0, 0x18 };
}

inline Bytes SequenceExtension(bool progressive)
{
    return { 0x00, 0x00, 0x01, 0xB5, 0x14, uint8_t(progressive ? 0x8a : 0x82),
             0x00, 0x01, 0x00, 0x00 };
}

inline Bytes GopHeader(void)
{
    return { 0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40 };
}

// codingType: 1 I, 2 P, 3 B.
inline Bytes PictureHeader(uint temporalRef, uint codingType)
{
    return { 0x00, 0x00, 0x01, 0x00, uint8_t(temporalRef >> 2),
             uint8_t(((temporalRef & 3) << 6) | ((codingType & 7) << 3)),
             0xff, 0xf8 };
}

inline Bytes PictureCodingExtension(bool topFieldFirst, bool repeatFirstField,
                                    bool progressiveFrame)
{
    return { 0x00, 0x00, 0x01, 0xB5, 0x8f, 0xff, 0xf3,
             uint8_t((topFieldFirst ? 0x80 : 0) | (repeatFirstField ? 0x02 : 0) | 0x01),
             uint8_t(progressiveFrame ? 0x80 : 0x00) };
}

// A slice start code and filler that holds no start code.
inline Bytes Slice(size_t size)
{
    Bytes s = { 0x00, 0x00, 0x01, 0x01 };
    s.insert(s.end(), size, 0x55);
    return s;
}

struct Picture
{
    bool sequence {false};   // a sequence header (with extension) first
    bool gop {false};
    uint codingType {2};
    uint width {720};
    uint height {576};
    uint aspect {2};
    uint rateCode {3};
    bool progressiveSequence {false};
    bool topFieldFirst {false};
    bool repeatFirstField {false};
    bool progressiveFrame {false};
    size_t sliceBytes {400};
};

inline Bytes MakePicture(const Picture &p, uint temporalRef = 0)
{
    Bytes out;
    if (p.sequence)
    {
        out = mpegtest::Concat({ SequenceHeader(p.width, p.height, p.aspect, p.rateCode),
                                 SequenceExtension(p.progressiveSequence) });
    }
    if (p.gop)
        out = mpegtest::Concat({ out, GopHeader() });
    return mpegtest::Concat({ out, PictureHeader(temporalRef, p.codingType),
                              PictureCodingExtension(p.topFieldFirst,
                                                     p.repeatFirstField,
                                                     p.progressiveFrame),
                              Slice(p.sliceBytes) });
}

} // namespace mpeg2build

#endif // ZORV_TEST_MPEG2BUILDER_H
