#ifndef ZORVSYSTEMDEFS_H
#define ZORVSYSTEMDEFS_H

// Flags, status codes and signals of the child-process runner: a shared
// vocabulary, callers pass the flags and compare the status.

enum ZorvSystemFlag : unsigned int
{
    kSysFlagNone          = 0x00000,
    kSysFlagKeepInputDevs = 0x00001,  // UI thread: leave input devices alone
    kSysFlagKeepDrawing   = 0x00002,  // UI thread: leave drawing enabled
    kSysFlagBackground    = 0x00004,  // Wait returns at once
    kSysFlagProcessEvents = 0x00008,  // UI thread: Wait processes UI events
    kSysFlagStdin         = 0x00020,  // child's standard input from buffer 0
    kSysFlagStdout        = 0x00040,  // standard output into buffer 1
    kSysFlagStderr        = 0x00080,  // standard error into buffer 2
    kSysFlagShell         = 0x00200,  // run the command line through the shell
    kSysFlagAnonLog       = 0x00800,  // log only the program name
    kSysFlagAutoCleanup   = 0x04000,  // with kSysFlagBackground: freed at the end
    kSysFlagLowExitOnly   = 0x08000,
    kSysFlagNoUdp         = 0x10000,  // UI thread: UDP listener off meanwhile
    kSysFlagPropagateLogs = 0x20000,  // child logs like this program
};

enum ZorvSystemStatus : unsigned int
{
    kStatusStartFailed    = 128,
    kStatusNotExecutable  = 129,
    kStatusNotUnderstood  = 132,
    kStatusTimedOut       = 141,
    kStatusRunning        = 142,
    kStatusNoBackEnd      = 144,
    kStatusReady          = 152,
};

enum ZorvSignal
{
    kSigHangUp    = 2,
    kSigInterrupt = 3,
    kSigContinue  = 4,
    kSigQuit      = 5,
    kSigSegFault  = 6,
    kSigKill      = 7,
    kSigUser1     = 8,
    kSigUser2     = 9,
    kSigTerm      = 10,
    kSigStop      = 11,
};

#endif // ZORVSYSTEMDEFS_H
