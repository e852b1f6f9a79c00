#ifndef ZORVMEDIAFORMATEXP_H
#define ZORVMEDIAFORMATEXP_H

// Symbols of libzorvmediaformat that other libraries and host programs use.
#if defined(_WIN32)
#  ifdef ZMF_API
#    define ZMF_PUBLIC __declspec(dllexport)
#  else
#    define ZMF_PUBLIC __declspec(dllimport)
#  endif
#else
#  define ZMF_PUBLIC __attribute__((visibility("default")))
#endif

#endif // ZORVMEDIAFORMATEXP_H
