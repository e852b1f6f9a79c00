#include "logger/loglink.h"
#include "logger/loglink_p.h"

#include <atomic>

#include <QDateTime>
#include <QMutexLocker>
#include <QWaitCondition>

#include "logger/loggingitem.h"

namespace
{
std::atomic<int> s_linkPort {35327};
std::atomic<int> s_linkSecondMs {1000};

QMutex             s_localLock;
QWaitCondition     s_localChanged;
// Nobody has started a server yet counts as starting: the server
// program's logger may begin before its server.
bool               s_localStarting {true};
nzmqt::ZMQContext *s_localContext {nullptr};
} // namespace

void logLinkSetPort(int port)      { s_linkPort = port; }
int  logLinkPort(void)             { return s_linkPort; }
void logLinkSetSecondMs(int ms)    { if (ms > 0) s_linkSecondMs = ms; }
int  logLinkSecondMs(void)         { return s_linkSecondMs; }

qint64 logLinkNow(void)
{
    if (s_linkSecondMs == 1000)
    {
        qlonglong epoch = 0;
        uint usec = 0;
        logTimeStamp(&epoch, &usec);
        return epoch;
    }
    return QDateTime::currentMSecsSinceEpoch() / s_linkSecondMs;
}

void logLinkLocalServerStarting(void)
{
    QMutexLocker locker(&s_localLock);
    s_localStarting = true;
    s_localContext = nullptr;
}

void logLinkLocalServerReady(nzmqt::ZMQContext *context)
{
    QMutexLocker locker(&s_localLock);
    s_localStarting = false;
    s_localContext = context;
    s_localChanged.wakeAll();
}

nzmqt::ZMQContext *logLinkWaitForLocalServer(void)
{
    QMutexLocker locker(&s_localLock);
    while (s_localStarting)
        s_localChanged.wait(&s_localLock);
    return s_localContext;
}
