#ifndef ZORV_TEST_ATSCTESTUTIL_H
#define ZORV_TEST_ATSCTESTUTIL_H

// Builders of ATSC multiple-string structures for the ATSC tests.

#include <cstdint>
#include <string>
#include <vector>

#include "mpegtestutil.h"

namespace atsctest {

using mpegtest::Bytes;

struct Segment
{
    uint8_t compression;
    uint8_t mode;
    Bytes   bytes;
};

struct String
{
    const char           *lang;
    std::vector<Segment>  segments;
};

inline Segment Latin1(const std::string &text)
{
    return Segment{0, 0, Bytes(text.begin(), text.end())};
}

inline Bytes Mss(const std::vector<String> &strings)
{
    Bytes out = {uint8_t(strings.size())};
    for (const String &s : strings)
    {
        out.insert(out.end(), {uint8_t(s.lang[0]), uint8_t(s.lang[1]),
                               uint8_t(s.lang[2]), uint8_t(s.segments.size())});
        for (const Segment &seg : s.segments)
        {
            out.insert(out.end(), {seg.compression, seg.mode,
                                   uint8_t(seg.bytes.size())});
            out.insert(out.end(), seg.bytes.begin(), seg.bytes.end());
        }
    }
    return out;
}

// One string of one plain segment.
inline Bytes Text(const char *lang, const std::string &text)
{
    return Mss({{lang, {Latin1(text)}}});
}

} // namespace atsctest

#endif // ZORV_TEST_ATSCTESTUTIL_H
