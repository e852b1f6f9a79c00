#include "mpeg/dishhuffman.h"

#include <initializer_list>
#include <vector>

namespace {

// One canonical Huffman code over byte characters: for every code length
// the value of its first code, how many codes it has and where their
// characters start, so that a code of a given length is found by one
// subtraction and compare.
struct CanonicalCode
{
    static constexpr int kMaxBits = 16;

    int           minLength {kMaxBits};
    int           maxLength {0};
    uint32_t      first[kMaxBits + 1] {};
    uint32_t      count[kMaxBits + 1] {};
    uint32_t      offset[kMaxBits + 1] {};
    unsigned char symbols[256] {};
};

struct LengthGroup
{
    int                        length;
    std::initializer_list<int> chars;
};

// Codes are handed out in order of increasing length, consecutively within
// a length; the longest length takes every character of 0 to lastChar not
// listed before it, highest character first.
CanonicalCode MakeCode(std::initializer_list<LengthGroup> groups,
                       int restLength, int lastChar)
{
    CanonicalCode code;
    std::vector<bool> used(size_t(lastChar) + 1, false);
    std::vector<std::pair<int, std::vector<int>>> lists;
    for (const LengthGroup &group : groups)
    {
        std::vector<int> chars(group.chars);
        for (int c : chars)
            used[size_t(c)] = true;
        lists.emplace_back(group.length, chars);
    }
    std::vector<int> rest;
    for (int c = lastChar; c >= 0; --c)
    {
        if (!used[size_t(c)])
            rest.push_back(c);
    }
    lists.emplace_back(restLength, rest);

    uint32_t next = 0;
    int previousLength = 0;
    uint32_t symbol = 0;
    for (const auto &list : lists)
    {
        const int length = list.first;
        if (previousLength)
            next <<= (length - previousLength);
        code.first[length] = next;
        code.count[length] = uint32_t(list.second.size());
        code.offset[length] = symbol;
        for (int c : list.second)
            code.symbols[symbol++] = static_cast<unsigned char>(c);
        next += uint32_t(list.second.size());
        previousLength = length;
        if (length < code.minLength)
            code.minLength = length;
        code.maxLength = length;
    }
    return code;
}

const CanonicalCode &Table1(void)
{
    static const CanonicalCode s_code = MakeCode({
        { 3, { 0x20 } },
        { 4, { 'e', 't', 'a', 'o', 's', 'n' } },
        { 6, { 'r', 'i', 'l', 'c', 'h', 'u', 'd', 'p', 'm', 'g', 'y', 'v',
               0x0A, 0x2E, 'w', 'f' } },
        { 7, { 'S', 'b', 'T', 0x22, 'k', 'P', 'A', 'C', 'D', 'L', 'M', 'I',
               'N', 0x3A, 'R', 0x2C } },
        { 8, { 'E', 'U', 'F', 'H', 'Y', 'V', 0x2D, 'z', 'x', 0x2F, 'O', 0x3F,
               'W', 'G', 'B', '3' } },
        { 9, { '1', 'q', '0', 0x21, 'j', 'Z', '9', '4', 'K', 0x2A, '7', '6',
               '5', 'J', '8', 0x29 } },
        { 10, { 0x28, 'X', 'Q', 0x3C, '2', 0x27, 0x26 } },
    }, 11, 127);
    return s_code;
}

const CanonicalCode &Table2(void)
{
    static const CanonicalCode s_code = MakeCode({
        { 2, { 0x20 } },
        { 4, { 'e', 'r', 'n', 'a' } },
        { 5, { 't', 'o', 's', 'i', 'l', 'u', 'c', 'd' } },
        { 7, { 'p', 'm', 'v', 'g', 'h', 0x2E, 'f', 0x0A, 'S', 'A', 'E', 'C',
               0x27, 'z', 'R', 0x22 } },
        { 8, { 'L', 'I', 'O', 'b', 'T', 'N', 'U', 'y', 'D', 'P', 'q', 'V',
               0x2D, 0x3A, 0x2C, 'H' } },
        { 9, { 'M', 'x', 'w', 'B', 'G', 'F', '0', 0x3F, '3', 0x2F, '9', '1',
               '8', 'k', 'j', 0x21 } },
        { 10, { '6', '5', 'Y', 'Q' } },
        { 11, { '4', 'X', '2', 0x2B, 0x2A, 'Z', 'J', 0x29 } },
        { 12, { 0x28, 0x23, 'W', 'K', 0x3C, '7', 0x7D, 0x7B, 0x60, 0x26 } },
    }, 13, 254);
    return s_code;
}

} // namespace

QString dish_decode_huffman(const unsigned char *compressed, uint32_t length,
                            uint32_t table)
{
    QString out("");
    if (!compressed || !length)
        return out;

    const CanonicalCode &code = (table == 1) ? Table1() : Table2();
    const uint64_t totalBits = uint64_t(length) * 8;
    auto bit = [compressed](uint64_t k)
    {
        return uint32_t(compressed[k >> 3] >> (7 - (k & 7))) & 1;
    };

    uint64_t consumed = 0;
    // The last three bits or fewer are padding.
    while (consumed + 3 < totalBits)
    {
        uint64_t pos = consumed;
        uint32_t value = 0;
        int bits = 0;
        bool matched = false;
        bool cutOff = false;
        while (bits < code.maxLength)
        {
            if (pos >= totalBits)
            {
                cutOff = true;
                break;
            }
            value = (value << 1) | bit(pos++);
            ++bits;
            if (bits < code.minLength)
                continue;
            if (value >= code.first[bits] &&
                value - code.first[bits] < code.count[bits])
            {
                out += QChar(code.symbols[code.offset[bits] +
                                          value - code.first[bits]]);
                matched = true;
                break;
            }
        }
        if (cutOff)
            break; // a code that would run past the text is not decoded
        consumed += matched ? uint64_t(bits) : 1;
    }
    return out;
}
