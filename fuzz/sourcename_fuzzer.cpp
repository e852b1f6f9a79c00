// Source names from users, backends and playlists as they are made fit
// for log lines: any text in, a name no longer than the masks allow out.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "network/urlmask.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                           static_cast<int>(size));

    const QString masked = MaskUrlSecrets(name);
    // At most the two masks are added.
    if (masked.size() > name.size() + 6)
        __builtin_trap();
    // Masking what is masked changes nothing more.
    if (MaskUrlSecrets(masked) != masked)
        __builtin_trap();
    return 0;
}
