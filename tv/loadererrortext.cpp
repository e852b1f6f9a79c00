#include "loadererrortext.h"

#include <cerrno>
#include <cstdio>

#include <dlfcn.h>

const char *LoaderErrorText(void)
{
    // One buffer per thread: two players may load filters at once.
    thread_local char t_text[512];
    const int error = errno;
    const char *text = dlerror();
    if (text)
        std::snprintf(t_text, sizeof(t_text), "%s", text);
    else
        std::snprintf(t_text, sizeof(t_text), "dlopen()/dlsym() caused error %d", error);
    // The text goes on one log line.
    for (char *c = t_text; *c; ++c)
    {
        if (*c == '\n' || *c == '\r')
            *c = ' ';
    }
    return t_text;
}
