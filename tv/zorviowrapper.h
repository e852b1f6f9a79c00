#ifndef ZORVIOWRAPPER_H
#define ZORVIOWRAPPER_H

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "zorvtvexp.h"

// File and directory calls for C code, in the manner of the POSIX ones,
// that reach local files and zorv:// files on a backend alike. File and
// directory descriptors are numbers from 100000 up, counted separately.

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*callback_t)(void *);

ZTV_PUBLIC int zorvfile_open(const char *pathname, int flags);
ZTV_PUBLIC int zorvfile_close(int fileID);
ZTV_PUBLIC int64_t zorvfile_seek(int fileID, int64_t offset, int whence);
ZTV_PUBLIC int64_t zorvfile_tell(int fileID);
ZTV_PUBLIC ssize_t zorvfile_read(int fileID, void *buf, size_t count);
ZTV_PUBLIC ssize_t zorvfile_write(int fileID, void *buf, size_t count);
ZTV_PUBLIC int zorvfile_stat(const char *path, struct stat *buf);
ZTV_PUBLIC int zorvfile_stat_fd(int fileID, struct stat *buf);
ZTV_PUBLIC int zorvfile_exists(const char *path, const char *file);
ZTV_PUBLIC int zorvfile_check(int fileID);

ZTV_PUBLIC int zorvdir_opendir(const char *dirname);
ZTV_PUBLIC int zorvdir_closedir(int dirID);
ZTV_PUBLIC char *zorvdir_readdir(int dirID);
ZTV_PUBLIC int zorvdir_check(int dirID);

ZTV_PUBLIC void zorvfile_open_register_callback(const char *pathname,
                                                void *object,
                                                callback_t func);

#ifdef __cplusplus
}
#endif

#endif // ZORVIOWRAPPER_H
