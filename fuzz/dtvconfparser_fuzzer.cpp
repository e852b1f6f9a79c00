// Reads arbitrary bytes as a channel-list file for every tuner kind; the
// first byte picks the kind, so one input can also steer the line forms.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "dtvconfparser.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    static QTemporaryDir s_tmp(QDir::tempPath() + "/zorvfuzz-channels-XXXXXX");
    const QString path = s_tmp.filePath("channels.conf");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data + 1), int(size - 1));
    }

    auto type = DTVConfParser::cardtype_t(data[0] % 5);
    DTVConfParser parser(type, 1, path);
    DTVConfParser::return_t ret = parser.Parse();
    const DTVTransportList list = parser.GetChannels();
    for (const DTVTransport &transport : list)
    {
        (void)transport.toString();
        for (const DTVConfChannel &chan : transport.channels)
            (void)chan.toString();
    }
    // Every good line lands in the list; a clean parse of nothing is fine.
    if (ret != DTVConfParser::OK && ret != DTVConfParser::ERROR_PARSE)
        __builtin_trap();
    return 0;
}
