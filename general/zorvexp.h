#ifndef ZORVEXP_H
#define ZORVEXP_H

// Symbols of libzorv that other libraries and host programs use.
#if defined(_WIN32)
#  ifdef ZORV_API
#    define ZORV_PUBLIC __declspec(dllexport)
#  else
#    define ZORV_PUBLIC __declspec(dllimport)
#  endif
#else
#  define ZORV_PUBLIC __attribute__((visibility("default")))
#endif

#endif // ZORVEXP_H
