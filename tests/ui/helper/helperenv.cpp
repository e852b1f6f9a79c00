#include "helperenv.h"

#include <QDir>
#include <unistd.h>
#include <cstdlib>

namespace {

struct HelperEnv
{
    HelperEnv()
    {
        m_root = QDir::tempPath() +
                 QString("/zorv-uihelper-%1").arg(::getpid());
        m_prefix = m_root + "/prefix";
        m_conf = m_root + "/conf";
        QDir().mkpath(m_prefix + "/share/zorvtv/themes");
        QDir().mkpath(m_conf);
        qputenv("ZORVTVDIR", m_prefix.toLocal8Bit());
        qputenv("ZORVCONFDIR", m_conf.toLocal8Bit());
        for (const char *var : {"http_proxy", "HTTP_PROXY", "https_proxy",
                                "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(var);
    }
    ~HelperEnv() { QDir(m_root).removeRecursively(); }

    QString m_root;
    QString m_prefix;
    QString m_conf;
};

HelperEnv &Env(void)
{
    static HelperEnv s_env;
    return s_env;
}

// Before main(): nothing has read the environment yet.
const bool s_ready = (Env(), true);

} // namespace

const QString &HelperPrefixDir(void) { return Env().m_prefix; }
const QString &HelperConfDir(void) { return Env().m_conf; }
