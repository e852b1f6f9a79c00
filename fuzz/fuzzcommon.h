#ifndef FUZZCOMMON_H
#define FUZZCOMMON_H

// Set-up shared by every fuzz target; each target is its own executable, so
// this header is included by exactly one source file per program.

#include "logging/zorvlogging.h"

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/)
{
    // Corrupt input logs at every step; the text is not under test.
    verboseMask = 0;
    return 0;
}

#endif // FUZZCOMMON_H
