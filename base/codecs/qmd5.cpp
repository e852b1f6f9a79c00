#include "codecs/qmd5.h"

#include <cstring>

#include <QIODevice>
#include <QtDebug>

namespace
{
// Shift amounts of the four rounds.
constexpr quint32 kS11 = 7,  kS12 = 12, kS13 = 17, kS14 = 22;
constexpr quint32 kS21 = 5,  kS22 = 9,  kS23 = 14, kS24 = 20;
constexpr quint32 kS31 = 4,  kS32 = 11, kS33 = 16, kS34 = 23;
constexpr quint32 kS41 = 6,  kS42 = 10, kS43 = 15, kS44 = 21;

const unsigned char kPadding[64] = { 0x80 };

// The step functions are exported members; transform uses these local
// copies so that the compiler can inline them in a shared library.
inline quint32 rotl(quint32 x, quint32 n) { return (x << n) | (x >> (32 - n)); }
inline quint32 fF(quint32 x, quint32 y, quint32 z) { return (x & y) | (~x & z); }
inline quint32 fG(quint32 x, quint32 y, quint32 z) { return (x & z) | (y & ~z); }
inline quint32 fH(quint32 x, quint32 y, quint32 z) { return x ^ y ^ z; }
inline quint32 fI(quint32 x, quint32 y, quint32 z) { return y ^ (x | ~z); }

#define ZMD5_STEP(f, a, b, c, d, x, s, ac) \
    do { (a) += f((b), (c), (d)) + (x) + (ac); (a) = rotl((a), (s)) + (b); } while (false)
} // namespace

QMD5::QMD5()
{
    init();
}

QMD5::QMD5(const char *in, int len)
{
    init();
    update(in, len);
}

QMD5::QMD5(const QByteArray &in)
{
    init();
    update(in);
}

void QMD5::update(const QByteArray &in)
{
    update(in.constData(), in.size());
}

void QMD5::update(const char *in, int len)
{
    update(reinterpret_cast<const unsigned char *>(in), len);
}

void QMD5::update(const unsigned char *in, int len)
{
    if (len < 0)
        len = in ? static_cast<int>(qstrlen(reinterpret_cast<const char *>(in))) : 0;
    if (len == 0)
        return;

    if (m_finalized)
    {
        qDebug("QMD5::update called after state was finalized!");
        return;
    }

    const auto length = static_cast<quint32>(len);
    quint32 index = (m_count[0] >> 3) & 0x3F;

    if ((m_count[0] += (length << 3)) < (length << 3))
        m_count[1]++;
    m_count[1] += (length >> 29);

    const quint32 partLen = 64 - index;
    quint32 i = 0;

    if (length >= partLen)
    {
        memcpy(&m_buffer[index], in, partLen);
        transform(m_buffer);
        for (i = partLen; i + 63 < length; i += 64)
            transform(&in[i]);
        index = 0;
    }

    memcpy(&m_buffer[index], &in[i], length - i);
}

bool QMD5::update(QIODevice &file)
{
    char buffer[1024];
    qint64 len = 0;
    while ((len = file.read(buffer, sizeof(buffer))) > 0)
        update(buffer, static_cast<int>(len));
    return file.atEnd();
}

void QMD5::finalize(void)
{
    if (m_finalized)
        return;

    unsigned char bits[8];
    encode(bits, m_count, 8);

    const quint32 index = (m_count[0] >> 3) & 0x3F;
    const quint32 padLen = (index < 56) ? (56 - index) : (120 - index);
    update(kPadding, static_cast<int>(padLen));
    update(bits, 8);

    encode(m_digest, m_state, 16);
    memset(m_buffer, 0, sizeof(m_buffer));
    m_finalized = true;
}

bool QMD5::verify(const Digest &digest)
{
    finalize();
    return memcmp(rawDigest(), digest, sizeof(Digest)) == 0;
}

bool QMD5::verify(const QByteArray &hexdigest)
{
    finalize();
    // Compared as C strings and case-sensitively: only the lower-case form
    // of the digest verifies.
    return qstrcmp(hexDigest().constData(), hexdigest.constData()) == 0;
}

const QMD5::Digest &QMD5::rawDigest(void)
{
    finalize();
    return m_digest;
}

void QMD5::rawDigest(Digest &bin)
{
    finalize();
    memcpy(bin, m_digest, sizeof(Digest));
}

QByteArray QMD5::hexDigest(void)
{
    QByteArray s;
    hexDigest(s);
    return s;
}

void QMD5::hexDigest(QByteArray &s)
{
    finalize();
    static const char kHex[] = "0123456789abcdef";
    s.resize(32);
    for (int i = 0; i < 16; ++i)
    {
        s[i * 2]     = kHex[m_digest[i] >> 4];
        s[i * 2 + 1] = kHex[m_digest[i] & 0x0F];
    }
}

QByteArray QMD5::base64Digest(void)
{
    finalize();
    return QByteArray(reinterpret_cast<const char *>(m_digest), 16).toBase64();
}

void QMD5::reset(void)
{
    init();
}

void QMD5::init(void)
{
    m_count[0] = m_count[1] = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    memset(m_buffer, 0, sizeof(m_buffer));
    memset(m_digest, 0, sizeof(m_digest));
    m_finalized = false;
}

void QMD5::transform(const unsigned char block[64])
{
    quint32 a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    quint32 x[16];
    decode(x, block, 64);

    /* Round 1 */
    ZMD5_STEP(fF, a, b, c, d, x[ 0], kS11, 0xd76aa478);
    ZMD5_STEP(fF, d, a, b, c, x[ 1], kS12, 0xe8c7b756);
    ZMD5_STEP(fF, c, d, a, b, x[ 2], kS13, 0x242070db);
    ZMD5_STEP(fF, b, c, d, a, x[ 3], kS14, 0xc1bdceee);
    ZMD5_STEP(fF, a, b, c, d, x[ 4], kS11, 0xf57c0faf);
    ZMD5_STEP(fF, d, a, b, c, x[ 5], kS12, 0x4787c62a);
    ZMD5_STEP(fF, c, d, a, b, x[ 6], kS13, 0xa8304613);
    ZMD5_STEP(fF, b, c, d, a, x[ 7], kS14, 0xfd469501);
    ZMD5_STEP(fF, a, b, c, d, x[ 8], kS11, 0x698098d8);
    ZMD5_STEP(fF, d, a, b, c, x[ 9], kS12, 0x8b44f7af);
    ZMD5_STEP(fF, c, d, a, b, x[10], kS13, 0xffff5bb1);
    ZMD5_STEP(fF, b, c, d, a, x[11], kS14, 0x895cd7be);
    ZMD5_STEP(fF, a, b, c, d, x[12], kS11, 0x6b901122);
    ZMD5_STEP(fF, d, a, b, c, x[13], kS12, 0xfd987193);
    ZMD5_STEP(fF, c, d, a, b, x[14], kS13, 0xa679438e);
    ZMD5_STEP(fF, b, c, d, a, x[15], kS14, 0x49b40821);

    /* Round 2 */
    ZMD5_STEP(fG, a, b, c, d, x[ 1], kS21, 0xf61e2562);
    ZMD5_STEP(fG, d, a, b, c, x[ 6], kS22, 0xc040b340);
    ZMD5_STEP(fG, c, d, a, b, x[11], kS23, 0x265e5a51);
    ZMD5_STEP(fG, b, c, d, a, x[ 0], kS24, 0xe9b6c7aa);
    ZMD5_STEP(fG, a, b, c, d, x[ 5], kS21, 0xd62f105d);
    ZMD5_STEP(fG, d, a, b, c, x[10], kS22, 0x02441453);
    ZMD5_STEP(fG, c, d, a, b, x[15], kS23, 0xd8a1e681);
    ZMD5_STEP(fG, b, c, d, a, x[ 4], kS24, 0xe7d3fbc8);
    ZMD5_STEP(fG, a, b, c, d, x[ 9], kS21, 0x21e1cde6);
    ZMD5_STEP(fG, d, a, b, c, x[14], kS22, 0xc33707d6);
    ZMD5_STEP(fG, c, d, a, b, x[ 3], kS23, 0xf4d50d87);
    ZMD5_STEP(fG, b, c, d, a, x[ 8], kS24, 0x455a14ed);
    ZMD5_STEP(fG, a, b, c, d, x[13], kS21, 0xa9e3e905);
    ZMD5_STEP(fG, d, a, b, c, x[ 2], kS22, 0xfcefa3f8);
    ZMD5_STEP(fG, c, d, a, b, x[ 7], kS23, 0x676f02d9);
    ZMD5_STEP(fG, b, c, d, a, x[12], kS24, 0x8d2a4c8a);

    /* Round 3 */
    ZMD5_STEP(fH, a, b, c, d, x[ 5], kS31, 0xfffa3942);
    ZMD5_STEP(fH, d, a, b, c, x[ 8], kS32, 0x8771f681);
    ZMD5_STEP(fH, c, d, a, b, x[11], kS33, 0x6d9d6122);
    ZMD5_STEP(fH, b, c, d, a, x[14], kS34, 0xfde5380c);
    ZMD5_STEP(fH, a, b, c, d, x[ 1], kS31, 0xa4beea44);
    ZMD5_STEP(fH, d, a, b, c, x[ 4], kS32, 0x4bdecfa9);
    ZMD5_STEP(fH, c, d, a, b, x[ 7], kS33, 0xf6bb4b60);
    ZMD5_STEP(fH, b, c, d, a, x[10], kS34, 0xbebfbc70);
    ZMD5_STEP(fH, a, b, c, d, x[13], kS31, 0x289b7ec6);
    ZMD5_STEP(fH, d, a, b, c, x[ 0], kS32, 0xeaa127fa);
    ZMD5_STEP(fH, c, d, a, b, x[ 3], kS33, 0xd4ef3085);
    ZMD5_STEP(fH, b, c, d, a, x[ 6], kS34, 0x04881d05);
    ZMD5_STEP(fH, a, b, c, d, x[ 9], kS31, 0xd9d4d039);
    ZMD5_STEP(fH, d, a, b, c, x[12], kS32, 0xe6db99e5);
    ZMD5_STEP(fH, c, d, a, b, x[15], kS33, 0x1fa27cf8);
    ZMD5_STEP(fH, b, c, d, a, x[ 2], kS34, 0xc4ac5665);

    /* Round 4 */
    ZMD5_STEP(fI, a, b, c, d, x[ 0], kS41, 0xf4292244);
    ZMD5_STEP(fI, d, a, b, c, x[ 7], kS42, 0x432aff97);
    ZMD5_STEP(fI, c, d, a, b, x[14], kS43, 0xab9423a7);
    ZMD5_STEP(fI, b, c, d, a, x[ 5], kS44, 0xfc93a039);
    ZMD5_STEP(fI, a, b, c, d, x[12], kS41, 0x655b59c3);
    ZMD5_STEP(fI, d, a, b, c, x[ 3], kS42, 0x8f0ccc92);
    ZMD5_STEP(fI, c, d, a, b, x[10], kS43, 0xffeff47d);
    ZMD5_STEP(fI, b, c, d, a, x[ 1], kS44, 0x85845dd1);
    ZMD5_STEP(fI, a, b, c, d, x[ 8], kS41, 0x6fa87e4f);
    ZMD5_STEP(fI, d, a, b, c, x[15], kS42, 0xfe2ce6e0);
    ZMD5_STEP(fI, c, d, a, b, x[ 6], kS43, 0xa3014314);
    ZMD5_STEP(fI, b, c, d, a, x[13], kS44, 0x4e0811a1);
    ZMD5_STEP(fI, a, b, c, d, x[ 4], kS41, 0xf7537e82);
    ZMD5_STEP(fI, d, a, b, c, x[11], kS42, 0xbd3af235);
    ZMD5_STEP(fI, c, d, a, b, x[ 2], kS43, 0x2ad7d2bb);
    ZMD5_STEP(fI, b, c, d, a, x[ 9], kS44, 0xeb86d391);

    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void QMD5::encode(unsigned char *output, const quint32 *in, quint32 len)
{
    for (quint32 i = 0, j = 0; j < len; ++i, j += 4)
    {
        output[j]     = static_cast<unsigned char>(in[i] & 0xff);
        output[j + 1] = static_cast<unsigned char>((in[i] >> 8) & 0xff);
        output[j + 2] = static_cast<unsigned char>((in[i] >> 16) & 0xff);
        output[j + 3] = static_cast<unsigned char>((in[i] >> 24) & 0xff);
    }
}

void QMD5::decode(quint32 *output, const unsigned char *in, quint32 len)
{
    for (quint32 i = 0, j = 0; j < len; ++i, j += 4)
    {
        output[i] = static_cast<quint32>(in[j]) |
                    (static_cast<quint32>(in[j + 1]) << 8) |
                    (static_cast<quint32>(in[j + 2]) << 16) |
                    (static_cast<quint32>(in[j + 3]) << 24);
    }
}

quint32 QMD5::rotate_left(quint32 x, quint32 n)
{
    return rotl(x, n);
}

quint32 QMD5::F(quint32 x, quint32 y, quint32 z)
{
    return (x & y) | (~x & z);
}

quint32 QMD5::G(quint32 x, quint32 y, quint32 z)
{
    return (x & z) | (y & ~z);
}

quint32 QMD5::H(quint32 x, quint32 y, quint32 z)
{
    return x ^ y ^ z;
}

quint32 QMD5::I(quint32 x, quint32 y, quint32 z)
{
    return y ^ (x | ~z);
}

void QMD5::FF(quint32 &a, quint32 b, quint32 c, quint32 d, quint32 x,
              quint32 s, quint32 ac)
{
    a += F(b, c, d) + x + ac;
    a = rotate_left(a, s) + b;
}

void QMD5::GG(quint32 &a, quint32 b, quint32 c, quint32 d, quint32 x,
              quint32 s, quint32 ac)
{
    a += G(b, c, d) + x + ac;
    a = rotate_left(a, s) + b;
}

void QMD5::HH(quint32 &a, quint32 b, quint32 c, quint32 d, quint32 x,
              quint32 s, quint32 ac)
{
    a += H(b, c, d) + x + ac;
    a = rotate_left(a, s) + b;
}

void QMD5::II(quint32 &a, quint32 b, quint32 c, quint32 d, quint32 x,
              quint32 s, quint32 ac)
{
    a += I(b, c, d) + x + ac;
    a = rotate_left(a, s) + b;
}
