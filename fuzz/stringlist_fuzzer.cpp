// Feeds arbitrary bytes to the protocol socket's string-list reader through
// a local socket pair: the whole input is written and the writing end
// closed, then lists are read until the reader gives up.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>
#include <QStringList>

#include "network/zorvsocket.h"
#include "fuzzcommon.h"

namespace
{
void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // The socket's thread runs an event loop of its own; the application
    // object gives the process the rest of what Qt expects.
    static int s_argc = 1;
    static char s_name[] = "fuzz_stringlist";
    static char *s_argv[] = { s_name, nullptr };
    static QCoreApplication *s_app = [] {
        qInstallMessageHandler(dropMessages);
        return new QCoreApplication(s_argc, s_argv);
    }();
    (void)s_app;
    // Sockets on the shared thread: one that lives for the whole run keeps
    // that thread from being stopped and started again for every input.
    static ZorvSocket *s_keeper = new ZorvSocket(-1, nullptr, true);
    (void)s_keeper;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        abort();
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::write(fds[1], data + done, size - done);
        if (n <= 0)
            abort();
        done += size_t(n);
    }
    ::close(fds[1]);

    auto *socket = new ZorvSocket(fds[0], nullptr, true);
    QStringList list;
    // Each list takes at least its 8-byte prefix: the loop ends.
    while (socket->ReadStringList(list, 200))
        (void)list.size();
    socket->DecrRef();
    return 0;
}
