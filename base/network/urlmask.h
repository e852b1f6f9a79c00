#ifndef URLMASK_H
#define URLMASK_H

#include <QString>

#include "zorvbaseexp.h"

// A source name fit for log lines and error texts: when the name is a URL,
// its password and its query (which often carries a token) become "***";
// the user name stays, it is no secret and helps tell sources apart.
// Anything that is not a URL is returned unchanged. Only the code that
// opens the source may use the name unmasked.
ZBASE_PUBLIC QString MaskUrlSecrets(const QString &name);

#endif // URLMASK_H
