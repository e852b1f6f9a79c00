#ifndef ZORVDIRS_H
#define ZORVDIRS_H

#include <QString>

#include "zorvbaseexp.h"

// Install and configuration directories, worked out once at start-up by
// InitializeZorvDirs; every getter is empty before that.
ZBASE_PUBLIC void InitializeZorvDirs(void);

ZBASE_PUBLIC QString GetInstallPrefix(void);
// Where the suite's own programs (zorvlcdserver, zorvpreviewgen, the job
// programs ...) are installed: the prefix's "bin" folder plus the name.
ZBASE_PUBLIC QString GetProgramPath(const QString &program);
ZBASE_PUBLIC QString GetShareDir(void);
ZBASE_PUBLIC QString GetLibraryDir(void);
ZBASE_PUBLIC QString GetConfDir(void);
ZBASE_PUBLIC QString GetThemesParentDir(void);
ZBASE_PUBLIC QString GetPluginsDir(void);
ZBASE_PUBLIC QString GetTranslationsDir(void);
ZBASE_PUBLIC QString GetFiltersDir(void);
ZBASE_PUBLIC QString GetFontsDir(void);

ZBASE_PUBLIC QString GetPluginsNameFilter(void);
ZBASE_PUBLIC QString FindPluginName(const QString &plugname);
ZBASE_PUBLIC QString GetTranslationsNameFilter(void);
ZBASE_PUBLIC QString FindTranslation(const QString &translation);

#endif // ZORVDIRS_H
