// Child of the download-manager tests: leaves a request on the wire (to a
// listener that accepts and never answers) and returns from main, so the
// manager is shut down by the exit handlers after the application object
// is gone. It must end. argv[1] is the configuration directory.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>

#include "network/zorvdownloadmanager.h"

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    qputenv("ZORVCONFDIR", argv[1]);
    QCoreApplication app(argc, argv);

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 3;

    const QString url = QString("http://127.0.0.1:%1/never").arg(ntohs(addr.sin_port));
    GetZorvDownloadManager()->queueDownload(url, QString(), &app);

    // The request is on the wire once the connection is made.
    pollfd pfd {fd, POLLIN, 0};
    if (::poll(&pfd, 1, 10000) != 1)
        return 4;
    int conn = ::accept(fd, nullptr, nullptr);
    usleep(300000);   // well into the queue thread's turn
    (void)conn;       // stays open until the process ends
    return 0;
}
