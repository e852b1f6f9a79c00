#ifndef FREESAT_HUFFMAN_H
#define FREESAT_HUFFMAN_H

// Freesat carries compressed DVB text behind a first byte of 0x1F; the byte
// after it names one of two code tables.

#include <QString>

#include "zorvtvexp.h"

// src points at the 0x1F byte; size counts it. An unknown table gives the
// empty text.
ZTV_PUBLIC QString freesat_huffman_decode(const unsigned char *src,
                                          unsigned int size);

#endif // FREESAT_HUFFMAN_H
