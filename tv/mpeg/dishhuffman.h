#ifndef DISHHUFFMAN_H
#define DISHHUFFMAN_H

#include <cstdint>

#include <QString>

#include "zorvtvexp.h"

// Decodes text of the Dish Network private descriptors, compressed with one
// of the operator's two fixed canonical Huffman codes: table 1 selects the
// first code, any other value the second. Reads only the length bytes at
// compressed; a code cut off by the end of the bytes is dropped. Never null.
ZTV_PUBLIC QString dish_decode_huffman(const unsigned char *compressed,
                                       uint32_t length, uint32_t table);

#endif // DISHHUFFMAN_H
