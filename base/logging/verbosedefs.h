#ifndef VERBOSEDEFS_H
#define VERBOSEDEFS_H

#include <cstdint>

// Log levels: lower values are more severe. A message is logged when its
// level is at or below logLevel.
enum LogLevel_t
{
    LOG_ANY     = -1,
    LOG_EMERG   = 0,
    LOG_ALERT   = 1,
    LOG_CRIT    = 2,
    LOG_ERR     = 3,
    LOG_WARNING = 4,
    LOG_NOTICE  = 5,
    LOG_INFO    = 6,
    LOG_DEBUG   = 7,
    LOG_UNKNOWN = 8
};

// Log categories, one bit each. VB_FLUSH and VB_STDIO select item kinds
// rather than message categories.
constexpr uint64_t VB_ALL       = UINT64_C(0xFFFFFFFFFFFFFFFF);
constexpr uint64_t VB_MOST      = UINT64_C(0xFFFFFFFF3FFEFFFF);
constexpr uint64_t VB_GENERAL   = UINT64_C(0x2);
constexpr uint64_t VB_RECORD    = UINT64_C(0x4);
constexpr uint64_t VB_PLAYBACK  = UINT64_C(0x8);
constexpr uint64_t VB_CHANNEL   = UINT64_C(0x10);
constexpr uint64_t VB_OSD       = UINT64_C(0x20);
constexpr uint64_t VB_FILE      = UINT64_C(0x40);
constexpr uint64_t VB_SCHEDULE  = UINT64_C(0x80);
constexpr uint64_t VB_NETWORK   = UINT64_C(0x100);
constexpr uint64_t VB_COMMFLAG  = UINT64_C(0x200);
constexpr uint64_t VB_AUDIO     = UINT64_C(0x400);
constexpr uint64_t VB_LIBAV     = UINT64_C(0x800);
constexpr uint64_t VB_JOBQUEUE  = UINT64_C(0x1000);
constexpr uint64_t VB_SIPARSER  = UINT64_C(0x2000);
constexpr uint64_t VB_EIT       = UINT64_C(0x4000);
constexpr uint64_t VB_VBI       = UINT64_C(0x8000);
constexpr uint64_t VB_DATABASE  = UINT64_C(0x10000);
constexpr uint64_t VB_DSMCC     = UINT64_C(0x20000);
constexpr uint64_t VB_MHEG      = UINT64_C(0x40000);
constexpr uint64_t VB_UPNP      = UINT64_C(0x80000);
constexpr uint64_t VB_SOCKET    = UINT64_C(0x100000);
constexpr uint64_t VB_XMLTV     = UINT64_C(0x200000);
constexpr uint64_t VB_DVBCAM    = UINT64_C(0x400000);
constexpr uint64_t VB_MEDIA     = UINT64_C(0x800000);
constexpr uint64_t VB_IDLE      = UINT64_C(0x1000000);
constexpr uint64_t VB_CHANSCAN  = UINT64_C(0x2000000);
constexpr uint64_t VB_GUI       = UINT64_C(0x4000000);
constexpr uint64_t VB_SYSTEM    = UINT64_C(0x8000000);
constexpr uint64_t VB_TIMESTAMP = UINT64_C(0x80000000);
constexpr uint64_t VB_PROCESS   = UINT64_C(0x100000000);
constexpr uint64_t VB_FRAME     = UINT64_C(0x200000000);
constexpr uint64_t VB_RPLXQUEUE = UINT64_C(0x400000000);
constexpr uint64_t VB_DECODE    = UINT64_C(0x800000000);
constexpr uint64_t VB_FLUSH     = UINT64_C(0x1000000000);
constexpr uint64_t VB_STDIO     = UINT64_C(0x2000000000);
constexpr uint64_t VB_GPU       = UINT64_C(0x4000000000);
constexpr uint64_t VB_GPUAUDIO  = UINT64_C(0x8000000000);
constexpr uint64_t VB_GPUVIDEO  = UINT64_C(0x10000000000);
constexpr uint64_t VB_REFCOUNT  = UINT64_C(0x20000000000);
constexpr uint64_t VB_NONE      = UINT64_C(0x0);

#endif // VERBOSEDEFS_H
