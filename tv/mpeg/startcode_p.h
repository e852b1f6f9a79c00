#ifndef STARTCODE_P_H
#define STARTCODE_P_H

#include <algorithm>
#include <cstdint>

// Scans [p, end) for the next start code 00 00 01 and returns the position
// just after the NAL header byte that follows it, or end. Every byte passed
// is shifted into state, so that state always holds the last four bytes
// seen, across calls too; a start code was found exactly when
// (state & 0xFFFFFF00) == 0x100, with the header byte in the low byte.
inline const uint8_t *findStartCode(const uint8_t *p, const uint8_t *end,
                                  uint32_t &state)
{
    // The first bytes may complete a start code begun in the previous call.
    for (int i = 0; i < 3; ++i)
    {
        if (p >= end)
            return end;
        uint32_t shifted = state << 8;
        state = shifted | *p++;
        if (shifted == 0x100 || p == end)
            return p;
    }

    // p is now at least three bytes into the range. Test the three bytes
    // before p for 00 00 01, skipping as far as the byte values allow.
    while (p < end)
    {
        if (p[-1] > 1)
            p += 3;
        else if (p[-2])
            p += 2;
        else if (p[-3] | (p[-1] - 1))
            p++;
        else
        {
            p++;
            break;
        }
    }

    p = std::min(p, end);
    state = (uint32_t(p[-4]) << 24) | (uint32_t(p[-3]) << 16) |
            (uint32_t(p[-2]) << 8) | uint32_t(p[-1]);
    return p;
}

#endif // STARTCODE_P_H
