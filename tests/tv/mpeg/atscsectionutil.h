#ifndef ZORV_TEST_ATSCSECTIONUTIL_H
#define ZORV_TEST_ATSCSECTIONUTIL_H

// Bodies of ATSC master guide and virtual channel table sections, for the
// stream data tests.

#include <cstdint>
#include <utility>
#include <vector>

#include "mpegtestutil.h"

namespace atsctest {

using mpegtest::Bytes;

inline void Put16(Bytes &b, uint32_t v, uint8_t reserved = 0)
{
    b.push_back(uint8_t(reserved | (v >> 8)));
    b.push_back(uint8_t(v & 0xff));
}

// Table type and PID of each entry.
inline Bytes MgtBody(const std::vector<std::pair<uint16_t, uint16_t>> &entries)
{
    Bytes b = {0x00};
    Put16(b, uint32_t(entries.size()));
    for (const auto &e : entries)
    {
        Put16(b, e.first);
        Put16(b, e.second, 0xe0);
        b.insert(b.end(), {0xe0, 0, 0, 0, 10});
        Put16(b, 0, 0xf0);
    }
    Put16(b, 0, 0xf0);
    return b;
}

struct Chan
{
    uint16_t major;
    uint16_t minor;
    uint8_t  modulation;
    uint16_t program;
    uint8_t  flags;
    uint16_t sourceId;
    Bytes    descriptors;
};

inline Bytes VctBody(const std::vector<Chan> &channels, const Bytes &global = {})
{
    Bytes b = {0x00, uint8_t(channels.size())};
    for (const Chan &c : channels)
    {
        for (int k = 0; k < 7; ++k)
            Put16(b, 0);
        b.push_back(uint8_t(0xf0 | (c.major >> 6)));
        b.push_back(uint8_t(((c.major & 0x3f) << 2) | (c.minor >> 8)));
        b.push_back(uint8_t(c.minor & 0xff));
        b.push_back(c.modulation);
        b.insert(b.end(), {0, 0, 0, 0});
        Put16(b, 1);
        Put16(b, c.program);
        b.push_back(c.flags);
        b.push_back(0xc2);
        Put16(b, c.sourceId);
        Put16(b, uint32_t(c.descriptors.size()), 0xfc);
        b.insert(b.end(), c.descriptors.begin(), c.descriptors.end());
    }
    Put16(b, uint32_t(global.size()), 0xfc);
    b.insert(b.end(), global.begin(), global.end());
    return b;
}

} // namespace atsctest

#endif // ZORV_TEST_ATSCSECTIONUTIL_H
