#ifndef FREESAT_HUFFMAN_H
#define FREESAT_HUFFMAN_H

// Freesat carries compressed DVB text behind a first byte of 0x1F; the byte
// after it names one of two code tables. Each code depends on the symbol
// decoded before it (0 at the start of a text), so a table lists the codes
// grouped by that previous symbol.

#include <cstdint>

#include <QString>

#include "zorvtvexp.h"

struct FreesatHuffmanEntry
{
    uint32_t code;    // the code's first bit is bit 31
    int16_t  bits;    // code length
    uint8_t  symbol;  // 0 stop, 1 escape, else the character
};

struct FreesatHuffmanTable
{
    const FreesatHuffmanEntry *entries;
    uint32_t                   count;
    // The codes that may follow previous symbol s are entries index[s] up
    // to index[s + 1]; 129 values, the last one is count.
    const uint32_t            *index;
};

// src points at the 0x1F byte; size counts it. An unknown table gives the
// empty text; bits that stop matching every code end the text with "...".
// Nothing past src + size is read: missing bits count as 0.
ZTV_PUBLIC QString freesat_huffman_decode(const unsigned char *src,
                                          unsigned int size);

// The decoder over a given table; the table byte src[1] is not looked at.
ZTV_PUBLIC QString freesat_huffman_decode_table(const FreesatHuffmanTable &table,
                                                const unsigned char *src,
                                                unsigned int size);

// Table 1 or 2, null for any other number. Generated from the broadcaster's
// code tables by scripts/gen_text_code_tables.py.
ZTV_PUBLIC const FreesatHuffmanTable *freesat_huffman_table(unsigned int number);

#endif // FREESAT_HUFFMAN_H
