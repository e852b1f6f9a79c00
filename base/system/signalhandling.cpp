#include "system/signalhandling.h"

#include <QMutexLocker>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// The numbers the system's signal lists are written in: those of the
// platform it was designed for, where abort is 22.
namespace
{
constexpr int kSigInterrupt = 2;
constexpr int kSigIllegal   = 4;
constexpr int kSigFloat     = 8;
constexpr int kSigSegFault  = 11;
constexpr int kSigTerminate = 15;
constexpr int kSigAbort     = 22;

constexpr int kMessageCount = 256;
constexpr int kMessageSize  = 128;

// Prepared before any signal can arrive: the handler may not format text.
char   s_messages[kMessageCount][kMessageSize];
size_t s_messageLengths[kMessageCount];

void BuildMessageTable(void)
{
    for (int i = 0; i < kMessageCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Signal %d", i);
        std::snprintf(s_messages[i], kMessageSize, "Handling %s\n", name);
        s_messageLengths[i] = std::strlen(s_messages[i]);
    }
}

// Restores the default action of a signal from inside the handler.
void RestoreDefault(int signum)
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(signum, &sa, nullptr);
}
} // namespace

QList<int> SignalHandler::s_defaultHandlerList;
SignalHandler *SignalHandler::s_singleton = nullptr;
QMutex SignalHandler::s_singletonLock;
volatile bool SignalHandler::s_exit_program = false;
int SignalHandler::sigFd[2] = {0, 0};

SignalHandler::SignalHandler(QList<int> &signallist, QObject *parent)
    : QObject(parent)
{
    (void)signallist;
    s_exit_program = false;

    BuildMessageTable();

    if (s_defaultHandlerList.isEmpty())
    {
        s_defaultHandlerList << kSigInterrupt << kSigTerminate << kSigSegFault
                             << kSigAbort << kSigFloat << kSigIllegal;
    }
}

SignalHandler::~SignalHandler()
{
    s_singleton = nullptr;
}

void SignalHandler::Init(QList<int> &signallist, QObject *parent)
{
    QMutexLocker locker(&s_singletonLock);
    if (!s_singleton)
        s_singleton = new SignalHandler(signallist, parent);
}

void SignalHandler::Done(void)
{
    QMutexLocker locker(&s_singletonLock);
    delete s_singleton;
}

void SignalHandler::SetHandler(int signum, SigHandlerFunc handler)
{
    QMutexLocker locker(&s_singletonLock);
    if (s_singleton)
        s_singleton->SetHandlerPrivate(signum, handler);
}

void SignalHandler::SetHandlerPrivate(int signum, SigHandlerFunc handler)
{
    // Nothing is caught in this build, so there is nothing to attach to.
    (void)signum;
    (void)handler;
}

void SignalHandler::handleSignal(void)
{
}

void SignalHandler::signalHandler(int signum, siginfo_t *info, void *context)
{
    (void)info;
    (void)context;

    // The record: the number, then room the event-loop side reads as zero.
    unsigned char record[24] {};
    const int32_t number = signum;
    std::memcpy(record, &number, sizeof(number));

    // Descriptor 0 means the pair was never opened: it would be the
    // program's standard input, not a pipe of ours.
    if (sigFd[0] > 0)
    {
        size_t done = 0;
        while (done < sizeof(record))
        {
            ssize_t written = ::write(sigFd[0], record + done,
                                      sizeof(record) - done);
            if (written < 0)
                break;
            done += static_cast<size_t>(written);
        }
    }

    switch (signum)
    {
        case kSigInterrupt:
        case kSigTerminate:
            RestoreDefault(signum);
            break;
        case kSigIllegal:
        case kSigFloat:
        case kSigSegFault:
        case kSigAbort:
            RestoreDefault(signum);
            ::sleep(1);
            if (!s_exit_program && signum >= 0 && signum < kMessageCount)
            {
                ssize_t ignored = ::write(2, s_messages[signum],
                                          s_messageLengths[signum]);
                (void)ignored;
            }
            ::raise(signum);
            break;
        default:
            break;
    }
}
