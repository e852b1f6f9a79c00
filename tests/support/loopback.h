#ifndef TESTS_SUPPORT_LOOPBACK_H
#define TESTS_SUPPORT_LOOPBACK_H

#include <cstdint>

// A TCP socket bound to 127.0.0.1 on a port the system chooses, listening
// when asked to. Gives the descriptor and stores the port, or gives -1.
// A bound socket that does not listen holds a port that refuses every
// connection and that nobody else can take.
int BindLoopback(bool listening, uint16_t *port);

// Sends every byte, retrying short writes and interruptions; false once the
// peer is gone. Never raises SIGPIPE.
bool SendAll(int fd, const char *data, int64_t size);

#endif // TESTS_SUPPORT_LOOPBACK_H
