#include "freesat_huffman.h"

// The code tables are not built in yet, so every table counts as unknown.
QString freesat_huffman_decode(const unsigned char * /*src*/,
                               unsigned int /*size*/)
{
    return QString();
}
