#ifndef ZORVNETUTIL_H
#define ZORVNETUTIL_H

#include <QString>

#include "zorvbaseexp.h"

// True when a TCP connection to host and port succeeds; nothing is sent.
ZBASE_PUBLIC bool telnet(const QString &host, int port);

// Installs the process's HTTP proxy from http_proxy / HTTP_PROXY, or the
// first reachable system proxy.
ZBASE_PUBLIC void setHttpProxy(void);

#endif // ZORVNETUTIL_H
