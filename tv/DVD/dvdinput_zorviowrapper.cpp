#include "DVD/dvdinput_zorviowrapper.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>

#include "zorviowrapper.h"

extern "C" {

dvd_input_t dvdinput_zorv_open(const char *target)
{
    dvd_input_t dev = static_cast<dvd_input_t>(malloc(sizeof(dvd_input_s)));
    if (!dev)
    {
        fprintf(stderr, "libdvdread: Could not allocate memory.\n");
        return nullptr;
    }
    dev->dvdcss = nullptr;

    // Read-only; this platform has no binary mode.
    dev->fd = zorvfile_open(target, O_RDONLY);
    if (dev->fd < 0)
    {
        perror("libdvdread: Could not open input");
        free(dev);
        return nullptr;
    }
    return dev;
}

int dvdinput_zorv_seek(dvd_input_t dev, int blocks)
{
    const int64_t pos = zorvfile_seek(dev->fd,
                                      static_cast<int64_t>(blocks) *
                                          DVD_VIDEO_LB_LEN,
                                      SEEK_SET);
    if (pos < 0)
        return static_cast<int>(pos);
    return static_cast<int>(pos / DVD_VIDEO_LB_LEN);
}

int dvdinput_zorv_read(dvd_input_t dev, void *buffer, int blocks, int /*flags*/)
{
    size_t len = static_cast<size_t>(blocks) * DVD_VIDEO_LB_LEN;
    auto *out = static_cast<char *>(buffer);
    while (len > 0)
    {
        const ssize_t ret = zorvfile_read(dev->fd, out, len);
        if (ret < 0)
            return static_cast<int>(ret);
        if (ret == 0)
        {
            // End of file: stay on a block boundary and report the
            // whole blocks that came.
            const size_t got = static_cast<size_t>(blocks) * DVD_VIDEO_LB_LEN - len;
            const size_t partial = got % DVD_VIDEO_LB_LEN;
            if (partial)
                zorvfile_seek(dev->fd, -static_cast<int64_t>(partial), SEEK_CUR);
            return static_cast<int>(got / DVD_VIDEO_LB_LEN);
        }
        len -= static_cast<size_t>(ret);
        out += ret;
    }
    return blocks;
}

int dvdinput_zorv_close(dvd_input_t dev)
{
    const int ret = zorvfile_close(dev->fd);
    if (ret < 0)
        return ret;
    free(dev);
    return 0;
}

} // extern "C"
