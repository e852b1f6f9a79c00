#ifndef PROGRAMSTATE_H
#define PROGRAMSTATE_H

#include <functional>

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
    // Queues task to run on the UI thread once its event loop gets to it;
    // false (and the task dropped) when there is no UI thread to run it.
    virtual bool PostToUIThread(std::function<void(void)> task) = 0;

    // The program's state; null while it has none (before its core
    // context exists, or in a program without one).
    static ProgramState *Current(void);
    using Lookup = ProgramState *(*)(void);
    // Returns the look-up it replaces; null removes it.
    static Lookup InstallLookup(Lookup lookup);

    // IsUIThread of the program's state; false while there is none.
    static bool OnUIThread(void);
    // PostToUIThread of the program's state; false while there is none.
    static bool PostToUI(std::function<void(void)> task);
};

#endif // PROGRAMSTATE_H
