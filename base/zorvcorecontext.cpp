#include "zorvcorecontext.h"

#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QHostAddress>
#include <QNetworkInterface>

#include <cstdlib>

#include "mdbmanager.h"
#include "mthread.h"
#include "zorvdb.h"
#include "zorvdbparams.h"
#include "zorvlocale.h"
#include "zorvlogging.h"
#include "zorvsystemlegacy.h"

#define LOC QString("ZorvCoreContext: ")

ZorvCoreContext *gCoreContext = nullptr;

namespace
{
// Fixed when the libraries are built; host programs pass the same text.
const QString kLibraryBinaryVersion { "0.1" };
}

class ZorvCoreContextPrivate
{
  public:
    ZorvCoreContextPrivate(const QString &binversion, QObject *guiContext)
        : m_guiContext(guiContext),
          m_appBinaryVersion(binversion),
          m_database(GetZorvDB()),
          m_uiThread(QThread::currentThread())
    {
    }

    ~ZorvCoreContextPrivate()
    {
        delete m_locale;
        m_locale = nullptr;

        ShutdownZorvSystemLegacy();

        MThread::Cleanup();

        GetZorvDB()->GetDBManager()->CloseDatabases();

        if (m_database)
        {
            DestroyZorvDB();
            m_database = nullptr;
        }

        loggingDeregisterThread();
    }

    QObject          *m_guiContext {nullptr};
    QPointer<QObject> m_guiObject;
    QString           m_appBinaryVersion;

    QMutex            m_localHostLock;
    QString           m_localHostname;

    ZorvDB           *m_database {nullptr};
    QThread          *m_uiThread {nullptr};

    QMutex            m_languageLock;
    QString           m_language;
    ZorvLocale       *m_locale {nullptr};

    bool              m_isExiting {false};
};

ZorvCoreContext::ZorvCoreContext(const QString &binversion,
                                 QObject *guiContext)
    : d(new ZorvCoreContextPrivate(binversion, guiContext))
{
    MThread::ThreadSetup("CoreContext");

    QDateTime now = QDateTime::currentDateTime();
    std::srand(static_cast<uint>(QDateTime::currentDateTimeUtc().toSecsSinceEpoch()) ^
           static_cast<uint>(now.time().msec()));
}

ZorvCoreContext::~ZorvCoreContext()
{
    delete d;
    d = nullptr;
}

bool ZorvCoreContext::Init(void)
{
    if (!d)
    {
        LOG(VB_GENERAL, LOG_EMERG, LOC + "Init() Out-of-memory");
        return false;
    }

    if (d->m_appBinaryVersion != kLibraryBinaryVersion)
    {
        LOG(VB_GENERAL, LOG_CRIT,
            QString("Application binary version (%1) does not match "
                    "libraries (%2)")
                .arg(d->m_appBinaryVersion, kLibraryBinaryVersion));
        LOG(VB_GENERAL, LOG_WARNING,
            tr("This application is not compatible with the installed "
               "ZorvTV libraries. Please recompile after a make distclean"));
        return false;
    }
    return true;
}

void ZorvCoreContext::SetLocalHostname(const QString &hostname)
{
    QMutexLocker locker(&d->m_localHostLock);
    d->m_localHostname = hostname;
    d->m_database->SetLocalHostname(hostname);
}

QString ZorvCoreContext::GetHostName(void)
{
    QMutexLocker locker(&d->m_localHostLock);
    QString tmp = d->m_localHostname;
    tmp.detach();
    return tmp;
}

bool ZorvCoreContext::IsUIThread(void)
{
    return QThread::currentThread() == d->m_uiThread;
}

void ZorvCoreContext::SetGUIObject(QObject *gui)
{
    d->m_guiObject = gui;
}

bool ZorvCoreContext::HasGUI(void) const
{
    return !d->m_guiObject.isNull();
}

QObject *ZorvCoreContext::GetGUIObject(void)
{
    return d->m_guiObject;
}

void ZorvCoreContext::SetExiting(bool exiting)
{
    d->m_isExiting = exiting;
}

bool ZorvCoreContext::IsExiting(void)
{
    return d->m_isExiting;
}

ZorvDB *ZorvCoreContext::GetDB(void)
{
    return d->m_database;
}

MDBManager *ZorvCoreContext::GetDBManager(void)
{
    return d->m_database->GetDBManager();
}

DatabaseParams ZorvCoreContext::GetDatabaseParams(void)
{
    return d->m_database->GetDatabaseParams();
}

bool ZorvCoreContext::IsDatabaseIgnored(void) const
{
    return d->m_database->IsDatabaseIgnored();
}

QString ZorvCoreContext::GetSetting(const QString &key,
                                    const QString &defaultval)
{
    return d->m_database->GetSetting(key, defaultval);
}

int ZorvCoreContext::GetNumSetting(const QString &key, int defaultval)
{
    return d->m_database->GetNumSetting(key, defaultval);
}

double ZorvCoreContext::GetFloatSetting(const QString &key, double defaultval)
{
    return d->m_database->GetFloatSetting(key, defaultval);
}

QString ZorvCoreContext::GetSettingOnHost(const QString &key,
                                          const QString &host,
                                          const QString &defaultval)
{
    return d->m_database->GetSettingOnHost(key, host, defaultval);
}

int ZorvCoreContext::GetNumSettingOnHost(const QString &key,
                                         const QString &host, int defaultval)
{
    return d->m_database->GetNumSettingOnHost(key, host, defaultval);
}

void ZorvCoreContext::SaveSetting(const QString &key, int newValue)
{
    d->m_database->SaveSetting(key, newValue);
}

void ZorvCoreContext::SaveSetting(const QString &key, const QString &newValue)
{
    d->m_database->SaveSetting(key, newValue);
}

bool ZorvCoreContext::SaveSettingOnHost(const QString &key,
                                        const QString &newValue,
                                        const QString &host)
{
    return d->m_database->SaveSettingOnHost(key, newValue, host);
}

void ZorvCoreContext::OverrideSettingForSession(const QString &key,
                                                const QString &value)
{
    d->m_database->OverrideSettingForSession(key, value);
}

void ZorvCoreContext::ClearOverrideSettingForSession(const QString &key)
{
    d->m_database->ClearOverrideSettingForSession(key);
}

void ZorvCoreContext::ClearSettingsCache(const QString &key)
{
    d->m_database->ClearSettingsCache(key);
}

void ZorvCoreContext::ActivateSettingsCache(bool activate)
{
    d->m_database->ActivateSettingsCache(activate);
}

QLocale ZorvCoreContext::GetQLocale(void)
{
    QMutexLocker locker(&d->m_languageLock);
    if (!d->m_locale)
        d->m_locale = new ZorvLocale(QString());
    return d->m_locale->ToQLocale();
}

QString ZorvCoreContext::GetLanguageAndVariant(void)
{
    QMutexLocker locker(&d->m_languageLock);
    if (d->m_language.isEmpty())
        d->m_language = GetSetting("Language", "en_US").toLower();
    return d->m_language;
}

QString ZorvCoreContext::GetLanguage(void)
{
    return GetLanguageAndVariant().left(2);
}

void ZorvCoreContext::ResetLanguage(void)
{
    QMutexLocker locker(&d->m_languageLock);
    d->m_language.clear();
}

namespace
{
// Whether this machine has an address of the protocol to listen on.
bool hasListenAddress(QAbstractSocket::NetworkLayerProtocol protocol)
{
    const QList<QHostAddress> addrs = QNetworkInterface::allAddresses();
    for (const QHostAddress &addr : addrs)
    {
        if (addr.protocol() == protocol)
            return true;
    }
    return false;
}
}

QString ZorvCoreContext::GetBackendServerIP(void)
{
    return GetBackendServerIP(GetHostName());
}

QString ZorvCoreContext::GetBackendServerIP(const QString &host)
{
    QString addr6;
    QString addr4;
    if (hasListenAddress(QAbstractSocket::IPv6Protocol))
        addr6 = GetSettingOnHost("BackendServerIP6", host, "");
    if (hasListenAddress(QAbstractSocket::IPv4Protocol))
        addr4 = GetSettingOnHost("BackendServerIP", host, "");

    if (addr6.isEmpty())
    {
        if (addr4.isEmpty())
            LOG(VB_GENERAL, LOG_ERR, LOC + "No address defined for host: " + host);
        return addr4;
    }

    if (QHostAddress(addr6) == QHostAddress(QHostAddress::LocalHostIPv6) &&
        !addr4.isEmpty() &&
        QHostAddress(addr4) != QHostAddress(QHostAddress::LocalHost))
    {
        return addr4;
    }
    return addr6;
}
