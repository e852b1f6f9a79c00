#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include "codecs/qmd5.h"
#include "qtmessagecapture.h"

TEST(MD5, RFC1321TestSuite)
{
    const struct { const char *in; const char *hex; } kCases[] =
    {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
          "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "1234567890123456789012345678901234567890123456789012345678901234567890"
          "1234567890", "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.in);
        QMD5 bytes(QByteArray(c.in));
        EXPECT_EQ(bytes.hexDigest(), QByteArray(c.hex));
        QMD5 cstr(c.in);  // zero-terminated, negative length
        EXPECT_EQ(cstr.hexDigest(), QByteArray(c.hex));
        EXPECT_TRUE(cstr.verify(QByteArray(c.hex)));
    }
}

TEST(MD5, PiecesGiveTheOnePieceDigest)
{
    QByteArray data;
    for (int i = 0; i < 1000; ++i)
        data.append(static_cast<char>(i * 7 + 3));
    const QByteArray whole = QMD5(data).hexDigest();

    for (int piece : { 1, 63, 64, 65, 127, 200 })
    {
        SCOPED_TRACE(piece);
        QMD5 md5;
        for (int pos = 0; pos < data.size(); pos += piece)
            md5.update(data.mid(pos, piece));
        EXPECT_EQ(md5.hexDigest(), whole);
    }

    QBuffer device(&data);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    QMD5 fromDevice;
    EXPECT_TRUE(fromDevice.update(device));
    EXPECT_EQ(fromDevice.hexDigest(), whole);
}

TEST(MD5, DigestForms)
{
    QMD5 md5("abc");
    const QByteArray hex = md5.hexDigest();
    EXPECT_EQ(md5.hexDigest(), hex);

    const QByteArray b64 = md5.base64Digest();
    EXPECT_EQ(b64.size(), 24);
    EXPECT_TRUE(b64.endsWith("=="));
    EXPECT_EQ(QByteArray::fromBase64(b64).toHex(), hex);

    QMD5::Digest raw;
    md5.rawDigest(raw);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(raw), 16).toHex(), hex);
    EXPECT_TRUE(md5.verify(raw));
    raw[15] ^= 1;
    EXPECT_FALSE(md5.verify(raw));

    QByteArray target;
    md5.hexDigest(target);
    EXPECT_EQ(target, hex);

    EXPECT_TRUE(md5.verify(hex));
    EXPECT_FALSE(md5.verify(hex.toUpper()));
    EXPECT_FALSE(md5.verify(hex + "0"));
    EXPECT_FALSE(md5.verify(hex.left(31)));
}

TEST(MD5, UpdateAfterFinalizeIsRefused)
{
    QMD5 md5("abc");
    const QByteArray hex = md5.hexDigest();
    {
        QtMessageCapture capture;
        md5.update(QByteArray("more"));
        EXPECT_TRUE(capture.Contains("QMD5::update called after state was finalized!"));
    }
    EXPECT_EQ(md5.hexDigest(), hex);

    md5.reset();
    md5.update("message ", 8);
    md5.update(QByteArray("digest"));
    EXPECT_EQ(md5.hexDigest(), QByteArray("f96b697d7cb7938d525a2f31aaf161d0"));

    // A null pointer with a negative length counts as empty.
    QMD5 empty;
    empty.update(static_cast<const char *>(nullptr), -1);
    EXPECT_EQ(empty.hexDigest(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}
