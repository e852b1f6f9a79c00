#ifndef ZORV_TEST_X264ENCODE_H
#define ZORV_TEST_X264ENCODE_H

// Encodes a short synthetic clip with libx264 through libavcodec into a raw
// Annex B stream, remembering where each access unit begins.

#include <cstdint>
#include <string>
#include <vector>

struct EncodeParams
{
    int         width {352};
    int         height {288};
    int         fpsNum {25};
    int         fpsDen {1};
    int         sarNum {1};
    int         sarDen {1};
    bool        interlaced {false};
    int         frames {12};
    int         gop {5};
    std::string x264Params {"scenecut=0"};
};

struct EncodedUnit
{
    size_t offset;   // of the access unit in the stream
    size_t size;
    bool   idr;
};

struct EncodedStream
{
    std::vector<uint8_t>     bytes;
    std::vector<EncodedUnit> units;
    std::string              error;  // empty on success
};

// False when libavcodec has no libx264 encoder.
bool HaveX264(void);

EncodedStream EncodeX264(const EncodeParams &params);

#endif // ZORV_TEST_X264ENCODE_H
