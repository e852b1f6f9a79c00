#ifndef ZORVTVEXP_H
#define ZORVTVEXP_H

// Symbols of libzorvtv that other libraries and host programs use.
#if defined(_WIN32)
#  ifdef ZTV_API
#    define ZTV_PUBLIC __declspec(dllexport)
#  else
#    define ZTV_PUBLIC __declspec(dllimport)
#  endif
#else
#  define ZTV_PUBLIC __attribute__((visibility("default")))
#endif

#endif // ZORVTVEXP_H
