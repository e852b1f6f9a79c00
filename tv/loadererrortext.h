#ifndef LOADERERRORTEXT_H
#define LOADERERRORTEXT_H

#include "zorvtvexp.h"

// Why the last library load or symbol look-up of this thread failed, in a
// buffer of the calling thread that the next call overwrites.
ZTV_PUBLIC const char *LoaderErrorText(void);

#endif // LOADERERRORTEXT_H
