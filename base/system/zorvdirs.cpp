#include "system/zorvdirs.h"

#include <QCoreApplication>
#include <QDir>

#include "logging/zorvlogging.h"

namespace
{
QString s_installprefix;
QString s_sharedir;
QString s_libdir;
QString s_confdir;
QString s_themedir;
QString s_pluginsdir;
QString s_translationsdir;
QString s_filtersdir;

// Plug-ins are the platform's shared libraries; the plug-in manager lists
// them with the name filter and opens them by FindPluginName, so both are
// built from these two.
const QString kPluginLibPrefix { "lib" };
const QString kPluginLibSuffix { ".so" };

QString EnvValue(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}
}

void InitializeZorvDirs(void)
{
    s_installprefix = ".";
    QString envPrefix = EnvValue("ZORVTVDIR");
    if (!envPrefix.isEmpty())
        s_installprefix = envPrefix;

    // A relative prefix is taken from where the program itself lies, not
    // from the directory it was started in.
    QDir prefixDir(QCoreApplication::applicationDirPath());

    if (QDir(s_installprefix).isRelative())
    {
        LOG(VB_GENERAL, LOG_DEBUG, QString("Relative PREFIX! (%1), appDir=%2")
            .arg(s_installprefix, prefixDir.canonicalPath()));

        if (!prefixDir.cd(s_installprefix))
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("Relative PREFIX does not resolve, using %1")
                    .arg(prefixDir.canonicalPath()));
        }
        s_installprefix = prefixDir.canonicalPath();
    }

    LOG(VB_GENERAL, LOG_NOTICE, "Using runtime prefix = " + s_installprefix);

    // An empty variable counts as unset: an empty configuration directory
    // would put the user's files wherever the program happens to start.
    QString envConf = EnvValue("ZORVCONFDIR");
    if (!envConf.isEmpty())
    {
        s_confdir = envConf;
        LOG(VB_GENERAL, LOG_NOTICE, QString("Read conf dir = %1").arg(s_confdir));
        s_confdir.replace("$HOME", QDir::homePath());
    }
    else
    {
        s_confdir = QDir::homePath() + "/.zorvtv";
    }

    LOG(VB_GENERAL, LOG_NOTICE,
        QString("Using configuration directory = %1").arg(s_confdir));

    s_sharedir        = s_installprefix + "/share/zorvtv/";
    s_libdir          = s_installprefix + "/lib/zorvtv/";
    s_themedir        = s_sharedir + "themes/";
    s_pluginsdir      = s_libdir + "plugins/";
    s_translationsdir = s_sharedir + "i18n/";
    s_filtersdir      = s_libdir + "filters/";
}

QString GetInstallPrefix(void)   { return s_installprefix; }
QString GetProgramPath(const QString &program)
{
    return s_installprefix + "/bin/" + program;
}
QString GetShareDir(void)        { return s_sharedir; }
QString GetLibraryDir(void)      { return s_libdir; }
QString GetConfDir(void)         { return s_confdir; }
QString GetThemesParentDir(void) { return s_themedir; }
QString GetPluginsDir(void)      { return s_pluginsdir; }
QString GetTranslationsDir(void) { return s_translationsdir; }
QString GetFiltersDir(void)      { return s_filtersdir; }
QString GetFontsDir(void)        { return GetShareDir() + "fonts/"; }

QString GetPluginsNameFilter(void)
{
    return kPluginLibPrefix + '*' + kPluginLibSuffix;
}

QString FindPluginName(const QString &plugname)
{
    return GetPluginsDir() + kPluginLibPrefix + plugname + kPluginLibSuffix;
}

QString GetTranslationsNameFilter(void)
{
    return "zorvfrontend_*.qm";
}

QString FindTranslation(const QString &translation)
{
    return GetTranslationsDir() + "zorvfrontend_" + translation.toLower() +
           ".qm";
}
