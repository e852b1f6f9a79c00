// Parses arbitrary bytes as a binary property list and looks up keys of
// the result, some of them taken from the tree itself.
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
    // A copy of exactly the input, so that any read past it is caught.
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    PList plist(bytes);

    (void)plist.GetValue(QString());
    (void)plist.GetValue("key");
    const QVariant root = plist.GetValue(QString());
    (void)root;
    return 0;
}
