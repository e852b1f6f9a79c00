#ifndef RTJPEG_H
#define RTJPEG_H

// The DCT picture codec of the old software-encoded recordings, decoding
// side only. Every frame carries its picture size and quality; blocks it
// marks unchanged keep what the previous frame left in the output planes,
// so the planes are state shared between calls.

#include <cstddef>
#include <cstdint>

#include "zorvtvexp.h"

class ZTV_PUBLIC RTjpeg
{
  public:
    enum Format
    {
        kFormat420 = 0,
    };
    static constexpr int kHeaderSize = 12;

    RTjpeg(void) = default;
    ~RTjpeg() = default;

    RTjpeg(const RTjpeg &) = delete;
    RTjpeg &operator=(const RTjpeg &) = delete;

    int SetFormat(int format);
    // -1 without change for a negative size or one of 65536 or more.
    int SetSize(int width, int height);
    // Clamps to 1..255, writes the clamped value back, rebuilds the tables.
    int SetQuality(int *quality);

    // Decodes one frame of len bytes into the planes: luma with a stride
    // of the width, both chroma planes with half of it, each large enough
    // for the size the frame states. Blocks stop at the end of the data.
    // -1 when the frame is shorter than its header or its size is no
    // whole number of macroblocks; nothing is written then.
    int Decompress(const uint8_t *frame, size_t len, uint8_t *planes[3]);

    int GetWidth(void) const { return m_width; }
    int GetHeight(void) const { return m_height; }
    int GetQuality(void) const { return m_quality; }

    // The packed transform is used where the processor has one; the plain
    // one gives the same pixels and serves as its reference.
    static bool HasPackedTransform(void);
    void SetPackedTransform(bool packed) { m_packed = packed && HasPackedTransform(); }

    // The inverse transform of one block of dequantised coefficients
    // (index row x 8 + column) into 8 x 8 pixels, rows stride apart.
    static void IdctPlain(const int16_t block[64], uint8_t *out, int stride);
    static void IdctPacked(const int16_t block[64], uint8_t *out, int stride);

  private:
    // The length of the block at data (at most left bytes), 0 when it
    // runs past the end. An unchanged block leaves coded false.
    size_t DecodeBlock(const uint8_t *data, size_t left, const int32_t *table,
                       bool &coded);
    void Transform(uint8_t *out, int stride) const;

    alignas(16) int16_t m_block[64] {};
    int32_t m_lqt[64] {};
    int32_t m_cqt[64] {};
    int     m_width {0};
    int     m_height {0};
    int     m_quality {0};
    int     m_format {kFormat420};
    bool    m_packed {HasPackedTransform()};
};

#endif // RTJPEG_H
