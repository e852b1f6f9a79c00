#ifndef DISEQC_P_H
#define DISEQC_P_H

// What the tree and its device kinds share in their log lines.

#include <cmath>
#include <climits>

#include <QString>

#include "logging/zorvlogging.h"

#define LOC QString("DiSEqCDevTree: ")

// The tail of a message about a failed frontend request.
inline QString DiSEqCErrorText(int err)
{
    return QString("\n\t\t\teno: ") + logStrerror(err);
}

// A stored value truncated toward zero without overflowing the
// conversion; values beyond the range stay beyond any valid port or
// position.
inline int DiSEqCTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

#endif // DISEQC_P_H
