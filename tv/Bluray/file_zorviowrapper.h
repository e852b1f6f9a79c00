#ifndef FILE_ZORVIOWRAPPER_H
#define FILE_ZORVIOWRAPPER_H

#include <cstdint>

#include <sys/stat.h>

#include "zorvtvexp.h"

// The Blu-ray reader's file layer: every open goes through one
// dispatcher that sends zorv:// names to the C file API and everything
// else to plain POSIX files.
extern "C" {

typedef struct bd_file_s BD_FILE_H;
struct bd_file_s
{
    void    *internal;
    void    (*close)(BD_FILE_H *file);
    int64_t (*seek)(BD_FILE_H *file, int64_t offset, int32_t origin);
    int64_t (*tell)(BD_FILE_H *file);
    int     (*eof)(BD_FILE_H *file);
    int     (*stat)(BD_FILE_H *file, struct stat *buf);
    int64_t (*read)(BD_FILE_H *file, uint8_t *buf, int64_t size);
    int64_t (*write)(BD_FILE_H *file, const uint8_t *buf, int64_t size);
};

ZTV_PUBLIC BD_FILE_H *file_open_zorviowrapper(const char *filename,
                                              const char *mode);
ZTV_PUBLIC BD_FILE_H *bd_file_open_dispatch(const char *filename, const char *mode);
typedef BD_FILE_H *(*bd_file_open_func)(const char *filename, const char *mode);
// The open function the file layer uses and reports as its default.
ZTV_PUBLIC bd_file_open_func bd_file_open_default_func(void);

} // extern "C"

#endif // FILE_ZORVIOWRAPPER_H
