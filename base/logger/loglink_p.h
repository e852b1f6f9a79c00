#ifndef LOGLINK_P_H
#define LOGLINK_P_H

// Where the log-server program's own logger meets the server: the
// in-process endpoint is reachable only through the messaging context
// that bound it, so the server hands its context over here.

namespace nzmqt
{
class ZMQContext;
}

// The server is starting: waiting loggers go on waiting.
void logLinkLocalServerStarting(void);
// The server's sockets are set up (its context) or failed (null); also
// null when the server has stopped.
void logLinkLocalServerReady(nzmqt::ZMQContext *context);
// Returns once the server has set up its sockets or failed to.
nzmqt::ZMQContext *logLinkWaitForLocalServer(void);

#endif // LOGLINK_P_H
