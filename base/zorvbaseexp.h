#ifndef ZORVBASEEXP_H
#define ZORVBASEEXP_H

// Symbols of libzorvbase that other libraries and host programs use.
#if defined(_WIN32)
#  ifdef ZBASE_API
#    define ZBASE_PUBLIC __declspec(dllexport)
#  else
#    define ZBASE_PUBLIC __declspec(dllimport)
#  endif
#else
#  define ZBASE_PUBLIC __attribute__((visibility("default")))
#endif

#endif // ZORVBASEEXP_H
