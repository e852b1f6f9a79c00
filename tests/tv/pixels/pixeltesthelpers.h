#ifndef PIXELTESTHELPERS_H
#define PIXELTESTHELPERS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "videoframe.h"

#if defined(__SANITIZE_ADDRESS__)
#  include <sanitizer/asan_interface.h>
#  define PIXEL_POISON(p, n)   ASAN_POISON_MEMORY_REGION((p), (n))
#  define PIXEL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#  define PIXEL_POISON(p, n)   ((void)(p), (void)(n))
#  define PIXEL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// A byte buffer followed by guard bytes. The guard is poisoned for
// AddressSanitizer, so that reading or writing a byte past the end stops
// the test at once, and holds a pattern that GuardIntact() checks too.
class GuardedBuffer
{
  public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA5;

    explicit GuardedBuffer(size_t size, uint8_t fill = 0)
        : m_size(size), m_bytes(size + kGuard, kGuardByte)
    {
        std::memset(m_bytes.data(), fill, size);
        PIXEL_POISON(m_bytes.data() + m_size, kGuard);
    }
    ~GuardedBuffer() { PIXEL_UNPOISON(m_bytes.data() + m_size, kGuard); }
    GuardedBuffer(const GuardedBuffer &other)
        : m_size(other.m_size), m_bytes(other.m_size + kGuard, kGuardByte)
    {
        std::memcpy(m_bytes.data(), other.data(), m_size);
        PIXEL_POISON(m_bytes.data() + m_size, kGuard);
    }
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    uint8_t *data() { return m_bytes.data(); }
    const uint8_t *data() const { return m_bytes.data(); }
    size_t size() const { return m_size; }
    uint8_t &operator[](size_t i) { return m_bytes[i]; }
    uint8_t operator[](size_t i) const { return m_bytes[i]; }

    bool GuardIntact()
    {
        PIXEL_UNPOISON(m_bytes.data() + m_size, kGuard);
        bool intact = true;
        for (size_t i = m_size; i < m_size + kGuard; ++i)
            intact = intact && m_bytes[i] == kGuardByte;
        PIXEL_POISON(m_bytes.data() + m_size, kGuard);
        return intact;
    }

    bool SameBytes(const GuardedBuffer &other) const
    {
        return m_size == other.m_size &&
               std::memcmp(data(), other.data(), m_size) == 0;
    }

    void Randomise(std::mt19937 &rng)
    {
        std::uniform_int_distribution<int> byte(0, 255);
        for (size_t i = 0; i < m_size; ++i)
            m_bytes[i] = static_cast<uint8_t>(byte(rng));
    }

  private:
    size_t               m_size;
    std::vector<uint8_t> m_bytes;
};

// Three planes of a 4:2:0 picture in one guarded buffer, with row pitches
// that may exceed the width, Y' first, then Cb, then Cr.
struct PlanarPicture
{
    PlanarPicture(int w, int h, int padding = 0)
        : width(w), height(h),
          pitches{w + padding, w / 2 + padding, w / 2 + padding},
          offsets{0, (w + padding) * h,
                  (w + padding) * h + (w / 2 + padding) * (h / 2)},
          buffer(static_cast<size_t>(offsets[2] + (w / 2 + padding) * (h / 2)))
    {
    }

    uint8_t *Plane(int i) { return buffer.data() + offsets[i]; }
    uint8_t &At(int plane, int x, int y)
    {
        return buffer[static_cast<size_t>(offsets[plane] + y * pitches[plane] + x)];
    }

    int           width;
    int           height;
    int           pitches[3];
    int           offsets[3];
    GuardedBuffer buffer;
};

// A YV12 frame over the picture's buffer, planes where the picture has them.
inline VideoFrame_ FrameOf(PlanarPicture &p)
{
    VideoFrame_ frame;
    frame.codec = FMT_YV12;
    frame.buf = p.buffer.data();
    frame.width = p.width;
    frame.height = p.height;
    for (int i = 0; i < 3; ++i)
    {
        frame.pitches[i] = p.pitches[i];
        frame.offsets[i] = p.offsets[i];
    }
    return frame;
}

#endif // PIXELTESTHELPERS_H
