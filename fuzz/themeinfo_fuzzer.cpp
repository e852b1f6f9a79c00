// A theme's "themeinfo.xml" as a theme directory (or a theme download)
// may hold it: the bytes are written as the file of a theme directory and
// read, then every value is put into a display map.
#include <cstddef>
#include <cstdint>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "logging/zorvlogging.h"
#include "themeinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static QTemporaryDir *s_dir = nullptr;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Corrupt input logs at every step; the text is not under test.
    verboseMask = 0;
    new QCoreApplication(*argc, *argv);
    s_dir = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QFile file(s_dir->filePath("themeinfo.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();

    ThemeInfo info(s_dir->path());
    InfoMap map;
    info.ToMap(map);
    (void)info.IsWide();
    (void)info.GetPreviewPath();
    return 0;
}
