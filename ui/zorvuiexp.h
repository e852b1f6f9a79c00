#ifndef ZORVUIEXP_H
#define ZORVUIEXP_H

// Symbols of libzorvui that other libraries and host programs use.
#if defined(_WIN32)
#  ifdef ZUI_API
#    define ZUI_PUBLIC __declspec(dllexport)
#  else
#    define ZUI_PUBLIC __declspec(dllimport)
#  endif
#else
#  define ZUI_PUBLIC __attribute__((visibility("default")))
#endif

#endif // ZORVUIEXP_H
