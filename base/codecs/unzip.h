#ifndef UNZIP_H
#define UNZIP_H

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"

class QDir;
class QIODevice;
class UnZipState;

// Reads zip archives: lists their entries and extracts stored and deflated
// ones, traditionally encrypted or not, checking each against its CRC-32.
// Diagnostics go to Qt's debug-message channel; results are ErrorCodes.
class ZBASE_PUBLIC UnZip
{
  public:
    enum ErrorCode
    {
        kZipOk = 0,
        kZipZlibInitFailed,
        kZipZlibFailed,
        kZipCannotOpen,
        kZipPartlyCorrupt,
        kZipCorrupt,
        kZipBadPassword,
        kZipNotOpen,
        kZipNotFound,
        kZipReadError,
        kZipWriteError,
        kZipSeekError,
        kZipMkdirError,
        kZipBadDevice,
        kZipBadArchive,
        kZipHeaderMismatch,
        kZipSkipped
    };

    enum ExtractionOption
    {
        kZipKeepPaths = 0x0001,
        kZipFlatten   = 0x0002
    };
    Q_DECLARE_FLAGS(ExtractionOptions, ExtractionOption)

    enum CompressionMethod
    {
        kEntryStored = 0,
        kEntryDeflated,
        kEntryOtherMethod
    };

    enum FileType
    {
        kEntryFile = 0,
        kEntryDirectory
    };

    struct ZBASE_PUBLIC EntryInfo
    {
        QString           name;
        QString           comment;
        quint32           compressedSize   {0};
        quint32           uncompressedSize {0};
        quint32           crc              {0};
        QDateTime         modified;
        CompressionMethod compression      {kEntryStored};
        FileType          kind             {kEntryFile};
        bool              encrypted        {false};
    };

    UnZip();
    virtual ~UnZip();
    UnZip(const UnZip &) = delete;
    UnZip &operator=(const UnZip &) = delete;

    bool isOpen(void) const;

    ErrorCode openArchive(const QString &filename);
    // Takes ownership of the device, also when opening fails.
    ErrorCode openArchive(QIODevice *device);
    void closeArchive(void);

    QString archiveComment(void) const;
    QString formatError(UnZip::ErrorCode c) const;

    bool contains(const QString &file) const;
    QStringList fileList(void) const;
    QList<EntryInfo> entryList(void) const;

    ErrorCode extractAll(const QString &dirname,
                         ExtractionOptions options = kZipKeepPaths);
    ErrorCode extractAll(const QDir &dir,
                         ExtractionOptions options = kZipKeepPaths);

    ErrorCode extractFile(const QString &filename, const QString &dirname,
                          ExtractionOptions options = kZipKeepPaths);
    ErrorCode extractFile(const QString &filename, const QDir &dir,
                          ExtractionOptions options = kZipKeepPaths);
    // Writes into a device the caller has opened and keeps.
    ErrorCode extractFile(const QString &filename, QIODevice *device,
                          ExtractionOptions options = kZipKeepPaths);

    ErrorCode extractFiles(const QStringList &filenames,
                           const QString &dirname,
                           ExtractionOptions options = kZipKeepPaths);
    ErrorCode extractFiles(const QStringList &filenames, const QDir &dir,
                           ExtractionOptions options = kZipKeepPaths);

    void setPassword(const QString &pwd);

  private:
    UnZipState *m_d {nullptr};
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UnZip::ExtractionOptions)

#endif // UNZIP_H
