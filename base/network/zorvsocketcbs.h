#ifndef ZORVSOCKETCBS_H
#define ZORVSOCKETCBS_H

#include "zorvbaseexp.h"

class ZorvSocket;

// Receiver of the events of one protocol connection. The callbacks run on
// the socket's thread (connected also inside the constructor for a socket
// built on an accepted descriptor) and may call back into the socket.
class ZBASE_PUBLIC ZorvSocketCBs
{
  public:
    virtual ~ZorvSocketCBs();
    virtual void connected(ZorvSocket *socket) = 0;
    virtual void error(ZorvSocket *socket, int err);
    virtual void readyRead(ZorvSocket *socket) = 0;
    virtual void connectionFailed(ZorvSocket *socket) = 0;
    virtual void connectionClosed(ZorvSocket *socket) = 0;
};

#endif // ZORVSOCKETCBS_H
