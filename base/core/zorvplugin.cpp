#include "core/zorvplugin.h"

ZorvPluginManager::ZorvPluginManager(void) = default;

ZorvPluginManager::~ZorvPluginManager() = default;
