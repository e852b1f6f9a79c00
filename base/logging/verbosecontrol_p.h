#ifndef VERBOSECONTROL_P_H
#define VERBOSECONTROL_P_H

// What the logger and the log server need of the level table and the
// propagated options, beyond the public names.

#include <QString>

// The one-letter console mark of a level, '-' for one not in the table.
char logLevelGetMark(int level);
// What logStart hands on to child programs' command lines.
void logPropagateStore(bool propagate, int quiet, int facility, bool dblog,
                       const QString &path);

#endif // VERBOSECONTROL_P_H
