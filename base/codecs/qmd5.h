#ifndef QMD5_H
#define QMD5_H

#include <QByteArray>

#include "zorvbaseexp.h"

class QIODevice;

// Incremental MD5 message digest (RFC 1321). Data is added in any number
// of pieces; taking a digest finalizes the computation until reset().
class ZBASE_PUBLIC QMD5
{
  public:
    using Digest = unsigned char[16];

    QMD5();
    QMD5(const char *in, int len = -1);
    explicit QMD5(const QByteArray &in);

    // A negative length means a zero-terminated string.
    void update(const unsigned char *in, int len = -1);
    void update(const char *in, int len = -1);
    void update(const QByteArray &in);
    // Reads the device to its end; returns whether it is at its end.
    bool update(QIODevice &file);

    void finalize(void);
    bool verify(const Digest &digest);
    bool verify(const QByteArray &hexdigest);

    const Digest &rawDigest(void);
    void rawDigest(Digest &bin);
    QByteArray hexDigest(void);
    void hexDigest(QByteArray &s);
    QByteArray base64Digest(void);

    void reset(void);

  protected:
    void init(void);
    void transform(const unsigned char block[64]);
    static void encode(unsigned char *output, const quint32 *in, quint32 len);
    static void decode(quint32 *output, const unsigned char *in, quint32 len);

    static quint32 rotate_left(quint32 x, quint32 n);
    static quint32 F(quint32 x, quint32 y, quint32 z);
    static quint32 G(quint32 x, quint32 y, quint32 z);
    static quint32 H(quint32 x, quint32 y, quint32 z);
    static quint32 I(quint32 x, quint32 y, quint32 z);
    static void FF(quint32 &a, quint32 b, quint32 c, quint32 d, quint32 x,
                   quint32 s, quint32 ac);
    static void GG(quint32 &a, quint32 b, quint32 c, quint32 d, quint32 x,
                   quint32 s, quint32 ac);
    static void HH(quint32 &a, quint32 b, quint32 c, quint32 d, quint32 x,
                   quint32 s, quint32 ac);
    static void II(quint32 &a, quint32 b, quint32 c, quint32 d, quint32 x,
                   quint32 s, quint32 ac);

  private:
    quint32       m_state[4] {};
    quint32       m_count[2] {};   // bits, low word first
    unsigned char m_buffer[64] {};
    Digest        m_digest {};
    bool          m_finalized {false};
};

#endif // QMD5_H
