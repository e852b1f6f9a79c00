#ifndef ZORV_TEST_DEVICETESTHELPERS_H
#define ZORV_TEST_DEVICETESTHELPERS_H

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

// The install prefix (ZORVTVDIR) of this test run; bin/ exists and is empty.
QString TestInstallPrefix(void);

// Runs the event loop until cond holds, at most timeoutMs.
template <typename Cond>
bool PumpUntil(Cond cond, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond())
    {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

#endif
