// A plug-in for the plug-in manager's tests, built in several kinds (see
// CMakeLists.txt). Every entry point appends "<library file> <call>" to
// the file named by ZORV_TEST_PLUGIN_LOG, so that the tests see which
// copy of the library was called, in what order.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void Record(const char *call)
{
    const char *logPath = std::getenv("ZORV_TEST_PLUGIN_LOG");
    if (!logPath)
        return;

    Dl_info info {};
    const char *name = "?";
    if (dladdr(reinterpret_cast<void *>(&Record), &info) && info.dli_fname)
    {
        name = info.dli_fname;
        if (const char *slash = std::strrchr(name, '/'))
            name = slash + 1;
    }

    if (FILE *f = std::fopen(logPath, "a"))
    {
        std::fprintf(f, "%s %s\n", name, call);
        std::fclose(f);
    }
}
}

extern "C" {

#if defined(PLUGIN_GOOD) || defined(PLUGIN_BARE) || defined(PLUGIN_INITFAIL)
__attribute__((visibility("default"))) int zorvplugin_init(const char *libversion)
{
    char call[128];
    std::snprintf(call, sizeof(call), "init %s", libversion ? libversion : "(null)");
    Record(call);
#ifdef PLUGIN_INITFAIL
    return -1;
#else
    return 0;
#endif
}
#endif

#if defined(PLUGIN_GOOD) || defined(PLUGIN_NOINIT)
__attribute__((visibility("default"))) int zorvplugin_run(void)
{
    Record("run");
    return 0;
}
#endif

#ifdef PLUGIN_GOOD
__attribute__((visibility("default"))) int zorvplugin_config(void)
{
    Record("config");
    return 0;
}

__attribute__((visibility("default"))) int zorvplugin_type(void)
{
    Record("type");
    return 3;
}

__attribute__((visibility("default"))) void zorvplugin_destroy(void)
{
    Record("destroy");
}
#endif

}
