#ifndef BACKENDLINK_H
#define BACKENDLINK_H

#include <QtGlobal>

#include "zorvbaseexp.h"

class QStringList;
class ZorvSocket;

// The program's link to its master backend as the clients in this layer
// (remote files) use it. The core context owns that link and sits above
// this layer; it installs the look-up at start-up.
class ZBASE_PUBLIC BackendLink
{
  public:
    virtual ~BackendLink();

    // The version handshake on a connected socket.
    virtual bool CheckProtoVersion(ZorvSocket *socket, uint timeout_ms,
                                   bool error_dialog_desired) = 0;
    // Sends the list to the master backend and replaces it with the reply;
    // false for no reply, an empty one or "ERROR".
    virtual bool SendReceiveStringList(QStringList &strlist) = 0;

    // The program's link; null while it has none (before its core context
    // exists, or in a program without one).
    static BackendLink *Current(void);
    using Lookup = BackendLink *(*)(void);
    // Returns the look-up it replaces; null removes it.
    static Lookup InstallLookup(Lookup lookup);
};

#endif // BACKENDLINK_H
