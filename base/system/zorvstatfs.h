#ifndef ZORVSTATFS_H
#define ZORVSTATFS_H

#include <cstdint>

#include "zorvbaseexp.h"

// The volume free-space record: three 32-bit counts, as the callers have
// always read them. Block counts are in units of f_bsize.
struct ZorvStatFs
{
    int32_t f_bsize  {0};
    int32_t f_blocks {0};
    int32_t f_bavail {0};
};

// Fills buf from the free-space query of the volume holding path (8-bit
// text, the local encoding) and returns 0; -1, with buf untouched, when the
// query fails or buf is null. Volumes whose block counts do not fit in 32
// bits are reported with a doubled block size (as often as needed), so the
// product stays right to within one block. Not named statfs: that name
// belongs to the C library.
ZBASE_PUBLIC int zorvStatFs(const char *path, ZorvStatFs *buf);

// The record for a volume of blocks and avail units of bsize bytes, with
// the block size doubled until both counts fit. -1, with buf untouched,
// when buf is null or no 32-bit block size will do.
ZBASE_PUBLIC int zorvStatFsFromCounts(uint64_t bsize, uint64_t blocks,
                                      uint64_t avail, ZorvStatFs *buf);

#endif // ZORVSTATFS_H
