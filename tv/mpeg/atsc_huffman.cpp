#include "mpeg/atsc_huffman.h"

namespace {

const unsigned int kEndOfString = 0;
const unsigned int kEscape = 27;

// The tree of one previous character inside a decode block.
struct Tree
{
    const unsigned char *nodes {nullptr};
    unsigned int         size  {0}; // bytes
};

Tree treeOf(const unsigned char *block, unsigned int blockSize,
            unsigned int character)
{
    Tree tree;
    if (character > 127)
        return tree;
    const unsigned int start = (block[2 * character] << 8) |
                               block[2 * character + 1];
    const unsigned int end = (character == 127) ? blockSize
        : ((block[2 * character + 2] << 8) | block[2 * character + 3]);
    if (start < 256 || end > blockSize || end <= start)
        return tree;
    tree.nodes = block + start;
    tree.size = end - start;
    return tree;
}

} // namespace

QString atsc_decode_huffman(const unsigned char *compressed, uint32_t length,
                            uint32_t table)
{
    unsigned int blockSize = 0;
    const unsigned char *block = atsc_huffman_block(table, &blockSize);
    if (!block || !compressed)
        return QString("");

    const uint64_t totalBits = uint64_t(length) * 8;
    auto bitAt = [compressed](uint64_t k)
    {
        return unsigned(compressed[k >> 3] >> (7 - (k & 7))) & 1;
    };

    QString result("");
    Tree tree = treeOf(block, blockSize, 0);
    unsigned int node = 0;
    uint64_t pos = 0;
    while (pos < totalBits)
    {
        const unsigned int at = 2 * node + bitAt(pos++);
        if (!tree.nodes || at >= tree.size)
            break; // the tables keep every node inside its tree
        const unsigned int byte = tree.nodes[at];
        if (!(byte & 0x80))
        {
            node = byte;
            continue;
        }

        unsigned int character = byte & 0x7f;
        if (character == kEndOfString)
            return result;
        if (character == kEscape)
        {
            // One uncoded character in the next 8 bits; its first bit is
            // not part of the code. An escape cut off by the segment's end
            // ends it like any other truncation.
            if (totalBits - pos < 8)
                break;
            character = 0;
            for (int b = 0; b < 8; ++b)
                character = (character << 1) | bitAt(pos++);
            character &= 0x7f;
            // Most trees have no end-of-string leaf of their own: a string
            // that ends after such a character ends with an escaped 0.
            if (character == kEndOfString)
                return result;
        }
        result += QChar(character);
        tree = treeOf(block, blockSize, character);
        node = 0;
    }
    // Bits ran out before the end of the string.
    return QString("");
}
