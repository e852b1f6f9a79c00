#include "mpeg/freesat_huffman.h"

#include <QByteArray>

namespace {

const uint8_t kStop = 0;
const uint8_t kEscape = 1;

// The compressed bits after the two header bytes, fed into a 32-bit
// register most significant bit first; bits beyond the text read as 0.
class BitRegister
{
  public:
    BitRegister(const unsigned char *src, unsigned int size)
        : m_src(src), m_size(size)
    {
        for (unsigned int i = 2; i < 6; ++i)
            m_value = (m_value << 8) | (i < size ? src[i] : 0);
        m_byte = (size < 6) ? size : 6;
    }

    uint32_t Value(void) const { return m_value; }

    void Shift(unsigned int bits)
    {
        for (unsigned int b = 0; b < bits; ++b)
        {
            m_value <<= 1;
            if (m_byte < m_size && (m_src[m_byte] & (0x80 >> m_bit)))
                m_value |= 1;
            if (++m_bit == 8)
            {
                m_bit = 0;
                ++m_byte;
            }
        }
    }

    // Compressed text ends four bytes after the input at the latest: the
    // last code may sit in the register's final bits.
    bool HasMore(void) const { return m_byte < uint64_t(m_size) + 4; }

  private:
    const unsigned char *m_src;
    unsigned int         m_size;
    uint32_t             m_value {0};
    uint64_t             m_byte  {0};
    unsigned int         m_bit   {0};
};

} // namespace

QString freesat_huffman_decode_table(const FreesatHuffmanTable &table,
                                     const unsigned char *src,
                                     unsigned int size)
{
    if (!src || size < 2)
        return QString();

    QByteArray out;
    out.reserve(int(3 * size));
    BitRegister reg(src, size);
    uint8_t prev = kStop;
    do
    {
        uint8_t symbol = kStop;
        unsigned int used = 0;
        if (prev == kEscape)
        {
            // A raw byte; one of 0x80 or above keeps the escape, so UTF-8
            // sequences pass byte by byte.
            symbol = uint8_t(reg.Value() >> 24);
            used = 8;
            if (symbol < 0x80)
            {
                if (symbol < 0x20)
                    symbol = kStop;
                prev = symbol;
            }
        }
        else
        {
            const uint32_t first = table.index[prev];
            const uint32_t last = table.index[prev + 1];
            bool found = false;
            for (uint32_t e = first; e < last && e < table.count; ++e)
            {
                const FreesatHuffmanEntry &entry = table.entries[e];
                if (entry.bits <= 0 || entry.bits > 32)
                    continue;
                const uint32_t mask = (entry.bits == 32)
                    ? 0xffffffffU : ~(0xffffffffU >> entry.bits);
                if ((reg.Value() & mask) == entry.code)
                {
                    symbol = entry.symbol;
                    used = unsigned(entry.bits);
                    found = true;
                    break;
                }
            }
            if (!found)
                return QString::fromUtf8(out) + "...";
            prev = symbol;
            // A table symbol is a previous symbol of the next code; the
            // index has no row beyond 0x7F.
            if (prev >= 0x80)
                return QString::fromUtf8(out) + "...";
        }
        if (symbol != kStop && symbol != kEscape)
            out.append(char(symbol));
        reg.Shift(used);
    } while (prev != kStop && reg.HasMore());

    return QString::fromUtf8(out);
}

QString freesat_huffman_decode(const unsigned char *src, unsigned int size)
{
    if (!src || size < 2)
        return QString();
    const FreesatHuffmanTable *table = freesat_huffman_table(src[1]);
    if (!table)
        return QString();
    return freesat_huffman_decode_table(*table, src, size);
}
