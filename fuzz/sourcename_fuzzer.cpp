// Source names from users, backends and playlists: the log-safe form of a
// name, the stream URL made from it and the playlist test on fetched bytes.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "HLS/hlsringbuffer.h"
#include "network/urlmask.h"
#include "streamingringbuffer.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data),
                           static_cast<int>(size));
    const QString name = QString::fromUtf8(bytes);

    const QString masked = MaskUrlSecrets(name);
    // Masking never grows a name by more than the two masks.
    if (masked.size() > name.size() + 6)
        __builtin_trap();
    (void)MaskUrlSecrets(masked);
    (void)StreamingRingBuffer::StreamUrl(name);
    (void)HLSRingBuffer::IsHTTPLiveStreaming(bytes);
    return 0;
}
