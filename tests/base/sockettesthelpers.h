#ifndef ZORV_TEST_SOCKETTESTHELPERS_H
#define ZORV_TEST_SOCKETTESTHELPERS_H

#include <QByteArray>
#include <QString>
#include <QThread>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "outputcapture.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

// Console logging of the given categories at info level, for tests that
// look for log lines; the first start of the run wins.
inline void StartTestConsoleLog(uint64_t mask)
{
    verboseMask |= VB_GENERAL | mask;
    logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
    if (logLevel < LOG_INFO)
        logLevel = LOG_INFO;
}

// Runs fn and returns the console lines logged meanwhile: marker lines
// before and after show that everything in between has been written.
inline QByteArray LoggedDuring(const std::function<void()> &fn)
{
    static int s_marker = 0;
    ++s_marker;
    const QByteArray before = QString("socktest-before-%1").arg(s_marker).toLatin1();
    const QByteArray after = QString("socktest-after-%1").arg(s_marker).toLatin1();
    OutputCapture capture(1);
    LOG(VB_GENERAL, LOG_INFO, QString(before));
    capture.WaitFor(before);
    fn();
    LOG(VB_GENERAL, LOG_INFO, QString(after));
    capture.WaitFor(after);
    const QByteArray all = capture.Stop();
    // Failures reported inside fn went into the capture: show them.
    if (::testing::Test::HasFailure())
        fprintf(stderr, "%s\n", all.constData());
    return all.mid(all.indexOf(before) + before.size());
}

// Bounded poll until cond holds.
template <typename Cond>
bool WaitFor(Cond cond, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        if (cond())
            return true;
        QThread::msleep(5);
    }
    return cond();
}

#endif
