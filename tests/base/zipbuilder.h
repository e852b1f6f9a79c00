#ifndef ZORV_TEST_ZIPBUILDER_H
#define ZORV_TEST_ZIPBUILDER_H

#include <QByteArray>
#include <QList>
#include <QtEndian>
#include <QtGlobal>

// Builds zip archives byte by byte, so that tests can make the damaged and
// unusual archives that no archiver writes. Deflate comes from qCompress,
// whose zlib stream wraps the raw deflate data that zip archives hold.
struct ZipTestEntry
{
    QByteArray name;
    QByteArray data;                 // uncompressed contents
    quint16    method        {0};    // 0 stored, 8 deflated, else stored bytes
    quint16    versionNeeded {20};
    quint16    versionMadeBy {0x031E};
    quint16    dosTime       {0x6C3D};
    quint16    dosDate       {0x4A21};
    QByteArray comment;
    QByteArray extra;

    bool       encrypt        {false};
    QByteArray password;
    bool       descriptor     {false};  // flag bit 3
    bool       descriptorSig  {true};

    // Faults to build in.
    quint32    crcXor            {0};   // both headers carry a wrong CRC
    quint32    descriptorCrcXor  {0};   // only the data descriptor differs
    QByteArray localName;               // local header name, when set
    bool       overrideSize      {false};
    quint32    declaredSize      {0};   // uncompressed size in both headers
    bool       overrideCrc       {false};
    quint32    declaredCrc       {0};
};

class ZipBuilder
{
  public:
    static quint32 Crc32(const QByteArray &data)
    {
        quint32 crc = 0xFFFFFFFFU;
        for (char ch : data)
            crc = Table()[(crc ^ static_cast<quint8>(ch)) & 0xFF] ^ (crc >> 8);
        return crc ^ 0xFFFFFFFFU;
    }

    static QByteArray RawDeflate(const QByteArray &data)
    {
        // qCompress: 4-byte length, 2-byte zlib header, deflate, Adler-32.
        const QByteArray z = qCompress(data, 9);
        return z.mid(6, z.size() - 10);
    }

    // cutCentralAfter >= 0 ends the file after that many central records.
    static QByteArray Build(const QList<ZipTestEntry> &entries,
                            const QByteArray &archiveComment = QByteArray(),
                            int cutCentralAfter = -1)
    {
        QByteArray out;
        QList<QByteArray> central;

        for (const ZipTestEntry &e : entries)
        {
            const quint32 crc = e.overrideCrc ? e.declaredCrc
                                              : (Crc32(e.data) ^ e.crcXor);
            const quint32 usize = e.overrideSize ? e.declaredSize
                                                 : static_cast<quint32>(e.data.size());
            QByteArray payload = (e.method == 8) ? RawDeflate(e.data) : e.data;
            quint16 flags = 0;
            if (e.encrypt)
                flags |= 0x01;
            if (e.descriptor)
                flags |= 0x08;
            if (e.encrypt)
            {
                const quint8 check = e.descriptor ? static_cast<quint8>(e.dosTime >> 8)
                                                  : static_cast<quint8>(crc >> 24);
                payload = Encrypt(payload, e.password, check);
            }
            const quint32 csize = static_cast<quint32>(payload.size());
            const quint32 offset = static_cast<quint32>(out.size());
            const QByteArray localName = e.localName.isEmpty() ? e.name : e.localName;

            out += "PK\x03\x04";
            Put16(out, e.versionNeeded);
            Put16(out, flags);
            Put16(out, e.method);
            Put16(out, e.dosTime);
            Put16(out, e.dosDate);
            Put32(out, e.descriptor ? 0 : crc);
            Put32(out, e.descriptor ? 0 : csize);
            Put32(out, e.descriptor ? 0 : usize);
            Put16(out, static_cast<quint16>(localName.size()));
            Put16(out, static_cast<quint16>(e.extra.size()));
            out += localName;
            out += e.extra;
            out += payload;
            if (e.descriptor)
            {
                if (e.descriptorSig)
                    out += "PK\x07\x08";
                Put32(out, crc ^ e.descriptorCrcXor);
                Put32(out, csize);
                Put32(out, usize);
            }

            QByteArray c;
            c += "PK\x01\x02";
            Put16(c, e.versionMadeBy);
            Put16(c, e.versionNeeded);
            Put16(c, flags);
            Put16(c, e.method);
            Put16(c, e.dosTime);
            Put16(c, e.dosDate);
            Put32(c, crc);
            Put32(c, csize);
            Put32(c, usize);
            Put16(c, static_cast<quint16>(e.name.size()));
            Put16(c, static_cast<quint16>(e.extra.size()));
            Put16(c, static_cast<quint16>(e.comment.size()));
            Put16(c, 0);
            Put16(c, 0);
            Put32(c, 0);
            Put32(c, offset);
            c += e.name;
            c += e.extra;
            c += e.comment;
            central.append(c);
        }

        const quint32 cdOffset = static_cast<quint32>(out.size());
        int written = 0;
        for (const QByteArray &c : central)
        {
            if (cutCentralAfter >= 0 && written == cutCentralAfter)
                return out;
            out += c;
            ++written;
        }
        if (cutCentralAfter >= 0)
            return out;

        out += EndRecord(static_cast<quint16>(entries.size()),
                         static_cast<quint32>(out.size()) - cdOffset, cdOffset,
                         archiveComment);
        return out;
    }

    static QByteArray EndRecord(quint16 count, quint32 cdSize, quint32 cdOffset,
                                const QByteArray &comment = QByteArray())
    {
        QByteArray e;
        e += "PK\x05\x06";
        Put16(e, 0);
        Put16(e, 0);
        Put16(e, count);
        Put16(e, count);
        Put32(e, cdSize);
        Put32(e, cdOffset);
        Put16(e, static_cast<quint16>(comment.size()));
        e += comment;
        return e;
    }

    static void Put16(QByteArray &out, quint16 v)
    {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>(v >> 8));
    }
    static void Put32(QByteArray &out, quint32 v)
    {
        Put16(out, static_cast<quint16>(v & 0xFFFF));
        Put16(out, static_cast<quint16>(v >> 16));
    }

  private:
    static const quint32 *Table(void)
    {
        static quint32 table[256];
        static bool made = false;
        if (!made)
        {
            for (quint32 n = 0; n < 256; ++n)
            {
                quint32 c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
                table[n] = c;
            }
            made = true;
        }
        return table;
    }

    struct Keys
    {
        quint32 k0 {305419896U};
        quint32 k1 {591751049U};
        quint32 k2 {878082192U};
        void Update(quint8 c)
        {
            k0 = Table()[(k0 ^ c) & 0xFF] ^ (k0 >> 8);
            k1 = (k1 + (k0 & 0xFF)) * 134775813U + 1;
            k2 = Table()[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
        }
        quint8 Stream(void) const
        {
            const quint32 t = (k2 & 0xFFFF) | 2;
            return static_cast<quint8>(((t * (t ^ 1)) >> 8) & 0xFF);
        }
    };

    // Traditional PKWARE encryption with a fixed header, so the archive is
    // the same on every run.
    static QByteArray Encrypt(const QByteArray &data, const QByteArray &password,
                              quint8 check)
    {
        Keys keys;
        for (char c : password)
            keys.Update(static_cast<quint8>(c));
        QByteArray plain("\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB", 11);
        plain.append(static_cast<char>(check));
        plain += data;
        QByteArray out(plain.size(), '\0');
        for (int i = 0; i < plain.size(); ++i)
        {
            const auto p = static_cast<quint8>(plain[i]);
            out[i] = static_cast<char>(p ^ keys.Stream());
            keys.Update(p);
        }
        return out;
    }
};

#endif
