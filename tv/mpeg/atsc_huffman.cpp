#include "atsc_huffman.h"

// The decode trees are not carried yet: until they are, every compressed
// segment reads as one whose bits ran out, which is the empty text.
QString atsc_decode_huffman(const unsigned char * /*compressed*/,
                            uint32_t /*length*/, uint32_t /*table*/)
{
    return QString("");
}
