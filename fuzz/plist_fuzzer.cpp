// Parses arbitrary bytes as a binary property list and looks up keys of
// the result. Writing the tree out is the XML target's job.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QVariant>

#include "codecs/plist.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    PList plist(bytes);

    for (const char *key : { "", "key", "0", "1" })
        (void)plist.GetValue(QString::fromLatin1(key));
    return 0;
}
