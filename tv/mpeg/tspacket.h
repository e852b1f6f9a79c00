#ifndef TSPACKET_H
#define TSPACKET_H

// Byte-level views of one 188-byte MPEG-2 transport packet. Both classes are
// the bytes themselves and nothing else, so any 188 bytes of a received
// buffer can be read as a TSPacket in place, and an array of TSPackets is a
// transport stream.

#include <cstdint>
#include <cstring>

#include <QString>

#include "zorvtvexp.h"

class ZTV_PUBLIC TSHeader
{
  public:
    static constexpr uint32_t kHeaderSize = 4;
    static const unsigned char kPayloadOnlyHeader[4];

    // Sets the sync byte and leaves the other three bytes as they are.
    TSHeader(void) { _tsdata[0] = SYNC_BYTE; }
    explicit TSHeader(int cc)
    {
        _tsdata[0] = SYNC_BYTE;
        SetContinuityCounter(static_cast<uint32_t>(cc));
    }

    void InitHeader(const unsigned char *header)
    {
        if (header)
            memcpy(_tsdata, header, kHeaderSize);
    }

    const unsigned char *data(void) const { return _tsdata; }
    unsigned char *data(void) { return _tsdata; }

    bool HasSync(void) const { return SYNC_BYTE == _tsdata[0]; }
    bool TransportError(void) const { return (_tsdata[1] & 0x80) != 0; }
    bool PayloadStart(void) const { return (_tsdata[1] & 0x40) != 0; }
    bool Priority(void) const { return (_tsdata[1] & 0x20) != 0; }
    uint32_t PID(void) const
    {
        return ((_tsdata[1] << 8) | _tsdata[2]) & 0x1fff;
    }
    uint32_t ScramblingControl(void) const { return (_tsdata[3] >> 6) & 0x3; }
    bool Scrambled(void) const { return (_tsdata[3] & 0x80) != 0; }
    uint32_t AdaptationFieldControl(void) const
    {
        return (_tsdata[3] >> 4) & 0x3;
    }
    bool HasAdaptationField(void) const { return (_tsdata[3] & 0x20) != 0; }
    bool HasPayload(void) const { return (_tsdata[3] & 0x10) != 0; }
    uint32_t ContinuityCounter(void) const { return _tsdata[3] & 0xf; }

    void SetTransportError(bool err)
    {
        _tsdata[1] = err ? (_tsdata[1] | 0x80) : (_tsdata[1] & 0x7f);
    }
    void SetPayloadStart(bool start)
    {
        _tsdata[1] = start ? (_tsdata[1] | 0x40) : (_tsdata[1] & 0xbf);
    }
    void SetPriority(bool priority)
    {
        _tsdata[1] = priority ? (_tsdata[1] | 0x20) : (_tsdata[1] & 0xdf);
    }
    void SetPID(uint32_t pid)
    {
        _tsdata[1] = ((pid >> 8) & 0x1f) | (_tsdata[1] & 0xe0);
        _tsdata[2] = pid & 0xff;
    }
    // Callers pass 0-3; the value is not masked.
    void SetScrambled(uint32_t scr)
    {
        _tsdata[3] = (_tsdata[3] & 0x3f) | (scr << 6);
    }
    void SetAdaptationFieldControl(uint32_t afc)
    {
        _tsdata[3] = (_tsdata[3] & 0xcf) | ((afc & 0x3) << 4);
    }
    void SetContinuityCounter(uint32_t cc)
    {
        _tsdata[3] = (_tsdata[3] & 0xf0) | (cc & 0xf);
    }

  private:
    static constexpr unsigned char SYNC_BYTE = 0x47;
    unsigned char _tsdata[4];
};

class ZTV_PUBLIC TSPacket : public TSHeader
{
  public:
    static constexpr uint32_t kSize = 188;
    static constexpr uint32_t kPayloadSize = 188 - 4;
    static constexpr uint32_t kDVBEmissionSize = 204;
    static constexpr uint32_t kISDBEmissionSize = 204;
    static constexpr uint32_t k8VSBEmissionSize = 208;
    static const unsigned char *kNullPacket;

    TSPacket(void) = default;

    // The whole 188 bytes, header first.
    const unsigned char *data(void) const
    {
        return reinterpret_cast<const unsigned char *>(this);
    }
    unsigned char *data(void) { return reinterpret_cast<unsigned char *>(this); }

    static TSPacket *CreatePayloadOnlyPacket(void);
    TSPacket *CreateClone(void) const
    {
        auto *pkt = new TSPacket();
        memcpy(pkt->data(), data(), kSize);
        return pkt;
    }

    void InitPayload(const unsigned char *payload)
    {
        if (payload)
            memcpy(_tspayload, payload, kPayloadSize);
    }
    // Copies len (at most 184) bytes and stuffs the rest with 0xFF.
    void InitPayload(const unsigned char *payload, uint32_t len)
    {
        if (!payload)
            len = 0;
        if (len > kPayloadSize)
            len = kPayloadSize;
        if (len)
            memcpy(_tspayload, payload, len);
        memset(_tspayload + len, 0xff, kPayloadSize - len);
    }

    // Offset of the first byte after the adaptation field. An adaptation
    // field that claims more than the packet holds gives an offset of 188 or
    // more: such a packet has no payload.
    uint32_t AFCOffset(void) const
    {
        return HasAdaptationField() ? _tspayload[0] + 1 + 4 : 4;
    }
    // True when bytes after the adaptation field are signalled and exist.
    bool HasPayloadBytes(void) const
    {
        return HasPayload() && AFCOffset() < kSize;
    }

    // The pointer field of a packet that starts a section; 0 when the
    // adaptation field leaves no byte for it.
    uint32_t StartOfFieldPointer(void) const
    {
        uint32_t off = AFCOffset();
        return off < kSize ? data()[off] : 0;
    }
    void SetStartOfFieldPointer(uint32_t sfp)
    {
        uint32_t off = AFCOffset();
        if (off < kSize)
            data()[off] = static_cast<unsigned char>(sfp);
    }

    QString toString(void) const;

  private:
    unsigned char _tspayload[184];
};

static_assert(sizeof(TSHeader) == TSHeader::kHeaderSize,
              "TSHeader must be the 4 header bytes only");
static_assert(sizeof(TSPacket) == TSPacket::kSize,
              "TSPacket must be the 188 packet bytes only");

#endif // TSPACKET_H
