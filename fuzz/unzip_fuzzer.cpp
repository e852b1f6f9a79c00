// Opens arbitrary bytes as a zip archive held in memory, lists it and
// extracts it into a fresh directory, with and without the entries' paths,
// and each entry into memory. Whatever the names say, nothing may appear
// outside the extraction directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include "codecs/unzip.h"
#include "fuzzcommon.h"

namespace
{
// Extraction writes what the entries declare; beyond this the run would
// only measure the disk.
constexpr quint64 kMaxDeclared = 1024 * 1024;

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// Every file and directory below top, but the folders that lead to out,
// must lie inside out.
void checkConfined(const QString &top, const QString &out)
{
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System |
                              QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        if (out.startsWith(path + "/"))
            continue;
        if (path != out && !path.startsWith(out + "/"))
        {
            fprintf(stderr, "Extracted outside the destination: %s\n",
                    path.toLocal8Bit().constData());
            abort();
        }
        if (it.fileInfo().isSymLink())
        {
            fprintf(stderr, "Extraction made a link: %s\n",
                    path.toLocal8Bit().constData());
            abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    static QTemporaryDir s_tmp(QDir::tempPath() + "/zorvfuzz-unzip-XXXXXX");
    static bool s_init = [] { qInstallMessageHandler(dropMessages); return true; }();
    (void)s_init;

    auto *buffer = new QBuffer();
    buffer->setData(reinterpret_cast<const char *>(data), int(size));
    buffer->open(QIODevice::ReadOnly);

    UnZip zip;
    zip.setPassword("secret");
    zip.openArchive(buffer);
    if (!zip.isOpen())
        return 0;

    (void)zip.archiveComment();
    const QStringList names = zip.fileList();
    const QList<UnZip::EntryInfo> entries = zip.entryList();
    quint64 declared = 0;
    for (const UnZip::EntryInfo &e : entries)
        declared += e.uncompressedSize;
    if (declared > kMaxDeclared)
        return 0;

    // The run's directory sits one level below the temporary one, and the
    // destination one level below that: an escape of one or two levels
    // still lands where the check looks.
    const QString root = s_tmp.path() + "/run";
    const QString out = root + "/a/out";
    QDir().mkpath(out);
    zip.extractAll(out, UnZip::kZipKeepPaths);
    zip.extractAll(out, UnZip::kZipFlatten);
    for (const QString &name : names)
    {
        (void)zip.contains(name);
        QByteArray bytes;
        QBuffer sink(&bytes);
        sink.open(QIODevice::WriteOnly);
        zip.extractFile(name, &sink);
    }
    checkConfined(s_tmp.path(), out);
    QDir(root).removeRecursively();
    return 0;
}
