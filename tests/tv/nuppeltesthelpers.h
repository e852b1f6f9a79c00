#ifndef ZORV_TEST_NUPPELTESTHELPERS_H
#define ZORV_TEST_NUPPELTESTHELPERS_H

// A writer of old software-encoded recordings for the tests: file and
// frame headers, extended data, seek and adjust tables, LZO packing and a
// small RTjpeg block coder that follows the decoder's bit layout.

#include <lzo1x.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tempdir.h"

namespace nuvtest
{
inline void PutLE32(QByteArray &b, int pos, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
}
inline void PutLE64(QByteArray &b, int pos, int64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[pos + i] = char((uint64_t(v) >> (8 * i)) & 0xFF);
}
inline void PutDouble(QByteArray &b, int pos, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    PutLE64(b, pos, int64_t(bits));
}

struct HeaderSpec
{
    int32_t     width {64};
    int32_t     height {48};
    double      aspect {1.0};
    double      fps {25.0};
    int32_t     keyframedist {30};
    const char *magic {"ZorvTVVideo"};
    char        afterMagic {0};
};

inline QByteArray FileHeader(const HeaderSpec &s = HeaderSpec())
{
    QByteArray h(72, '\0');
    std::memcpy(h.data(), s.magic, 11);
    h[11] = s.afterMagic;
    PutLE32(h, 20, s.width);
    PutLE32(h, 24, s.height);
    PutDouble(h, 40, s.aspect);
    PutDouble(h, 48, s.fps);
    PutLE32(h, 68, s.keyframedist);
    return h;
}

// A frame header and its payload; length -1 states the payload's size.
inline QByteArray Frame(char type, char comp, int32_t timecode,
                        const QByteArray &payload = QByteArray(),
                        int64_t length = -1)
{
    QByteArray f(12, '\0');
    f[0] = type;
    f[1] = comp;
    PutLE32(f, 4, timecode);
    PutLE32(f, 8, int32_t(length < 0 ? payload.size() : length));
    return f + payload;
}

inline uint32_t FourCC(const char *s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 |
           uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24;
}

struct ExtSpec
{
    const char *video {"RJPG"};
    const char *audio {"RAWA"};
    int32_t     rate {44100};
    int32_t     bits {16};
    int32_t     channels {2};
    int32_t     lavcBitrate {0};
    int64_t     seekTable {0};
    int64_t     adjustTable {0};
};

inline QByteArray ExtendedData(const ExtSpec &s)
{
    QByteArray e(516, '\0');
    PutLE32(e, 4, int32_t(FourCC(s.video)));
    PutLE32(e, 8, int32_t(FourCC(s.audio)));
    PutLE32(e, 12, s.rate);
    PutLE32(e, 16, s.bits);
    PutLE32(e, 20, s.channels);
    PutLE32(e, 44, s.lavcBitrate);
    PutLE64(e, 64, s.seekTable);
    PutLE64(e, 72, s.adjustTable);
    return e;
}

inline QByteArray SeekEntry(int64_t offset, int32_t keyframe)
{
    QByteArray e(12, '\0');
    PutLE64(e, 0, offset);
    PutLE32(e, 8, keyframe);
    return e;
}

inline QByteArray AdjustEntry(int32_t adjust, int32_t frame)
{
    QByteArray e(8, '\0');
    PutLE32(e, 0, adjust);
    PutLE32(e, 4, frame);
    return e;
}

// A packed 4:2:0 picture: luma of one value, both chroma planes another.
inline QByteArray Picture(int w, int h, uint8_t y, uint8_t c)
{
    return QByteArray(w * h, char(y)) + QByteArray(w * h / 2, char(c));
}

inline QByteArray Lzo(const QByteArray &in)
{
    std::vector<uint8_t> out(size_t(in.size()) + size_t(in.size()) / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint outlen = out.size();
    lzo1x_1_compress(reinterpret_cast<const uint8_t *>(in.constData()),
                     lzo_uint(in.size()), out.data(), &outlen, work.data());
    return QByteArray(reinterpret_cast<const char *>(out.data()), int(outlen));
}

// One coded RTjpeg block: DC level d and the levels of steps 1..63
// (levels[k] for step k). The first n2 steps from the top go as 2-bit
// codes, the next n4 as 4-bit codes, the rest as bytes; a level that does
// not fit its code moves the switch earlier.
inline QByteArray RTjpegBlock(int d, const std::vector<int> &levels,
                              int n2 = 64, int n4 = 64)
{
    int last = 0;
    for (int k = 1; k < int(levels.size()) && k < 64; ++k)
        if (levels[size_t(k)] != 0)
            last = k;
    std::vector<uint8_t> out {uint8_t(d), uint8_t(last << 2)};
    if (last == 0)
        return QByteArray(reinterpret_cast<const char *>(out.data()), 2);

    size_t pos = 1;
    int slot = 3;
    int k = last;
    auto put2 = [&](int code) {
        while (out.size() <= pos)
            out.push_back(0);
        out[pos] |= uint8_t(code << (6 - 2 * slot));
    };
    auto advance2 = [&]() {
        if (++slot == 4)
        {
            slot = 0;
            ++pos;
        }
    };
    for (int used = 0; k >= 1 && used < n2; ++used)
    {
        const int lv = levels[size_t(k)];
        if (lv < -1 || lv > 1)
            break;
        put2(lv == 1 ? 1 : lv == -1 ? 3 : 0);
        advance2();
        --k;
    }
    if (k == 0)
        return QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));

    const size_t escPos = pos;
    const int escSlot = slot;
    put2(2);
    size_t npos = escSlot >= 2 ? escPos + 1 : escPos;
    bool high = escSlot >= 2;
    auto put4 = [&](int v) {
        while (out.size() <= npos)
            out.push_back(0);
        out[npos] |= uint8_t(high ? (v & 15) << 4 : (v & 15));
        const size_t at = npos;
        if (!high)
            ++npos;
        high = !high;
        return at;
    };
    for (int used = 0; k >= 1 && used < n4; ++used)
    {
        const int lv = levels[size_t(k)];
        if (lv < -7 || lv > 7)
            break;
        put4(lv);
        --k;
    }
    if (k == 0)
        return QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));

    const size_t at = put4(8);
    out.resize(at + 1);
    for (; k >= 1; --k)
        out.push_back(uint8_t(int8_t(levels[size_t(k)])));
    return QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));
}

inline QByteArray RTjpegUnchanged(void) { return QByteArray(1, char(255)); }

// A frame of the given size and quality around its blocks.
inline QByteArray RTjpegFrame(int w, int h, int q, const QByteArray &blocks)
{
    QByteArray f(12, '\0');
    PutLE32(f, 0, 12 + blocks.size());
    f[4] = 12;
    f[6] = char(w & 0xFF);
    f[7] = char(w >> 8);
    f[8] = char(h & 0xFF);
    f[9] = char(h >> 8);
    f[10] = char(q);
    return f + blocks;
}

// A frame whose every block is the same coded block.
inline QByteArray RTjpegUniform(int w, int h, int q, const QByteArray &block)
{
    QByteArray blocks;
    for (int i = 0; i < (w / 16) * (h / 16) * 6; ++i)
        blocks += block;
    return RTjpegFrame(w, h, q, blocks);
}

// Writes a finished recording: the ring buffer waits at the end of files
// that were changed a moment ago.
inline QString WriteRecording(const TempDir &dir, const QString &name,
                              const QByteArray &data)
{
    const QString path = dir.WriteFile(name, data);
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                         QFileDevice::FileModificationTime);
    return path;
}
} // namespace nuvtest

#endif // ZORV_TEST_NUPPELTESTHELPERS_H
