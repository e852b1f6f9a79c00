#ifndef DVDINPUT_ZORVIOWRAPPER_H
#define DVDINPUT_ZORVIOWRAPPER_H

#include "zorvtvexp.h"

#define DVD_VIDEO_LB_LEN 2048

// The DVD reader's plain-file input on the C file API: a disc image or
// title file read in 2048-byte blocks, local or on a backend.
extern "C" {

struct dvd_input_s
{
    void *dvdcss; // unused by this input
    int   fd;     // C file API descriptor
};
typedef struct dvd_input_s *dvd_input_t;

ZTV_PUBLIC dvd_input_t dvdinput_zorv_open(const char *target);
ZTV_PUBLIC int dvdinput_zorv_seek(dvd_input_t dev, int blocks);
ZTV_PUBLIC int dvdinput_zorv_read(dvd_input_t dev, void *buffer, int blocks, int flags);
ZTV_PUBLIC int dvdinput_zorv_close(dvd_input_t dev);

} // extern "C"

#endif // DVDINPUT_ZORVIOWRAPPER_H
