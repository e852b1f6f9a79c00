#ifndef PESPACKET_H
#define PESPACKET_H

// One PES packet or one table section: either a view over bytes that belong
// to someone else, or a clone that owns a growing buffer gathered from the
// transport packets of one PID. A clone is seeded with the packet that
// starts the section and then takes the payload of the following packets
// until the section is complete, checking continuity on the way and the
// CRC-32 at the end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/bytereader.h"
#include "mpeg/tspacket.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC PESPacket
{
  public:
    // A view of raw bytes that hold a whole PES packet or section, without
    // a transport header in front.
    explicit PESPacket(const unsigned char *pesdata);
    // Copies always own their bytes, so a table kept by someone else
    // survives the buffer it was gathered in.
    PESPacket(const PESPacket &pkt);
    PESPacket &operator=(const PESPacket &) = delete;
    virtual ~PESPacket();

    // Takes the payload of the next packet of the section. True when done
    // with the section: complete when broken is false (then IsGood() tells
    // whether its CRC held), to be discarded when broken is true. False
    // while more packets are needed.
    bool AddTSPacket(const TSPacket *tspacket, bool &broken);

    // The transport packets that carry the section, the first with
    // continuity counter cc.
    void GetAsTSPackets(std::vector<TSPacket> &output, uint32_t cc) const;

    bool IsClone(void) const { return m_allocSize != 0; }
    bool IsGood(void) const { return !m_badPacket; }

    const TSHeader *tsheader(void) const
    {
        return reinterpret_cast<const TSHeader *>(_fullbuffer);
    }
    TSHeader *tsheader(void)
    {
        return reinterpret_cast<TSHeader *>(_fullbuffer);
    }

    void GetAsTSPackets(std::vector<TSPacket> &output) const
    {
        GetAsTSPackets(output, 0);
    }

    uint32_t TSSizeInBuffer(void) const { return m_psiSize; }
    uint32_t PSIOffset(void) const { return m_psiOffset; }

    const unsigned char *pesdata(void) const { return _pesdata; }
    unsigned char *pesdata(void) { return _pesdata; }
    const unsigned char *data(void) const { return _fullbuffer; }
    unsigned char *data(void) { return _fullbuffer; }

    void SetStreamID(uint32_t id);
    void SetLength(uint32_t len);
    // n is the size of the section without its 4 CRC bytes.
    void SetTotalLength(uint32_t len) { SetLength(len + 1); }
    void SetPSIOffset(uint32_t offset);

    uint32_t StreamID(void) const { return Reader().U8(0); }
    uint32_t Length(void) const { return Reader().U16(1) & 0x0fff; }

    uint32_t ScramblingControl(void) const { return Reader().Bits(3, 4, 0x3); }
    bool HighPriority(void) const { return Reader().Bits(3, 3, 1) != 0; }
    bool DataAligned(void) const { return Reader().Bits(3, 2, 1) != 0; }
    bool CopyRight(void) const { return Reader().Bits(3, 1, 1) != 0; }
    bool OriginalRecording(void) const { return Reader().Bits(3, 0, 1) != 0; }
    bool HasPTS(void) const { return Reader().Bits(4, 7, 1) != 0; }
    bool HasDTS(void) const { return Reader().Bits(4, 6, 1) != 0; }
    bool HasESCR(void) const { return Reader().Bits(4, 5, 1) != 0; }
    bool HasESR(void) const { return Reader().Bits(4, 4, 1) != 0; }
    bool HasDSM(void) const { return Reader().Bits(4, 3, 1) != 0; }
    bool HasACI(void) const { return Reader().Bits(4, 2, 1) != 0; }
    virtual bool HasCRC(void) const { return Reader().Bits(4, 1, 1) != 0; }
    bool HasExtensionFlags(void) const { return Reader().Bits(4, 0, 1) != 0; }
    int64_t PTS(void) const { return TimeStamp(6); }
    int64_t DTS(void) const { return TimeStamp(HasPTS() ? 11 : 6); }

    uint32_t CRC(void) const;
    uint32_t CalcCRC(void) const;
    void SetCRC(uint32_t crc);
    void Finalize(void) { SetCRC(CalcCRC()); }
    bool VerifyCRC(void) const;

  protected:
    PESPacket(void) = default;

    // Bytes from _fullbuffer that hold data: those gathered (clone) or
    // viewed (view).
    uint32_t BufferExtent(void) const
    {
        if (IsClone())
            return m_psiSize < m_allocSize ? m_psiSize : m_allocSize;
        return m_viewSize;
    }
    // Bytes that may be read from _pesdata. Inline, as every field read
    // of every section starts here.
    uint32_t BytesAvailable(void) const
    {
        if (!_pesdata || !_fullbuffer)
            return 0;
        const auto pesOffset = uint32_t(_pesdata - _fullbuffer);
        const uint32_t extent = BufferExtent();
        return extent > pesOffset ? extent - pesOffset : 0;
    }
    // A reader over the available bytes from _pesdata; failed reads set the
    // malformed flag.
    ByteReader Reader(void) const
    {
        return ByteReader(_pesdata, BytesAvailable(), &m_malformed);
    }
    // True when count bytes at offset from _pesdata may be written.
    bool Writable(uint32_t offset, uint32_t count) const;
    // _pesdata + offset when count bytes there may be written, else null.
    unsigned char *WritePtr(uint32_t offset, uint32_t count)
    {
        return Writable(offset, count) ? _pesdata + offset : nullptr;
    }
    // Starts a clone with a fresh buffer of the given size; false (with a
    // log line) when it cannot be had, leaving an empty object.
    bool Allocate(uint32_t size);

    int64_t TimeStamp(uint32_t offset) const;

    unsigned char *_pesdata    {nullptr};
    unsigned char *_fullbuffer {nullptr};

    uint32_t m_psiOffset  {0};   // offset of the pointer field in the buffer
    uint32_t m_ccLast     {255}; // continuity counter of the last packet taken
    uint32_t m_psiSize    {0};   // clone: bytes used from _fullbuffer;
                                 // view: bytes from _pesdata
    uint32_t m_allocSize  {0};   // owned buffer size, 0 for a view
    uint32_t m_viewSize   {0};   // view: bytes readable from _fullbuffer
    bool     m_badPacket  {false};
    // Set by any read that did not fit in the available bytes.
    mutable bool m_malformed {false};
};

// The CRC-32 of the MPEG sections over size bytes.
ZTV_PUBLIC uint32_t SectionCRC(const unsigned char *data, size_t size);

// Buffers of clones come from two pools of fixed-size blocks shared by every
// thread; larger requests go to the heap. pes_alloc returns null when no
// memory can be had.
ZTV_PUBLIC unsigned char *pes_alloc(uint32_t size);
ZTV_PUBLIC void pes_free(unsigned char *ptr);
// Number of chunks the pool of blockSize-byte blocks holds (188 or 4096;
// 0 for other sizes). For tests.
ZTV_PUBLIC uint32_t pes_pool_chunk_count(uint32_t blockSize);

// The bytes that follow an MPEG-1/MPEG-2 video sequence header start code,
// read in place.
class ZTV_PUBLIC SequenceHeader
{
  public:
    SequenceHeader(void) = default;

    uint32_t Width(void) const { return (m_data[0] << 4) | (m_data[1] >> 4); }
    uint32_t Height(void) const
    {
        return ((m_data[1] & 0xf) << 8) | m_data[2];
    }
    uint32_t AspectCode(void) const { return m_data[3] >> 4; }
    uint32_t FrameRateCode(void) const { return m_data[3] & 0xf; }
    float FrameRate(void) const;
    float DisplayAspect(bool mpeg1) const;

  private:
    unsigned char m_data[4] {};
};

#endif // PESPACKET_H
