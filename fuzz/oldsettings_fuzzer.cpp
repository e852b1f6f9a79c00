// Reads arbitrary bytes as an old-style settings file and looks up, in
// each typed form, the keys its lines seem to name.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "database/oldsettings.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    static QTemporaryDir s_tmp(QDir::tempPath() + "/zorvfuzz-settings-XXXXXX");
    const QString path = s_tmp.filePath("settings.txt");
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }

    Settings settings(path);
    const QList<QByteArray> lines = bytes.split('\n');
    for (const QByteArray &line : lines)
    {
        const QString text = QString::fromLatin1(line);
        const int eq = text.indexOf('=');
        for (const QString &key : { text.left(eq), text.mid(4, eq - 4) })
        {
            (void)settings.GetSetting(key, "default");
            (void)settings.GetNumSetting(key, 7);
            (void)settings.GetFloatSetting(key, 0.5F);
        }
    }
    return 0;
}
