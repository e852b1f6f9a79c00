#ifndef SIGNALHANDLING_H
#define SIGNALHANDLING_H

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>

#include <csignal>

#include "zorvbaseexp.h"

using SigHandlerFunc = void (*)(void);

// The process-wide place where a host program asks to hear about signals
// (interrupt, terminate and the fatal ones) and attaches functions to
// them. One instance at a time, made by Init and removed by Done. This
// build catches nothing: the object only keeps its tables, so no signal
// reaches the event loop through it and IsExiting stays false.
class ZBASE_PUBLIC SignalHandler : public QObject
{
    Q_OBJECT

  public:
    // The list is not used where nothing is caught.
    static void Init(QList<int> &signallist, QObject *parent = nullptr);
    static void Done(void);
    static void SetHandler(int signum, SigHandlerFunc handler);
    static bool IsExiting(void) { return s_exit_program; }

    // What a caught signal does: hands a record to the event loop through
    // sigFd, then lets the signal's default action end the process for
    // the fatal ones. Nothing routes signals here in this build.
    static void signalHandler(int signum, siginfo_t *info, void *context);

    // Interrupt, terminate, segmentation fault, abort, floating-point
    // error and illegal instruction, filled once by the first instance.
    static QList<int> s_defaultHandlerList;

  public slots:
    void handleSignal(void);

  private:
    SignalHandler(QList<int> &signallist, QObject *parent);
    ~SignalHandler() override;

    void SetHandlerPrivate(int signum, SigHandlerFunc handler);

    QMutex                     m_sigHandlerLock;
    QMap<int, SigHandlerFunc>  m_sigHandlerMap;

    static SignalHandler *s_singleton;
    static QMutex         s_singletonLock;
    static volatile bool  s_exit_program;
    static int            sigFd[2];
};

#endif // SIGNALHANDLING_H
