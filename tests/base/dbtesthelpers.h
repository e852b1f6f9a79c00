#ifndef ZORV_TEST_DBTESTHELPERS_H
#define ZORV_TEST_DBTESTHELPERS_H

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>

#include "database/mdbmanager.h"
#include "heldclock.h"
#include "hooks/zorvclock.h"
#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

namespace dbtest
{
// The console logger, started once for the run, so that a test can watch
// for a message with an OutputCapture of descriptor 1.
inline void StartConsoleLogging(void)
{
    verboseMask |= VB_GENERAL;
    if (logLevel < LOG_INFO)
        logLevel = LOG_INFO;
    logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
}

// Turns on more categories and a level for one scope.
class LogScope
{
  public:
    LogScope(uint64_t mask, int level)
        : m_mask(verboseMask), m_level(logLevel)
    {
        StartConsoleLogging();
        verboseMask |= mask;
        logLevel = level;
    }
    ~LogScope()
    {
        verboseMask = m_mask;
        logLevel = m_level;
    }

  private:
    uint64_t m_mask;
    int      m_level;
};

// The core context of the tests lives on the main thread, which makes the
// main thread the UI thread.
inline void EnsureCoreContext(void)
{
    if (!gCoreContext)
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
    if (gCoreContext->GetHostName().isEmpty())
        gCoreContext->SetLocalHostname("zorvtesthost");
}

// The pool's clock, moved by hand while a scope lasts.
using FakeClock = HeldClock;

// The logger writes from its own thread, so lines logged before a capture
// began can still arrive in it. A test logs a marker once its capture runs
// and looks only at what follows the marker.
inline QByteArray LogMarker(int serial)
{
    QByteArray marker = "---- test marker " + QByteArray::number(serial);
    LOG(VB_GENERAL, LOG_ERR, QString::fromLatin1(marker));
    return marker;
}

inline QByteArray After(const QByteArray &text, const QByteArray &marker)
{
    int pos = text.indexOf(marker);
    return pos < 0 ? QByteArray() : text.mid(pos + marker.size());
}

inline QStringList ReadLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith('\n'))
        text.chop(1);
    return text.split('\n');
}
} // namespace dbtest

#endif
