#ifndef PROGRAMSTATE_H
#define PROGRAMSTATE_H

#include "zorvbaseexp.h"

class QObject;

// What the lower layers of this library ask of the running program: is
// this the UI thread, is there a user interface to tell, is the program on
// its way out. The core context installs the look-up at start-up, so that
// those layers need not call it.
class ZBASE_PUBLIC ProgramState
{
  public:
    virtual ~ProgramState();

    // Whether the caller runs on the program's UI (main) thread.
    virtual bool IsUIThread(void) = 0;
    virtual bool HasGUI(void) const = 0;
    // The object that takes events meant for the user; null without one.
    virtual QObject *GetGUIObject(void) = 0;
    virtual bool IsExiting(void) = 0;

    // The program's state; null while it has none (before its core
    // context exists, or in a program without one).
    static ProgramState *Current(void);
    using Lookup = ProgramState *(*)(void);
    // Returns the look-up it replaces; null removes it.
    static Lookup InstallLookup(Lookup lookup);

    // IsUIThread of the program's state; false while there is none.
    static bool OnUIThread(void);
};

#endif // PROGRAMSTATE_H
