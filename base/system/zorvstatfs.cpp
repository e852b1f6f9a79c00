#include "system/zorvstatfs.h"

#include <sys/statvfs.h>

#include <limits>

int zorvStatFsFromCounts(uint64_t bsize, uint64_t blocks, uint64_t avail,
                         ZorvStatFs *buf)
{
    if (!buf)
        return -1;

    const uint64_t kMax = std::numeric_limits<int32_t>::max();
    while ((blocks > kMax || avail > kMax) && bsize <= kMax / 2)
    {
        bsize  *= 2;
        blocks /= 2;
        avail  /= 2;
    }
    if (bsize > kMax || blocks > kMax || avail > kMax)
        return -1;

    buf->f_bsize  = static_cast<int32_t>(bsize);
    buf->f_blocks = static_cast<int32_t>(blocks);
    buf->f_bavail = static_cast<int32_t>(avail);
    return 0;
}

int zorvStatFs(const char *path, ZorvStatFs *buf)
{
    if (!path || !buf)
        return -1;

    struct statvfs st {};
    if (statvfs(path, &st) != 0)
        return -1;

    // f_blocks and f_bavail count fragments of f_frsize bytes.
    return zorvStatFsFromCounts(st.f_frsize ? st.f_frsize : st.f_bsize,
                                st.f_blocks, st.f_bavail, buf);
}
