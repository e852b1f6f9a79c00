#ifndef CORECONTEXTHOOKS_P_H
#define CORECONTEXTHOOKS_P_H

// Lets the lower layers of this library (settings readers, the UI-thread
// question, the backend link of remote files) reach the program's core
// context without calling up to it. Safe to call more than once.
void InstallCoreContextHooks(void);

#endif // CORECONTEXTHOOKS_P_H
