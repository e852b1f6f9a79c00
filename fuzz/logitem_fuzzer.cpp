// Reads arbitrary bytes as the wire form of a log item, as the log server
// does with whatever a local client sends. What the item then writes must
// be JSON with the sixteen members, and reading that back must give the
// same item again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "logger/loggingitem.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    LoggingItem *item = LoggingItem::create(json);
    const QByteArray wire = item->toJson();
    item->DecrRef();

    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(wire, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().size() != 16)
    {
        fprintf(stderr, "Wire form is not the sixteen members: %s\n",
                wire.constData());
        abort();
    }

    LoggingItem *back = LoggingItem::create(wire);
    const QByteArray again = back->toJson();
    back->DecrRef();
    if (again != wire)
    {
        fprintf(stderr, "Round trip changed the item:\n%s\n%s\n",
                wire.constData(), again.constData());
        abort();
    }
    return 0;
}
