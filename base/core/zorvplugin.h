#ifndef ZORVPLUGIN_H
#define ZORVPLUGIN_H

#include "zorvbaseexp.h"

// Finds, initialises and runs the plug-ins of the host programs. The core
// context owns the one a program sets.
class ZBASE_PUBLIC ZorvPluginManager
{
  public:
    ZorvPluginManager(void);
    virtual ~ZorvPluginManager();

    ZorvPluginManager(const ZorvPluginManager &) = delete;
    ZorvPluginManager &operator=(const ZorvPluginManager &) = delete;
};

#endif // ZORVPLUGIN_H
