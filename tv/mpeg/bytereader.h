#ifndef BYTEREADER_H
#define BYTEREADER_H

// Every byte a table or descriptor view reads comes from the air or the
// cable, so no view does its own length arithmetic: each field is read
// through a ByteReader, a span over exactly the bytes the view may read.
// A read that does not fit in the span returns 0 (or null) and records the
// failure in the reader, and in the owner's flag when one was given, so a
// malformed section or descriptor is noticed afterwards instead of running
// past its end.

#include <cstddef>
#include <cstdint>

#include "zorvtvexp.h"

class ZTV_PUBLIC ByteReader
{
  public:
    ByteReader(void) = default;
    // errorSink, when not null, is set to true by every read that fails;
    // it must outlive the reader.
    ByteReader(const unsigned char *data, size_t size,
               bool *errorSink = nullptr)
        : m_data(data), m_size(data ? size : 0), m_errorSink(errorSink) {}

    const unsigned char *data(void) const { return m_data; }
    size_t size(void) const { return m_size; }

    // True when count bytes starting at offset lie inside the span.
    bool Contains(size_t offset, size_t count = 1) const
    {
        return offset <= m_size && count <= m_size - offset;
    }

    uint8_t  U8(size_t offset) const
    {
        if (!Contains(offset, 1))
            return Fail(), 0;
        return m_data[offset];
    }
    uint16_t U16(size_t offset) const // big-endian, as every field on the wire
    {
        if (!Contains(offset, 2))
            return Fail(), 0;
        return static_cast<uint16_t>((m_data[offset] << 8) | m_data[offset + 1]);
    }
    uint32_t U24(size_t offset) const
    {
        if (!Contains(offset, 3))
            return Fail(), 0;
        return (uint32_t(m_data[offset]) << 16) |
               (uint32_t(m_data[offset + 1]) << 8) | m_data[offset + 2];
    }
    uint32_t U32(size_t offset) const
    {
        if (!Contains(offset, 4))
            return Fail(), 0;
        return (uint32_t(m_data[offset]) << 24) |
               (uint32_t(m_data[offset + 1]) << 16) |
               (uint32_t(m_data[offset + 2]) << 8) | m_data[offset + 3];
    }

    // The bits of the byte at offset selected by mask, shifted down by shift.
    uint8_t Bits(size_t offset, unsigned shift, uint8_t mask) const
    {
        return static_cast<uint8_t>((U8(offset) >> shift) & mask);
    }

    // Pointer to count bytes at offset, or null (a failed read) when they do
    // not all lie in the span.
    const unsigned char *Ptr(size_t offset, size_t count) const
    {
        if (!Contains(offset, count))
            return Fail(), nullptr;
        return m_data + offset;
    }

    // The part of the span from offset of at most count bytes; asking for
    // more than is there clamps the result and counts as a failed read.
    ByteReader Sub(size_t offset, size_t count) const
    {
        if (offset > m_size)
        {
            Fail();
            return ByteReader(nullptr, 0, m_errorSink);
        }
        if (count > m_size - offset)
        {
            Fail();
            count = m_size - offset;
        }
        return ByteReader(m_data + offset, count, m_errorSink);
    }

    bool HasError(void) const { return m_failed; }

  private:
    void Fail(void) const
    {
        m_failed = true;
        if (m_errorSink)
            *m_errorSink = true;
    }

    const unsigned char *m_data      {nullptr};
    size_t               m_size      {0};
    bool                *m_errorSink {nullptr};
    mutable bool         m_failed    {false};
};

#endif // BYTEREADER_H
