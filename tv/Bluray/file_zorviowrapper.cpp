#include "Bluray/file_zorviowrapper.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <fcntl.h>
#include <unistd.h>

#include "logging/zorvlogging.h"
#include "zorviowrapper.h"

namespace
{
// The Blu-ray reader's debug print of its file category.
void BDDebug(const QString &msg)
{
    LOG(VB_PLAYBACK, LOG_DEBUG, "libbluray: " + msg.trimmed());
}

int64_t Clamp(int64_t size)
{
    return size > INT_MAX ? INT_MAX : size;
}

int FD(BD_FILE_H *file)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(file->internal));
}

void file_close_zorviowrapper(BD_FILE_H *file)
{
    if (!file)
        return;
    zorvfile_close(FD(file));
    BDDebug(QString("Closed zorvfile file (%1)")
                .arg(reinterpret_cast<quintptr>(file), 0, 16));
    free(file);
}

int64_t file_seek_zorviowrapper(BD_FILE_H *file, int64_t offset, int32_t origin)
{
    return zorvfile_seek(FD(file), offset, origin);
}

int64_t file_tell_zorviowrapper(BD_FILE_H *file)
{
    return zorvfile_tell(FD(file));
}

int file_eof_zorviowrapper(BD_FILE_H * /*file*/)
{
    fprintf(stderr, "file_eof_zorviowrapper() ERROR UNIMPLEMENTED\n");
    return 0;
}

int file_stat_zorviowrapper(BD_FILE_H *file, struct stat *buf)
{
    return zorvfile_stat_fd(FD(file), buf);
}

// Sizes above what one call can count are cut to the largest int, never
// to their low 32 bits.
int64_t file_read_zorviowrapper(BD_FILE_H *file, uint8_t *buf, int64_t size)
{
    if (size < 0)
        return -1;
    return zorvfile_read(FD(file), buf, static_cast<size_t>(Clamp(size)));
}

int64_t file_write_zorviowrapper(BD_FILE_H *file, const uint8_t *buf,
                                 int64_t size)
{
    if (size < 0)
        return -1;
    return zorvfile_write(FD(file), const_cast<uint8_t *>(buf),
                          static_cast<size_t>(Clamp(size)));
}

// The plain POSIX files of the reader.
int PosixFD(BD_FILE_H *file)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(file->internal));
}

void file_close_posix(BD_FILE_H *file)
{
    if (!file)
        return;
    ::close(PosixFD(file));
    free(file);
}

int64_t file_seek_posix(BD_FILE_H *file, int64_t offset, int32_t origin)
{
    return ::lseek(PosixFD(file), offset, origin);
}

int64_t file_tell_posix(BD_FILE_H *file)
{
    return ::lseek(PosixFD(file), 0, SEEK_CUR);
}

int file_stat_posix(BD_FILE_H *file, struct stat *buf)
{
    return ::fstat(PosixFD(file), buf);
}

int64_t file_read_posix(BD_FILE_H *file, uint8_t *buf, int64_t size)
{
    if (size < 0)
        return -1;
    return ::read(PosixFD(file), buf, static_cast<size_t>(Clamp(size)));
}

int64_t file_write_posix(BD_FILE_H *file, const uint8_t *buf, int64_t size)
{
    if (size < 0)
        return -1;
    return ::write(PosixFD(file), buf, static_cast<size_t>(Clamp(size)));
}

BD_FILE_H *file_open_posix(const char *filename, const char *mode)
{
    int flags = O_RDONLY;
    if (strchr(mode, 'w'))
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = ::open(filename, flags, 0644);
    if (fd < 0)
        return nullptr;
    auto *file = static_cast<BD_FILE_H *>(calloc(1, sizeof(BD_FILE_H)));
    if (!file)
    {
        ::close(fd);
        return nullptr;
    }
    file->internal = reinterpret_cast<void *>(static_cast<intptr_t>(fd));
    file->close = file_close_posix;
    file->seek = file_seek_posix;
    file->tell = file_tell_posix;
    file->stat = file_stat_posix;
    file->read = file_read_posix;
    file->write = file_write_posix;
    file->eof = nullptr;
    return file;
}
} // namespace

extern "C" {

BD_FILE_H *file_open_zorviowrapper(const char *filename, const char *mode)
{
    auto *file = static_cast<BD_FILE_H *>(calloc(1, sizeof(BD_FILE_H)));
    if (!file)
        return nullptr;

    BDDebug(QString("Opening zorvfile file %1... (%2)")
                .arg(filename).arg(reinterpret_cast<quintptr>(file), 0, 16));
    file->close = file_close_zorviowrapper;
    file->seek = file_seek_zorviowrapper;
    file->tell = file_tell_zorviowrapper;
    file->eof = file_eof_zorviowrapper;
    file->stat = file_stat_zorviowrapper;
    file->read = file_read_zorviowrapper;
    file->write = file_write_zorviowrapper;

    const int fd = zorvfile_open(filename,
                                 strcasecmp(mode, "wb") == 0 ? O_WRONLY
                                                             : O_RDONLY);
    if (fd < 0)
    {
        BDDebug(QString("Error opening file! (%1)")
                    .arg(reinterpret_cast<quintptr>(file), 0, 16));
        free(file);
        return nullptr;
    }
    file->internal = reinterpret_cast<void *>(static_cast<intptr_t>(fd));
    return file;
}

BD_FILE_H *bd_file_open_dispatch(const char *filename, const char *mode)
{
    if (strncmp(filename, "zorv://", 7) == 0)
        return file_open_zorviowrapper(filename, mode);
    return file_open_posix(filename, mode);
}

bd_file_open_func bd_file_open_default_func(void)
{
    return bd_file_open_dispatch;
}

} // extern "C"
