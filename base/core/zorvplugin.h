#ifndef ZORVPLUGIN_H
#define ZORVPLUGIN_H

#include <QHash>
#include <QLibrary>
#include <QMap>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"

// One plug-in library and its C entry points: zorvplugin_init (library
// version in, -1 for failure), zorvplugin_run and zorvplugin_config (0 for
// success), zorvplugin_type and zorvplugin_destroy. Deleting the object
// leaves the library loaded: code of it may still be on the stack.
class ZBASE_PUBLIC ZorvPlugin : public QLibrary
{
    Q_OBJECT

  public:
    ZorvPlugin(const QString &libname, const QString &plugname);
    ~ZorvPlugin() override;

    // The result of zorvplugin_init, -1 when the library or the entry point
    // cannot be found.
    int init(const char *libversion);
    // -1 when the entry point is missing.
    int run(void);
    // Clears the settings cache afterwards, so that settings the plug-in
    // changed are read again.
    int config(void);
    int getType(void);
    void destroy(void);

    QString getName(void) const { return m_plugName; }

  private:
    bool        m_enabled {true};
    int         m_position {0};
    QString     m_plugName;
    QStringList m_features;
};

// Finds the plug-ins of the plug-in directory, initialises them at
// construction and runs, configures and destroys them by name. Used from
// the UI thread only; the core context owns the one a program sets.
class ZBASE_PUBLIC ZorvPluginManager
{
  public:
    ZorvPluginManager(void);
    virtual ~ZorvPluginManager();

    ZorvPluginManager(const ZorvPluginManager &) = delete;
    ZorvPluginManager &operator=(const ZorvPluginManager &) = delete;

    bool init_plugin(const QString &plugname);
    // These three answer true on failure, false on success.
    bool run_plugin(const QString &plugname);
    bool config_plugin(const QString &plugname);
    // False when the plug-in cannot be initialised. The plug-in stays
    // known and loaded afterwards.
    bool destroy_plugin(const QString &plugname);

    ZorvPlugin *GetPlugin(const QString &plugname);

    void DestroyAllPlugins(void);

  private:
    // The plug-in of the name, initialised on first use; null, with a line
    // that names the operation, when that fails.
    ZorvPlugin *FindOrInit(const QString &plugname, const char *operation);

    QHash<QString, ZorvPlugin *> m_dict;        // owning, by library path
    QMap<QString, ZorvPlugin *>  m_moduleMap;   // the same, by library path
};

#endif // ZORVPLUGIN_H
