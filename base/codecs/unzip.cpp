#include "codecs/unzip.h"

#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QtDebug>

#include <zlib.h>

namespace
{
// Records and data move through two fixed buffers of this size.
constexpr qint64 kBufferSize = 262144;

constexpr int kCentralRecordSize = 46;  // with its signature
constexpr int kLocalHeaderSize   = 30;
constexpr int kEndRecordSize     = 22;
constexpr int kMaxCommentSize    = 65535;

const unsigned char kCentralSig[4]    = { 0x50, 0x4B, 0x01, 0x02 };
const unsigned char kLocalSig[4]      = { 0x50, 0x4B, 0x03, 0x04 };
const unsigned char kEndSig[4]        = { 0x50, 0x4B, 0x05, 0x06 };
const unsigned char kDescriptorSig[4] = { 0x50, 0x4B, 0x07, 0x08 };

inline quint16 getUShort(const unsigned char *p)
{
    return static_cast<quint16>(p[0] | (p[1] << 8));
}

inline quint32 getUInt(const unsigned char *p)
{
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) |
           (static_cast<quint32>(p[2]) << 16) |
           (static_cast<quint32>(p[3]) << 24);
}

inline bool hasSignature(const unsigned char *p, const unsigned char sig[4])
{
    return memcmp(p, sig, 4) == 0;
}

// The reader reports through Qt's debug channel, not the system log, so
// that host programs without logging can use it as well.
void zipDebug(const QString &msg)
{
    qDebug().noquote() << msg;
}
} // namespace

struct UnZipEntryRecord
{
    quint32       localHeaderOffset {0};
    qint64        dataOffset        {0};
    unsigned char flags[2]          {};
    quint16       compressionMethod {0};
    unsigned char modTime[2]        {};
    unsigned char modDate[2]        {};
    quint32       crc               {0};
    quint32       compressedSize    {0};
    quint32       uncompressedSize  {0};
    QString       comment;
    bool          confirmed         {false};

    bool isEncrypted(void) const { return (flags[0] & 0x01) != 0; }
    bool hasDataDescriptor(void) const { return (flags[0] & 0x08) != 0; }
};

using UnZipEntryMap = QMap<QString, UnZipEntryRecord *>;

class UnZipState
{
  public:
    UnZipState();
    ~UnZipState();
    UnZipState(const UnZipState &) = delete;
    UnZipState &operator=(const UnZipState &) = delete;

    UnZip::ErrorCode openArchive(QIODevice *dev);
    UnZip::ErrorCode seekToCentralDirectory(void);
    UnZip::ErrorCode parseCentralDirectoryRecord(void);
    UnZip::ErrorCode parseLocalHeaderRecord(const QString &path,
                                            UnZipEntryRecord &entry);
    void closeArchive(bool deleteDevice = true);

    UnZip::ErrorCode extractFile(const QString &path, UnZipEntryRecord &entry,
                                 const QDir &dir,
                                 UnZip::ExtractionOptions options);
    UnZip::ErrorCode extractFile(const QString &path, UnZipEntryRecord &entry,
                                 QIODevice *outDev);

    UnZip::ErrorCode testPassword(quint32 *keys, const UnZipEntryRecord &entry);
    static bool createDirectory(const QString &path);

    void initKeys(const QString &pwd, quint32 *keys) const;
    void updateKeys(quint32 *keys, int c) const;
    static int decryptByte(quint32 key2);
    void decryptBytes(quint32 *keys, unsigned char *buffer, qint64 count) const;

    static QDateTime convertDateTime(const unsigned char date[2],
                                     const unsigned char time[2]);

    QString         m_password;
    UnZipEntryMap  *m_headers      {nullptr};
    QIODevice      *m_device       {nullptr};
    unsigned char  *m_readBuffer   {nullptr};
    unsigned char  *m_inflateBuffer{nullptr};
    const z_crc_t  *m_crcTable     {nullptr};
    quint32         m_cdOffset     {0};
    quint16         m_cdEntryCount {0};
    QString         m_comment;
};

UnZipState::UnZipState()
    : m_readBuffer(new unsigned char[kBufferSize]()),
      m_inflateBuffer(new unsigned char[kBufferSize]()),
      m_crcTable(get_crc_table())
{
}

UnZipState::~UnZipState()
{
    closeArchive();
    delete[] m_readBuffer;
    delete[] m_inflateBuffer;
}

UnZip::ErrorCode UnZipState::openArchive(QIODevice *dev)
{
    m_device = dev;

    if (!m_device->isOpen() && !m_device->open(QIODevice::ReadOnly))
    {
        delete m_device;
        m_device = nullptr;
        zipDebug("Unable to open device for reading");
        return UnZip::kZipCannotOpen;
    }

    UnZip::ErrorCode ec = seekToCentralDirectory();
    if (ec != UnZip::kZipOk)
    {
        closeArchive();
        return ec;
    }

    if (m_cdEntryCount == 0)
        return UnZip::kZipOk;

    // The entry count of the end record is not trusted: the records are
    // read until something else than a central-record signature follows.
    for (;;)
    {
        if (m_device->read(reinterpret_cast<char *>(m_readBuffer), 4) != 4)
        {
            if (m_headers && !m_headers->isEmpty())
            {
                zipDebug("Corrupted zip archive. Some files might be extracted.");
                return UnZip::kZipPartlyCorrupt;
            }
            closeArchive();
            zipDebug("Corrupted or invalid zip archive");
            return UnZip::kZipCorrupt;
        }

        if (!hasSignature(m_readBuffer, kCentralSig))
            break;

        ec = parseCentralDirectoryRecord();
        if (ec != UnZip::kZipOk)
        {
            closeArchive();
            return ec;
        }
    }
    return UnZip::kZipOk;
}

UnZip::ErrorCode UnZipState::seekToCentralDirectory(void)
{
    const qint64 length = m_device->size();
    if (length < kEndRecordSize)
        return UnZip::kZipBadArchive;

    // The end record is followed by a comment of at most 65535 bytes, so
    // it lies within this many bytes of the end. Read them at once and
    // test every position, nearest to the end first.
    const qint64 window = qMin<qint64>(length, kEndRecordSize + kMaxCommentSize);
    if (!m_device->seek(length - window))
        return UnZip::kZipSeekError;
    if (m_device->read(reinterpret_cast<char *>(m_readBuffer), window) != window)
        return UnZip::kZipReadError;

    qint64 found = -1;
    for (qint64 p = window - kEndRecordSize; p >= 0; --p)
    {
        if (hasSignature(m_readBuffer + p, kEndSig))
        {
            found = p;
            break;
        }
    }
    if (found < 0)
        return UnZip::kZipBadArchive;

    const unsigned char *record = m_readBuffer + found;
    m_cdOffset = getUInt(record + 16);
    m_cdEntryCount = getUShort(record + 10);
    const quint16 commentLength = getUShort(record + 20);

    if (commentLength > 0)
    {
        const qint64 available = window - found - kEndRecordSize;
        if (commentLength > available)
            return UnZip::kZipReadError;
        const char *text = reinterpret_cast<const char *>(record + kEndRecordSize);
        m_comment = QString::fromUtf8(text, static_cast<int>(qstrnlen(text, commentLength)));
    }

    if (!m_device->seek(m_cdOffset))
        return UnZip::kZipSeekError;

    return UnZip::kZipOk;
}

UnZip::ErrorCode UnZipState::parseCentralDirectoryRecord(void)
{
    // The signature has been read into the first four bytes; b[k] is the
    // field at record offset k.
    const int rest = kCentralRecordSize - 4;
    if (m_device->read(reinterpret_cast<char *>(m_readBuffer) + 4, rest) != rest)
        return UnZip::kZipReadError;
    const unsigned char *b = m_readBuffer;

    const quint16 method        = getUShort(b + 10);
    const quint16 nameLength    = getUShort(b + 28);
    const quint16 extraLength   = getUShort(b + 30);
    const quint16 commentLength = getUShort(b + 32);

    bool skip = true;
    if (method != 0 && method != 8)
        zipDebug("Unsupported compression method. Skipping file.");
    else if (static_cast<signed char>(b[6]) > 27)
        zipDebug("Unsupported PKZip version. Skipping file.");
    else if (nameLength == 0)
        zipDebug("Skipping file with no name.");
    else
        skip = false;

    if (skip)
    {
        const qint64 next = m_device->pos() + nameLength + extraLength + commentLength;
        return m_device->seek(next) ? UnZip::kZipOk : UnZip::kZipSeekError;
    }

    if (m_device->read(reinterpret_cast<char *>(m_inflateBuffer), nameLength) != nameLength)
        return UnZip::kZipReadError;
    const QString filename =
        QString::fromLatin1(reinterpret_cast<const char *>(m_inflateBuffer), nameLength);

    auto *h = new UnZipEntryRecord;
    h->flags[0] = b[8];
    h->flags[1] = b[9];
    h->compressionMethod = method;
    h->modTime[0] = b[12];
    h->modTime[1] = b[13];
    h->modDate[0] = b[14];
    h->modDate[1] = b[15];
    h->crc = getUInt(b + 16);
    h->compressedSize = getUInt(b + 20);
    h->uncompressedSize = getUInt(b + 24);
    h->localHeaderOffset = getUInt(b + 42);

    if (extraLength > 0 && !m_device->seek(m_device->pos() + extraLength))
    {
        delete h;
        return UnZip::kZipSeekError;
    }

    if (commentLength > 0)
    {
        if (m_device->read(reinterpret_cast<char *>(m_inflateBuffer), commentLength) != commentLength)
        {
            delete h;
            return UnZip::kZipReadError;
        }
        h->comment = QString::fromLatin1(reinterpret_cast<const char *>(m_inflateBuffer),
                                         commentLength);
    }

    if (!m_headers)
        m_headers = new UnZipEntryMap;
    auto it = m_headers->find(filename);
    if (it != m_headers->end())
    {
        delete it.value();
        it.value() = h;
    }
    else
    {
        m_headers->insert(filename, h);
    }
    return UnZip::kZipOk;
}

UnZip::ErrorCode UnZipState::parseLocalHeaderRecord(const QString &path,
                                                    UnZipEntryRecord &entry)
{
    if (!m_device->seek(entry.localHeaderOffset))
        return UnZip::kZipSeekError;

    auto *buf = m_readBuffer;
    if (m_device->read(reinterpret_cast<char *>(buf), 4) != 4)
        return UnZip::kZipReadError;
    if (!hasSignature(buf, kLocalSig))
        return UnZip::kZipBadArchive;

    const int rest = kLocalHeaderSize - 4;
    if (m_device->read(reinterpret_cast<char *>(buf) + 4, rest) != rest)
        return UnZip::kZipReadError;
    const unsigned char *b = buf;  // b[k] is the field at local offset k

    if (getUShort(b + 8) != entry.compressionMethod)
        return UnZip::kZipHeaderMismatch;
    if (b[6] != entry.flags[0] || b[7] != entry.flags[1])
        return UnZip::kZipHeaderMismatch;
    if (b[10] != entry.modTime[0] || b[11] != entry.modTime[1])
        return UnZip::kZipHeaderMismatch;
    if (b[12] != entry.modDate[0] || b[13] != entry.modDate[1])
        return UnZip::kZipHeaderMismatch;

    const bool hasDescriptor = entry.hasDataDescriptor();
    if (!hasDescriptor)
    {
        if (getUInt(b + 14) != entry.crc ||
            getUInt(b + 18) != entry.compressedSize ||
            getUInt(b + 22) != entry.uncompressedSize)
            return UnZip::kZipHeaderMismatch;
    }

    const quint16 nameLength = getUShort(b + 26);
    const quint16 extraLength = getUShort(b + 28);
    if (nameLength == 0)
        return UnZip::kZipHeaderMismatch;

    if (m_device->read(reinterpret_cast<char *>(m_inflateBuffer), nameLength) != nameLength)
        return UnZip::kZipReadError;
    const QString filename =
        QString::fromLatin1(reinterpret_cast<const char *>(m_inflateBuffer), nameLength);
    if (filename != path)
    {
        zipDebug("Filename in local header mismatches.");
        return UnZip::kZipHeaderMismatch;
    }

    if (extraLength > 0 && !m_device->seek(m_device->pos() + extraLength))
        return UnZip::kZipSeekError;

    entry.dataOffset = m_device->pos();

    if (hasDescriptor)
    {
        if (!m_device->seek(m_device->pos() + entry.compressedSize))
            return UnZip::kZipSeekError;

        auto *d = m_inflateBuffer;
        if (m_device->read(reinterpret_cast<char *>(d), 4) != 4)
            return UnZip::kZipReadError;

        // The descriptor's own signature is optional: without it the four
        // bytes just read are already the CRC-32.
        if (hasSignature(d, kDescriptorSig))
        {
            if (m_device->read(reinterpret_cast<char *>(d), 12) != 12)
                return UnZip::kZipReadError;
        }
        else if (m_device->read(reinterpret_cast<char *>(d + 4), 8) != 8)
        {
            return UnZip::kZipReadError;
        }

        if (getUInt(d) != entry.crc || getUInt(d + 4) != entry.compressedSize ||
            getUInt(d + 8) != entry.uncompressedSize)
            return UnZip::kZipHeaderMismatch;
    }

    entry.confirmed = true;
    return UnZip::kZipOk;
}

void UnZipState::closeArchive(bool deleteDevice)
{
    if (!m_device)
        return;

    if (m_headers)
    {
        qDeleteAll(*m_headers);
        delete m_headers;
        m_headers = nullptr;
    }
    if (deleteDevice)
        delete m_device;
    m_device = nullptr;
    m_cdOffset = 0;
    m_cdEntryCount = 0;
    m_comment.clear();
}

UnZip::ErrorCode UnZipState::extractFile(const QString &path,
                                         UnZipEntryRecord &entry,
                                         const QDir &dir,
                                         UnZip::ExtractionOptions options)
{
    const bool flatten = options.testFlag(UnZip::kZipFlatten);

    // An entry must never lead outside the destination. Leading slashes
    // are only separators here: the names are joined to the destination.
    if (!flatten)
    {
        QString relative = path;
        while (relative.startsWith('/'))
            relative.remove(0, 1);
        const QString cleaned = QDir::cleanPath(relative);
        if (cleaned == ".." || cleaned.startsWith("../"))
            return UnZip::kZipCannotOpen;
    }

    const QString destination = dir.absolutePath();
    const int pos = path.lastIndexOf('/');

    if (path.endsWith('/'))
    {
        if (flatten)
            return UnZip::kZipOk;
        const QString directory =
            QString("%1/%2").arg(destination, QDir::cleanPath(path));
        if (!createDirectory(directory))
        {
            zipDebug(QString("Unable to create directory: %1").arg(directory));
            return UnZip::kZipMkdirError;
        }
        return UnZip::kZipOk;
    }

    QString targetDir = destination;
    QString fileName = path;
    if (pos > 0)
    {
        if (!flatten)
            targetDir = QString("%1/%2").arg(destination,
                                             QDir::cleanPath(path.left(pos)));
        if (!createDirectory(targetDir))
        {
            zipDebug(QString("Unable to create directory: %1").arg(targetDir));
            return UnZip::kZipMkdirError;
        }
        fileName = path.mid(pos + 1);
    }

    const QString outPath = QString("%1/%2").arg(targetDir, fileName);
    QFile outFile(outPath);
    if (!outFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        zipDebug(QString("Unable to open %1 for writing").arg(outPath));
        return UnZip::kZipCannotOpen;
    }

    const UnZip::ErrorCode ec = extractFile(path, entry, &outFile);
    outFile.close();

    if (ec != UnZip::kZipOk && !outFile.remove())
        zipDebug(QString("Unable to remove corrupted file: %1").arg(outPath));

    return ec;
}

UnZip::ErrorCode UnZipState::extractFile(const QString &path,
                                         UnZipEntryRecord &entry,
                                         QIODevice *outDev)
{
    if (!entry.confirmed)
    {
        const UnZip::ErrorCode ec = parseLocalHeaderRecord(path, entry);
        if (ec != UnZip::kZipOk)
            return ec;
    }

    if (!m_device->seek(entry.dataOffset))
        return UnZip::kZipSeekError;

    const bool encrypted = entry.isEncrypted();
    quint32 keys[3] = { 0, 0, 0 };
    qint64 length = entry.compressedSize;

    if (encrypted)
    {
        // Without room for the encryption header the entry is damaged;
        // the data length must not wrap around.
        UnZip::ErrorCode ec = UnZip::kZipCorrupt;
        if (length >= 12)
            ec = testPassword(keys, entry);
        if (ec != UnZip::kZipOk)
        {
            zipDebug(QString("Unable to decrypt %1").arg(path));
            return ec;
        }
        length -= 12;
    }

    if (length == 0)
        return entry.crc == 0 ? UnZip::kZipOk : UnZip::kZipCorrupt;

    auto *in = m_readBuffer;
    auto *inChar = reinterpret_cast<char *>(m_readBuffer);
    uLong myCRC = crc32(0L, Z_NULL, 0);
    qint64 remaining = length;

    if (entry.compressionMethod == 0)
    {
        while (remaining > 0)
        {
            const qint64 read = m_device->read(inChar, qMin(remaining, kBufferSize));
            if (read == 0)
                break;
            if (read < 0)
                return UnZip::kZipReadError;
            remaining -= read;

            if (encrypted)
                decryptBytes(keys, in, read);
            myCRC = crc32(myCRC, in, static_cast<uInt>(read));
            if (outDev->write(inChar, read) != read)
                return UnZip::kZipWriteError;
        }
    }
    else
    {
        z_stream zstr;
        memset(&zstr, 0, sizeof(zstr));
        if (inflateInit2(&zstr, -MAX_WBITS) != Z_OK)
            return UnZip::kZipZlibFailed;

        const quint64 declared = entry.uncompressedSize;
        quint64 total = 0;
        int zret = Z_OK;

        do
        {
            const qint64 read = m_device->read(inChar, qMin(remaining, kBufferSize));
            if (read == 0)
                break;
            if (read < 0)
            {
                inflateEnd(&zstr);
                return UnZip::kZipReadError;
            }
            remaining -= read;

            if (encrypted)
                decryptBytes(keys, in, read);

            zstr.next_in = in;
            zstr.avail_in = static_cast<uInt>(read);

            do
            {
                zstr.next_out = m_inflateBuffer;
                zstr.avail_out = static_cast<uInt>(kBufferSize);
                zret = inflate(&zstr, Z_NO_FLUSH);

                switch (zret)
                {
                    case Z_NEED_DICT:
                    case Z_DATA_ERROR:
                    case Z_MEM_ERROR:
                    case Z_STREAM_ERROR:
                        inflateEnd(&zstr);
                        return UnZip::kZipZlibFailed;
                    default:
                        break;
                }

                const qint64 produced = kBufferSize - zstr.avail_out;
                // More than the entry declares is a damaged or hostile
                // entry; stop before it can fill the disk.
                if (total + produced > declared)
                {
                    inflateEnd(&zstr);
                    return UnZip::kZipCorrupt;
                }
                total += produced;

                if (produced > 0)
                {
                    if (outDev->write(reinterpret_cast<char *>(m_inflateBuffer), produced) != produced)
                    {
                        inflateEnd(&zstr);
                        return UnZip::kZipWriteError;
                    }
                    myCRC = crc32(myCRC, m_inflateBuffer, static_cast<uInt>(produced));
                }
            } while (zstr.avail_out == 0 && zret != Z_STREAM_END);
        } while (zret != Z_STREAM_END && remaining > 0);

        inflateEnd(&zstr);
    }

    return (myCRC == entry.crc) ? UnZip::kZipOk : UnZip::kZipCorrupt;
}

UnZip::ErrorCode UnZipState::testPassword(quint32 *keys,
                                          const UnZipEntryRecord &entry)
{
    auto *header = m_readBuffer;
    if (m_device->read(reinterpret_cast<char *>(header), 12) != 12)
        return UnZip::kZipCorrupt;

    initKeys(m_password, keys);
    decryptBytes(keys, header, 12);

    // The last header byte repeats the high byte of the CRC, or of the
    // time when the CRC was not known while the entry was written.
    const unsigned char check = entry.hasDataDescriptor()
        ? entry.modTime[1] : static_cast<unsigned char>(entry.crc >> 24);
    return header[11] == check ? UnZip::kZipOk : UnZip::kZipSkipped;
}

bool UnZipState::createDirectory(const QString &path)
{
    // Walk up to the first part of the path that exists, then create the
    // missing parts downwards.
    QStringList missing;
    QString current = QDir::cleanPath(path);
    while (!QDir(current).exists())
    {
        const int s = current.lastIndexOf('/');
        if (s == 0 || s == -1)
            break;
        missing.prepend(current);
        current = current.left(s);
    }

    for (const QString &dir : qAsConst(missing))
    {
        // Another extraction may have made it in the meantime.
        if (!QDir().mkdir(dir) && !QDir(dir).exists())
        {
            zipDebug(QString("Unable to create directory: %1").arg(dir));
            return false;
        }
    }
    return true;
}

void UnZipState::initKeys(const QString &pwd, quint32 *keys) const
{
    keys[0] = 305419896L;
    keys[1] = 591751049L;
    keys[2] = 878082192L;

    const QByteArray pwdBytes = pwd.toLatin1();
    for (const char c : pwdBytes)
        updateKeys(keys, static_cast<unsigned char>(c));
}

void UnZipState::updateKeys(quint32 *keys, int c) const
{
    keys[0] = m_crcTable[(keys[0] ^ c) & 0xff] ^ (keys[0] >> 8);
    keys[1] += keys[0] & 0xff;
    keys[1] = keys[1] * 134775813L + 1;
    keys[2] = m_crcTable[(keys[2] ^ (keys[1] >> 24)) & 0xff] ^ (keys[2] >> 8);
}

int UnZipState::decryptByte(quint32 key2)
{
    const quint32 temp = (key2 & 0xffff) | 2;
    return static_cast<int>(((temp * (temp ^ 1)) >> 8) & 0xff);
}

void UnZipState::decryptBytes(quint32 *keys, unsigned char *buffer,
                              qint64 count) const
{
    for (qint64 i = 0; i < count; ++i)
    {
        const int c = buffer[i] ^ decryptByte(keys[2]);
        updateKeys(keys, c);
        buffer[i] = static_cast<unsigned char>(c);
    }
}

QDateTime UnZipState::convertDateTime(const unsigned char date[2],
                                      const unsigned char time[2])
{
    const quint16 d = getUShort(date);
    const quint16 t = getUShort(time);

    const QDate qdate(1980 + (d >> 9), (d >> 5) & 0x0F, d & 0x1F);
    const QTime qtime(t >> 11, (t >> 5) & 0x3F, (t & 0x1F) * 2);
    if (!qdate.isValid() || !qtime.isValid())
        return QDateTime();
    return QDateTime(qdate, qtime, Qt::UTC);
}

// ---------------------------------------------------------------------------

UnZip::UnZip() : m_d(new UnZipState)
{
}

UnZip::~UnZip()
{
    closeArchive();
    delete m_d;
}

bool UnZip::isOpen(void) const
{
    return m_d->m_device != nullptr;
}

UnZip::ErrorCode UnZip::openArchive(const QString &filename)
{
    auto *file = new QFile(filename);

    if (!file->exists())
    {
        delete file;
        return kZipNotFound;
    }

    if (!file->open(QIODevice::ReadOnly))
    {
        delete file;
        return kZipCannotOpen;
    }

    return openArchive(file);
}

UnZip::ErrorCode UnZip::openArchive(QIODevice *device)
{
    if (!device)
    {
        zipDebug("Invalid device.");
        return kZipBadDevice;
    }

    // Reopening on the device already held must not delete it.
    m_d->closeArchive(device != m_d->m_device);
    return m_d->openArchive(device);
}

void UnZip::closeArchive(void)
{
    m_d->closeArchive();
}

QString UnZip::archiveComment(void) const
{
    return isOpen() ? m_d->m_comment : QString();
}

QString UnZip::formatError(UnZip::ErrorCode c) const
{
    const char *text = nullptr;
    switch (c)
    {
        case kZipOk:
            text = QT_TRANSLATE_NOOP("UnZip", "ZIP operation completed successfully.");
            break;
        case kZipZlibInitFailed:
            text = QT_TRANSLATE_NOOP("UnZip", "Failed to initialize or load zlib library.");
            break;
        case kZipZlibFailed:
            text = QT_TRANSLATE_NOOP("UnZip", "zlib library error.");
            break;
        case kZipCannotOpen:
            text = QT_TRANSLATE_NOOP("UnZip", "Unable to create or open file.");
            break;
        case kZipPartlyCorrupt:
            text = QT_TRANSLATE_NOOP("UnZip", "Partially corrupted archive. Some files might be extracted.");
            break;
        case kZipCorrupt:
            text = QT_TRANSLATE_NOOP("UnZip", "Corrupted archive.");
            break;
        case kZipBadPassword:
            text = QT_TRANSLATE_NOOP("UnZip", "Wrong password.");
            break;
        case kZipNotOpen:
            text = QT_TRANSLATE_NOOP("UnZip", "No archive has been created yet.");
            break;
        case kZipNotFound:
            text = QT_TRANSLATE_NOOP("UnZip", "File or directory does not exist.");
            break;
        case kZipReadError:
            text = QT_TRANSLATE_NOOP("UnZip", "File read error.");
            break;
        case kZipWriteError:
            text = QT_TRANSLATE_NOOP("UnZip", "File write error.");
            break;
        case kZipSeekError:
            text = QT_TRANSLATE_NOOP("UnZip", "File seek error.");
            break;
        case kZipMkdirError:
            text = QT_TRANSLATE_NOOP("UnZip", "Unable to create a directory.");
            break;
        case kZipBadDevice:
            text = QT_TRANSLATE_NOOP("UnZip", "Invalid device.");
            break;
        case kZipBadArchive:
            text = QT_TRANSLATE_NOOP("UnZip", "Invalid or incompatible zip archive.");
            break;
        case kZipHeaderMismatch:
            text = QT_TRANSLATE_NOOP("UnZip", "Inconsistent headers. Archive might be corrupted.");
            break;
        default:
            text = QT_TRANSLATE_NOOP("UnZip", "Unknown error.");
            break;
    }
    return QCoreApplication::translate("UnZip", text);
}

bool UnZip::contains(const QString &file) const
{
    return m_d->m_headers && m_d->m_headers->contains(file);
}

QStringList UnZip::fileList(void) const
{
    return m_d->m_headers ? m_d->m_headers->keys() : QStringList();
}

QList<UnZip::EntryInfo> UnZip::entryList(void) const
{
    QList<EntryInfo> list;
    if (!m_d->m_headers)
        return list;

    for (auto it = m_d->m_headers->cbegin(); it != m_d->m_headers->cend(); ++it)
    {
        const UnZipEntryRecord *h = it.value();
        EntryInfo info;
        info.name = it.key();
        info.comment = h->comment;
        info.compressedSize = h->compressedSize;
        info.uncompressedSize = h->uncompressedSize;
        info.crc = h->crc;
        info.modified = UnZipState::convertDateTime(h->modDate, h->modTime);
        if (h->compressionMethod == 0)
            info.compression = kEntryStored;
        else if (h->compressionMethod == 8)
            info.compression = kEntryDeflated;
        else
            info.compression = kEntryOtherMethod;
        info.kind = it.key().endsWith('/') ? kEntryDirectory : kEntryFile;
        info.encrypted = h->isEncrypted();
        list.append(info);
    }
    return list;
}

UnZip::ErrorCode UnZip::extractAll(const QString &dirname,
                                   ExtractionOptions options)
{
    return extractAll(QDir(dirname), options);
}

UnZip::ErrorCode UnZip::extractAll(const QDir &dir, ExtractionOptions options)
{
    if (!isOpen())
        return kZipNotOpen;
    if (!m_d->m_headers || m_d->m_headers->isEmpty())
        return kZipOk;

    bool failed = false;
    const QStringList names = m_d->m_headers->keys();
    for (const QString &name : names)
    {
        auto it = m_d->m_headers->find(name);
        if (it == m_d->m_headers->end())
            continue;

        const ErrorCode ec = m_d->extractFile(name, *it.value(), dir, options);
        if (ec == kZipCorrupt)
        {
            zipDebug(QString("Removing corrupted entry %1").arg(name));
            delete it.value();
            m_d->m_headers->erase(it);
        }
        if (ec != kZipOk)
            failed = true;
    }
    // One failed entry must not pass for a complete extraction.
    return failed ? kZipPartlyCorrupt : kZipOk;
}

UnZip::ErrorCode UnZip::extractFile(const QString &filename,
                                    const QString &dirname,
                                    ExtractionOptions options)
{
    return extractFile(filename, QDir(dirname), options);
}

UnZip::ErrorCode UnZip::extractFile(const QString &filename, const QDir &dir,
                                    ExtractionOptions options)
{
    if (!m_d->m_headers || !m_d->m_device)
        return kZipNotFound;
    auto it = m_d->m_headers->find(filename);
    if (it == m_d->m_headers->end())
        return kZipNotFound;
    return m_d->extractFile(filename, *it.value(), dir, options);
}

UnZip::ErrorCode UnZip::extractFile(const QString &filename, QIODevice *device,
                                    ExtractionOptions /*options*/)
{
    if (!device)
        return kZipBadDevice;
    if (!m_d->m_headers || !m_d->m_device)
        return kZipNotFound;
    auto it = m_d->m_headers->find(filename);
    if (it == m_d->m_headers->end())
        return kZipNotFound;
    return m_d->extractFile(filename, *it.value(), device);
}

UnZip::ErrorCode UnZip::extractFiles(const QStringList &filenames,
                                     const QString &dirname,
                                     ExtractionOptions options)
{
    return extractFiles(filenames, QDir(dirname), options);
}

UnZip::ErrorCode UnZip::extractFiles(const QStringList &filenames,
                                     const QDir &dir,
                                     ExtractionOptions options)
{
    for (const QString &name : filenames)
    {
        const ErrorCode ec = extractFile(name, dir, options);
        if (ec == kZipNotFound)
            continue;
        if (ec != kZipOk)
            return ec;
    }
    return kZipOk;
}

void UnZip::setPassword(const QString &pwd)
{
    m_d->m_password = pwd;
}
