#ifndef ATSC_HUFFMAN_H
#define ATSC_HUFFMAN_H

#include <cstdint>

#include <QString>

#include "zorvtvexp.h"

// Decodes one Huffman-compressed segment of an ATSC multiple-string
// structure: table 1 is the title code, table 2 the description code.
// compressed points at length bytes; nothing outside them is read. A segment
// whose bits run out before its end-of-string code gives the empty text.
ZTV_PUBLIC QString atsc_decode_huffman(const unsigned char *compressed,
                                       uint32_t length, uint32_t table);

#endif // ATSC_HUFFMAN_H
