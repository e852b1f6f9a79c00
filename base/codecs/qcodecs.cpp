#include "codecs/qcodecs.h"

#include <cstring>

namespace
{
const char kHexChars[] = "0123456789ABCDEF";

const char kBase64Chars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 marks a byte outside the alphabet; the pad character reads as 0.
struct Base64Values
{
    signed char v[256];
    Base64Values()
    {
        memset(v, -1, sizeof(v));
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(kBase64Chars[i])] =
                static_cast<signed char>(i);
        v[static_cast<unsigned char>('=')] = 0;
    }
};
const Base64Values kBase64Values;

inline int upperHexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Zero is written as the grave accent so that no line carries a trailing
// space that mail transports might strip.
inline char uuDigit(unsigned int value)
{
    value &= 0x3F;
    return value ? static_cast<char>(value + 32) : '`';
}

// Space and grave accent both read as 0; so does anything outside the
// printable range, bytes of 128 and above included.
inline unsigned int uuValue(unsigned char c)
{
    return (c > 32 && c < 96) ? c - 32U : 0U;
}

inline bool isLeadingSpace(char c)
{
    return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

inline bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Skips leading white space, then a "begin" line (any letter case) with the
// line breaks behind it. Returns the position after it, or -1 when the text
// has no begin line.
int skipBeginLine(const char *data, int len)
{
    int pos = 0;
    while (pos < len && isLeadingSpace(data[pos]))
        ++pos;
    if (len - pos < 5 || qstrnicmp(data + pos, "begin", 5) != 0)
        return -1;
    pos += 5;
    while (pos < len && !isLineBreak(data[pos]))
        ++pos;
    while (pos < len && isLineBreak(data[pos]))
        ++pos;
    return pos;
}
} // namespace

namespace QCodecs
{

void quotedPrintableEncode(const QByteArray &in, QByteArray &out, bool useCRLF)
{
    const QByteArray src = in;  // in and out may be one array
    const int n = src.size();
    if (n == 0)
    {
        out.clear();
        return;
    }

    const auto *data = reinterpret_cast<const unsigned char *>(src.constData());
    qint64 capacity = static_cast<qint64>(n) * 12 / 10 + 16;
    out.resize(static_cast<int>(capacity));
    char *o = out.data();
    qint64 pos = 0;
    int lineLength = 0;

    for (int i = 0; i < n; ++i)
    {
        // One byte writes at most six: "=XX" and a soft break "=" CR LF.
        if (capacity - pos <= 15)
        {
            capacity += 4096;
            out.resize(static_cast<int>(capacity));
            o = out.data();
        }

        const unsigned char c = data[i];
        if (c >= '!' && c <= '~' && c != '=')
        {
            o[pos++] = static_cast<char>(c);
            ++lineLength;
        }
        else if (c == ' ')
        {
            bool beforeBreak = (i + 1 == n);
            if (!beforeBreak && useCRLF)
                beforeBreak = (i + 2 < n && data[i + 1] == '\r' &&
                               data[i + 2] == '\n');
            else if (!beforeBreak)
                beforeBreak = (data[i + 1] == '\n');

            if (beforeBreak)
            {
                o[pos++] = '=';
                o[pos++] = '2';
                o[pos++] = '0';
                lineLength += 3;
            }
            else
            {
                o[pos++] = ' ';
                ++lineLength;
            }
        }
        else if (useCRLF && c == '\r' && i + 1 < n && data[i + 1] == '\n')
        {
            o[pos++] = '\r';
            o[pos++] = '\n';
            ++i;
            lineLength = 0;
        }
        else if (!useCRLF && c == '\n')
        {
            o[pos++] = '\n';
            lineLength = 0;
        }
        else
        {
            o[pos++] = '=';
            o[pos++] = kHexChars[c >> 4];
            o[pos++] = kHexChars[c & 0x0F];
            lineLength += 3;
        }

        if (lineLength > 70 && i < n - 1)
        {
            o[pos++] = '=';
            if (useCRLF)
                o[pos++] = '\r';
            o[pos++] = '\n';
            lineLength = 0;
        }
    }
    out.resize(static_cast<int>(pos));
}

QByteArray quotedPrintableEncode(const QByteArray &in, bool useCRLF)
{
    QByteArray out;
    quotedPrintableEncode(in, out, useCRLF);
    return out;
}

void quotedPrintableDecode(const QByteArray &in, QByteArray &out)
{
    const QByteArray src = in;
    const int n = src.size();
    if (n == 0)
    {
        out.clear();
        return;
    }

    const auto *data = reinterpret_cast<const unsigned char *>(src.constData());
    out.resize(n);
    char *o = out.data();
    int pos = 0;

    for (int i = 0; i < n; ++i)
    {
        const unsigned char c = data[i];
        if (c != '=')
        {
            o[pos++] = static_cast<char>(c);
            continue;
        }
        // Too close to the end for an escape: drop the "=" alone.
        if (i + 2 >= n)
            continue;

        const unsigned char c1 = data[i + 1];
        const unsigned char c2 = data[i + 2];
        if (c1 == '\n')
        {
            i += 1;
            continue;
        }
        if (c1 == '\r' && c2 == '\n')
        {
            i += 2;
            continue;
        }
        const int hi = upperHexValue(c1);
        const int lo = upperHexValue(c2);
        if (hi >= 0 && lo >= 0)
        {
            o[pos++] = static_cast<char>((hi << 4) | lo);
            i += 2;
        }
        // Anything else: the "=" is dropped, what follows is ordinary text.
    }
    out.resize(pos);
}

QByteArray quotedPrintableDecode(const QByteArray &in)
{
    QByteArray out;
    quotedPrintableDecode(in, out);
    return out;
}

void base64Encode(const QByteArray &in, QByteArray &out, bool insertLFs)
{
    const QByteArray src = in;
    const int n = src.size();
    if (n == 0)
    {
        out.clear();
        return;
    }

    const qint64 encodedLength = 4 * ((static_cast<qint64>(n) + 2) / 3);
    const bool breakLines = insertLFs && encodedLength > 76;
    const qint64 total =
        encodedLength + (breakLines ? (encodedLength - 1) / 76 : 0);
    if (total > 0x7FFFFFF0)
    {
        out.clear();
        return;
    }
    out.resize(static_cast<int>(total));

    const auto *data = reinterpret_cast<const unsigned char *>(src.constData());
    char *o = out.data();
    qint64 pos = 0;
    qint64 written = 0;  // characters, not counting line feeds
    int i = 0;

    for (; i + 2 < n; i += 3)
    {
        if (breakLines && written > 0 && written % 76 == 0)
            o[pos++] = '\n';
        const unsigned int v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        o[pos++] = kBase64Chars[(v >> 18) & 0x3F];
        o[pos++] = kBase64Chars[(v >> 12) & 0x3F];
        o[pos++] = kBase64Chars[(v >> 6) & 0x3F];
        o[pos++] = kBase64Chars[v & 0x3F];
        written += 4;
    }

    const int rest = n - i;
    if (rest > 0)
    {
        if (breakLines && written > 0 && written % 76 == 0)
            o[pos++] = '\n';
        unsigned int v = data[i] << 16;
        if (rest == 2)
            v |= data[i + 1] << 8;
        o[pos++] = kBase64Chars[(v >> 18) & 0x3F];
        o[pos++] = kBase64Chars[(v >> 12) & 0x3F];
        o[pos++] = (rest == 2) ? kBase64Chars[(v >> 6) & 0x3F] : '=';
        o[pos++] = '=';
    }
}

QByteArray base64Encode(const QByteArray &in, bool insertLFs)
{
    QByteArray out;
    base64Encode(in, out, insertLFs);
    return out;
}

void base64Decode(const QByteArray &in, QByteArray &out)
{
    const QByteArray src = in;
    if (src.isEmpty())
    {
        out.clear();
        return;
    }

    int start = skipBeginLine(src.constData(), src.size());
    if (start < 0)
        start = 0;
    const char *text = src.constData() + start;
    const int len = src.size() - start;

    // The trailing run of padding and line breaks.
    int end = len;
    while (end > 0 && (text[end - 1] == '=' || isLineBreak(text[end - 1])))
        --end;
    qint64 dataLength = end;
    qint64 markLength = len;
    for (int k = end; k < len; ++k)
    {
        if (isLineBreak(text[k]))
        {
            markLength = k;
            break;
        }
    }

    // One pass: each group of four retained values is decoded as soon as
    // it is complete, and the output is cut to its length at the end.
    const int walk = static_cast<int>(markLength);
    out.resize(3 * (walk / 4) + 3);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    qint64 produced = 0;
    unsigned int quad[4] = { 0, 0, 0, 0 };
    int have = 0;
    for (int k = 0; k < walk; ++k)
    {
        const signed char v =
            kBase64Values.v[static_cast<unsigned char>(text[k])];
        if (v < 0)
        {
            --dataLength;
            --markLength;
            continue;
        }
        quad[have++] = static_cast<unsigned int>(v);
        if (have == 4)
        {
            o[produced++] = static_cast<unsigned char>((quad[0] << 2) | (quad[1] >> 4));
            o[produced++] = static_cast<unsigned char>((quad[1] << 4) | (quad[2] >> 2));
            o[produced++] = static_cast<unsigned char>((quad[2] << 6) | quad[3]);
            have = 0;
        }
    }
    if (have > 0)
    {
        // Values past the retained ones read as 0.
        for (int k = have; k < 4; ++k)
            quad[k] = 0;
        o[produced++] = static_cast<unsigned char>((quad[0] << 2) | (quad[1] >> 4));
        o[produced++] = static_cast<unsigned char>((quad[1] << 4) | (quad[2] >> 2));
    }

    const qint64 outLength = dataLength - markLength / 4;
    out.resize(outLength > 0 ? static_cast<int>(qMin(outLength, produced)) : 0);
}

QByteArray base64Decode(const QByteArray &in)
{
    QByteArray out;
    base64Decode(in, out);
    return out;
}

void uuencode(const QByteArray &in, QByteArray &out)
{
    const QByteArray src = in;
    const int n = src.size();
    if (n == 0)
    {
        out.clear();
        return;
    }

    const qint64 total = 4 * ((static_cast<qint64>(n) + 2) / 3) +
                         2 * ((static_cast<qint64>(n) + 44) / 45);
    if (total > 0x7FFFFFF0)
    {
        out.clear();
        return;
    }
    out.resize(static_cast<int>(total));

    const auto *data = reinterpret_cast<const unsigned char *>(src.constData());
    char *o = out.data();
    qint64 pos = 0;
    int i = 0;

    auto group = [&](unsigned int a, unsigned int b, unsigned int c, int digits)
    {
        o[pos++] = uuDigit(a >> 2);
        o[pos++] = uuDigit(((a << 4) | (b >> 4)) & 0x3F);
        o[pos++] = digits > 2 ? uuDigit(((b << 2) | (c >> 6)) & 0x3F) : '`';
        o[pos++] = digits > 3 ? uuDigit(c & 0x3F) : '`';
    };

    while (n - i > 45)
    {
        o[pos++] = uuDigit(45);
        for (int g = 0; g < 15; ++g, i += 3)
            group(data[i], data[i + 1], data[i + 2], 4);
        o[pos++] = '\n';
    }

    const int rest = n - i;
    o[pos++] = uuDigit(static_cast<unsigned int>(rest));
    for (; n - i >= 3; i += 3)
        group(data[i], data[i + 1], data[i + 2], 4);
    if (n - i == 2)
        group(data[i], data[i + 1], 0, 3);
    else if (n - i == 1)
        group(data[i], 0, 0, 2);
    o[pos++] = '\n';
}

QByteArray uuencode(const QByteArray &in)
{
    QByteArray out;
    uuencode(in, out);
    return out;
}

void uudecode(const QByteArray &in, QByteArray &out)
{
    const QByteArray src = in;
    const int n = src.size();
    if (n == 0)
    {
        out.clear();
        return;
    }

    const char *data = src.constData();
    int pos = skipBeginLine(data, n);
    const bool sawBegin = pos >= 0;
    if (!sawBegin)
    {
        pos = 0;
        while (pos < n && isLeadingSpace(data[pos]))
            ++pos;
    }

    // A line produces at most 63 bytes, so keep that much room in hand.
    qint64 capacity = static_cast<qint64>(n) * 3 / 4 + 64;
    out.resize(static_cast<int>(qMin<qint64>(capacity, 0x7FFFFFF0)));
    char *o = out.data();
    qint64 produced = 0;

    while (pos < n)
    {
        if (out.size() - produced < 64)
        {
            if (out.size() > 0x3FFFFFF0)
                break;
            out.resize(out.size() * 2);
            o = out.data();
        }

        unsigned int remaining = uuValue(static_cast<unsigned char>(data[pos]));
        ++pos;
        int lineEnd = pos;
        while (lineEnd < n && !isLineBreak(data[lineEnd]))
            ++lineEnd;

        // Digits missing from a short line read as 0.
        int q = pos;
        auto digit = [&]() -> unsigned int
        {
            unsigned int v = 0;
            if (q < lineEnd)
                v = uuValue(static_cast<unsigned char>(data[q]));
            ++q;
            return v;
        };

        while (remaining >= 3)
        {
            const unsigned int a = digit();
            const unsigned int b = digit();
            const unsigned int c = digit();
            const unsigned int d = digit();
            o[produced++] = static_cast<char>((a << 2) | (b >> 4));
            o[produced++] = static_cast<char>((b << 4) | (c >> 2));
            o[produced++] = static_cast<char>((c << 6) | d);
            remaining -= 3;
        }
        if (remaining > 0)
        {
            const unsigned int a = digit();
            const unsigned int b = digit();
            o[produced++] = static_cast<char>((a << 2) | (b >> 4));
            if (remaining > 1)
            {
                const unsigned int c = digit();
                o[produced++] = static_cast<char>((b << 4) | (c >> 2));
            }
        }

        pos = lineEnd;
        while (pos < n && isLineBreak(data[pos]))
            ++pos;
        if (sawBegin && n - pos >= 3 && qstrnicmp(data + pos, "end", 3) == 0)
            break;
    }
    out.resize(static_cast<int>(produced));
}

QByteArray uudecode(const QByteArray &in)
{
    QByteArray out;
    uudecode(in, out);
    return out;
}

} // namespace QCodecs
