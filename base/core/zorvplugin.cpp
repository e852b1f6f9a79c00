#include "core/zorvplugin.h"

#include <QDir>

#include <dlfcn.h>

#include "core/zorvcorecontext.h"
#include "locale/zorvtranslation.h"
#include "logging/zorvlogging.h"
#include "system/zorvdirs.h"
#include "zorvversion.h"

namespace
{
using PluginInitFunc = int (*)(const char *);
using PluginIntFunc = int (*)(void);
using PluginVoidFunc = void (*)(void);

const char kInitEntry[] = "zorvplugin_init";
}

ZorvPlugin::ZorvPlugin(const QString &libname, const QString &plugname)
    : QLibrary(libname), m_plugName(plugname)
{
    // Kept for the menus of the host programs; nothing here reads them.
    (void)m_enabled;
    (void)m_position;
}

// QLibrary's own destructor leaves the library loaded.
ZorvPlugin::~ZorvPlugin() = default;

int ZorvPlugin::init(const char *libversion)
{
    auto initFunc = reinterpret_cast<PluginInitFunc>(resolve(kInitEntry));
    if (initFunc)
        return initFunc(libversion);

    // The loader has already taken the C library's error text for its own
    // message, so repeat the failing step by hand to get it again.
    QString error;
    if (const char *text = ::dlerror())
        error = QString::fromLocal8Bit(text);
    if (error.isEmpty())
    {
        QByteArray path = fileName().toLatin1();
        void *handle = ::dlopen(path.constData(), RTLD_LAZY);
        if (handle)
        {
            ::dlsym(handle, kInitEntry);
            if (const char *text = ::dlerror())
                error = QString::fromLocal8Bit(text);
            ::dlclose(handle);
        }
        else if (const char *text = ::dlerror())
        {
            error = QString::fromLocal8Bit(text);
        }
    }
    if (error.isEmpty())
        error = errorString();

    LOG(VB_GENERAL, LOG_EMERG, QString("ZorvPlugin::init() dlerror: %1")
        .arg(error));
    return -1;
}

int ZorvPlugin::run(void)
{
    auto func = reinterpret_cast<PluginIntFunc>(resolve("zorvplugin_run"));
    return func ? func() : -1;
}

int ZorvPlugin::config(void)
{
    auto func = reinterpret_cast<PluginIntFunc>(resolve("zorvplugin_config"));
    if (!func)
        return -1;

    int result = func();
    if (gCoreContext)
        gCoreContext->ClearSettingsCache();
    return result;
}

int ZorvPlugin::getType(void)
{
    auto func = reinterpret_cast<PluginIntFunc>(resolve("zorvplugin_type"));
    return func ? func() : 0;
}

void ZorvPlugin::destroy(void)
{
    auto func = reinterpret_cast<PluginVoidFunc>(resolve("zorvplugin_destroy"));
    if (func)
        func();
}

ZorvPluginManager::ZorvPluginManager(void)
{
    QDir filterDir(GetPluginsDir());
    filterDir.setFilter(QDir::Files | QDir::Readable);

    // The name filter is prefix, "*" and suffix: a plug-in's name is what
    // lies between them.
    const QString filter = GetPluginsNameFilter();
    const int star = filter.indexOf('*');
    const int prefixLength = star < 0 ? 0 : star;
    const int suffixLength = star < 0 ? 0 : filter.length() - star - 1;
    filterDir.setNameFilters(QStringList(filter));

    if (!filterDir.exists())
    {
        LOG(VB_GENERAL, LOG_WARNING,
            "No plugins directory " + filterDir.path());
        return;
    }

    const QStringList libraries = filterDir.entryList(QDir::NoFilter,
                                                      QDir::Name | QDir::IgnoreCase);
    if (libraries.isEmpty())
    {
        LOG(VB_GENERAL, LOG_WARNING,
            "No libraries in plugins directory " + filterDir.path());
    }

    for (const QString &library : libraries)
    {
        QString plugname = library.mid(prefixLength,
                                       library.length() - prefixLength -
                                       suffixLength);
        init_plugin(plugname);
    }
}

ZorvPluginManager::~ZorvPluginManager()
{
    // The plug-ins' own teardown is DestroyAllPlugins, which the program
    // calls while their code may still run; here only our objects go.
    qDeleteAll(m_dict);
}

bool ZorvPluginManager::init_plugin(const QString &plugname)
{
    const QString newname = FindPluginName(plugname);

    ZorvPlugin *plugin = m_dict.value(newname);
    if (!plugin)
    {
        plugin = new ZorvPlugin(newname, plugname);
        m_dict.insert(newname, plugin);
    }

    if (plugin->init(ZORV_BINARY_VERSION) == -1)
    {
        m_dict.remove(newname);
        m_moduleMap.remove(newname);
        delete plugin;
        LOG(VB_GENERAL, LOG_ERR,
            QString("Unable to initialize plugin '%1'.").arg(plugname));
        return false;
    }

    ZorvTranslation::load(plugname);
    // Every plug-in counts as a module, whatever kind it reports.
    (void)plugin->getType();
    m_moduleMap.insert(newname, plugin);
    return true;
}

ZorvPlugin *ZorvPluginManager::FindOrInit(const QString &plugname,
                                          const char *operation)
{
    const QString newname = FindPluginName(plugname);
    if (!m_dict.contains(newname) && !init_plugin(plugname))
    {
        LOG(VB_GENERAL, LOG_ALERT,
            QString("Unable to %1 plugin '%2': not initialized")
                .arg(operation, plugname));
        return nullptr;
    }
    return m_dict.value(newname);
}

bool ZorvPluginManager::run_plugin(const QString &plugname)
{
    ZorvPlugin *plugin = FindOrInit(plugname, "run");
    return !plugin || plugin->run() != 0;
}

bool ZorvPluginManager::config_plugin(const QString &plugname)
{
    ZorvPlugin *plugin = FindOrInit(plugname, "configure");
    return !plugin || plugin->config() != 0;
}

bool ZorvPluginManager::destroy_plugin(const QString &plugname)
{
    ZorvPlugin *plugin = FindOrInit(plugname, "destroy");
    if (!plugin)
        return false;
    plugin->destroy();
    return true;
}

ZorvPlugin *ZorvPluginManager::GetPlugin(const QString &plugname)
{
    return m_moduleMap.value(FindPluginName(plugname), nullptr);
}

void ZorvPluginManager::DestroyAllPlugins(void)
{
    for (ZorvPlugin *plugin : qAsConst(m_dict))
    {
        plugin->destroy();
        delete plugin;
    }
    m_dict.clear();
    m_moduleMap.clear();
}
