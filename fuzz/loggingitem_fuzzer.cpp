// The log item wire form as the log server reads it from any client:
// decode, encode again, and the second decode must give the same item.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QByteArray>

#include "fuzzcommon.h"
#include "logger/loggingitem.h"

namespace {

bool SameItem(const LoggingItem *a, const LoggingItem *b)
{
    return a->pid() == b->pid() && a->tid() == b->tid() &&
           a->threadId() == b->threadId() && a->usec() == b->usec() &&
           a->line() == b->line() && a->type() == b->type() &&
           a->level() == b->level() && a->facility() == b->facility() &&
           a->epoch() == b->epoch() &&
           strcmp(a->fileChars(), b->fileChars()) == 0 &&
           strcmp(a->functionChars(), b->functionChars()) == 0 &&
           a->threadName() == b->threadName() &&
           a->appName() == b->appName() && a->table() == b->table() &&
           a->logFile() == b->logFile() &&
           strcmp(a->messageChars(), b->messageChars()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray json(reinterpret_cast<const char *>(data),
                    static_cast<int>(size));
    LoggingItem *first = LoggingItem::create(json);
    QByteArray wire = first->toJson();
    LoggingItem *second = LoggingItem::create(wire);
    // Texts with a NUL byte end there in the fixed-size fields; compare the
    // third round against the second, which holds no such byte any more.
    LoggingItem *third = LoggingItem::create(second->toJson());
    if (!SameItem(second, third))
        abort();
    first->DecrRef();
    second->DecrRef();
    third->DecrRef();
    return 0;
}
