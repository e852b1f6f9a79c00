#ifndef DISEQCFRONTEND_H
#define DISEQCFRONTEND_H

// What a DiSEqC device tree asks of the tuner's frontend: the 22 kHz tone,
// the LNB supply voltage, the mini-DiSEqC burst and DiSEqC master commands.
// The one back end built here is the platform without a frontend
// interface, where every request fails with ENODEV; tests put a frontend
// of their own in place. The waits and the wall clock of the device tree
// come through here too, so that tests need not wait for a dish to turn.

#include <cstdint>

#include <QtGlobal>

#include "zorvtvexp.h"

// Supply voltages in the frontend's numbering.
enum DiSEqCVoltage : uint
{
    kDiSEqCVoltage13  = 0,
    kDiSEqCVoltage18  = 1,
    kDiSEqCVoltageOff = 2,
};

class ZTV_PUBLIC DiSEqCFrontend
{
  public:
    virtual ~DiSEqCFrontend();

    // Each request works like the system call behind it: true when the
    // frontend took it, else false with errno set.
    virtual bool SetTone(int fd, bool on) = 0;
    virtual bool SetVoltage(int fd, uint voltage) = 0;
    // Mini-DiSEqC: burst A (unmodulated) or B (modulated).
    virtual bool SendBurst(int fd, bool burst_b) = 0;
    // One framed DiSEqC message: framing, address, command, data bytes.
    virtual bool SendMasterCommand(int fd, const uint8_t *msg, uint len) = 0;

    // The frontend in use; never null.
    static DiSEqCFrontend *Current(void);
    // Puts frontend in place (not owned) and returns the one it replaces,
    // null when that was the built-in one; null restores the built-in one.
    static DiSEqCFrontend *Install(DiSEqCFrontend *frontend);

    // Test seams: the sleep behind every wait of a tree and its devices,
    // and the wall clock (seconds) behind a rotor's movement estimate.
    // Null restores the real ones.
    using SleepFunc = void (*)(unsigned long usecs);
    using ClockFunc = double (*)(void);
    static void SetSleepForTesting(SleepFunc sleeper);
    static void SetClockForTesting(ClockFunc clock);

    static void Sleep(unsigned long usecs);
    static double Now(void);
};

#endif // DISEQCFRONTEND_H
