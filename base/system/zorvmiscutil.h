#ifndef ZORVMISCUTIL_H
#define ZORVMISCUTIL_H

#include <QStringList>

#include "zorvbaseexp.h"

class QDir;
class QFile;

// Wraps every entry of the list, in place, to at most width characters
// (at least 5), breaking at blanks and hyphenating words that do not fit.
ZBASE_PUBLIC void wrapList(QStringList &list, int width);

// Splits a command line into a program and its arguments the way a user
// would write it, without a shell: blanks (space, tab, line feed) separate
// words; single quotes keep everything up to the next single quote; double
// quotes group, and inside them a backslash escapes only '"' and '\\';
// outside quotes a backslash takes the next character literally. Nothing
// is expanded. An unclosed quote, a trailing backslash or a line without
// words gives an empty list and sets *ok to false.
ZBASE_PUBLIC QStringList SplitCommandLine(const QString &line,
                                          bool *ok = nullptr);

// Indentation of XML dumps: four spaces per level.
ZBASE_PUBLIC QString xml_indent(uint level);

// Seconds since the system started; always true.
ZBASE_PUBLIC bool getUptime(long &uptime);
// Memory figures in MiB; not known on this platform, so always false.
ZBASE_PUBLIC bool getMemStats(int &totalMB, int &freeMB, int &totalVM,
                              int &freeVM);

// A quick guess whether a NUL-terminated byte string holds UTF-8.
ZBASE_PUBLIC bool hasUtf8(const char *str);

// One echo request with the given time-to-live; true when it was answered.
ZBASE_PUBLIC bool ping(const QString &host, int timeout);

// Copies src to dst in blocks (at least 1024 bytes, else 16384); opens
// what is not open yet. Bytes copied, or -1.
ZBASE_PUBLIC long long copy(QFile &dst, QFile &src, uint block_size = 0);

// Makes a fresh file (mode 0600) or directory in the temporary directory;
// the template only names the request in the error line and is returned
// when nothing could be made.
ZBASE_PUBLIC QString createTempFile(
    const QString &name_template = "/tmp/zorvtv_XXXXXX", bool dir = false);
ZBASE_PUBLIC bool makeFileAccessible(const QString &filename);

// Console prompts; a console that is not interactive gets the default.
ZBASE_PUBLIC QString getResponse(const QString &query, const QString &def);
ZBASE_PUBLIC int intResponse(const QString &query, int def);

// The final target of a chain of symbolic links, or a null text for a loop
// or a chain longer than maxLinks + 1.
ZBASE_PUBLIC QString getSymlinkTarget(const QString &start_file,
                                      QStringList *intermediaries = nullptr,
                                      unsigned maxLinks = 255);

ZBASE_PUBLIC bool IsMACAddress(const QString &MAC);
// Identifies a media file by its size and the words of its two ends:
// lower-case hexadecimal, "NULL" for an empty or unreadable file.
ZBASE_PUBLIC QString FileHash(const QString &filename);
ZBASE_PUBLIC bool WakeOnLAN(const QString &MAC);
// Test hook: where the wake-on-LAN datagram goes instead of the broadcast
// address (an empty address restores the broadcast).
ZBASE_PUBLIC void WakeOnLANSetDestinationForTesting(const QString &address,
                                                    quint16 port);

ZBASE_PUBLIC bool IsPulseAudioRunning(void);
ZBASE_PUBLIC bool zorv_nice(int val);
ZBASE_PUBLIC void zorv_yield(void);
ZBASE_PUBLIC bool zorv_ioprio(int val);

// Removes a directory tree; true when something could not be removed.
ZBASE_PUBLIC bool ZorvRemoveDirectory(QDir &aDir);

#endif // ZORVMISCUTIL_H
