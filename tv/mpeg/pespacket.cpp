#include "mpeg/pespacket.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZORV_CRC_CLMUL 1
#endif

#include "logging/zorvlogging.h"

// ---------------------------------------------------------------------------
// PESPacket

PESPacket::PESPacket(const unsigned char *pesdata)
    : _pesdata(const_cast<unsigned char *>(pesdata)),
      _fullbuffer(const_cast<unsigned char *>(pesdata))
{
    if (!pesdata)
        return;
    // Raw bytes come with the caller's word that they hold a whole packet:
    // the length field says how many.
    uint32_t len = ((pesdata[1] & 0x0f) << 8) | pesdata[2];
    m_psiSize = m_viewSize = len + 3;
    bool crcFlag = PESPacket::HasCRC();
    int32_t size = int32_t(len) - 1 + (crcFlag ? 4 : 0);
    m_psiSize = m_viewSize = uint32_t(std::max(size, 0));
    m_badPacket = !VerifyCRC();
}

PESPacket::PESPacket(const PESPacket &pkt)
    : m_psiOffset(pkt.m_psiOffset),
      m_ccLast(pkt.m_ccLast),
      m_psiSize(pkt.m_psiSize),
      m_allocSize(pkt.m_allocSize),
      m_badPacket(pkt.m_badPacket),
      m_malformed(pkt.m_malformed)
{
    uint32_t pesOffset = pkt._pesdata - pkt._fullbuffer;
    uint32_t used = pkt.BufferExtent();
    if (!pkt.IsClone())
    {
        // A view is copied from the start of its buffer to the end of the
        // viewed data.
        m_allocSize = pesOffset + pkt.m_psiSize;
        used = std::min(used, m_allocSize);
    }
    uint32_t size = m_allocSize;
    m_allocSize = 0;
    m_psiSize = used;
    if (size == 0 || !pkt._fullbuffer || !Allocate(size))
    {
        m_psiSize = 0;
        m_badPacket = true;
        return;
    }
    memcpy(_fullbuffer, pkt._fullbuffer, used);
    _pesdata = _fullbuffer + std::min(pesOffset, size);
}

PESPacket::~PESPacket()
{
    if (IsClone())
        pes_free(_fullbuffer);
    _pesdata = nullptr;
    _fullbuffer = nullptr;
}

bool PESPacket::Allocate(uint32_t size)
{
    _fullbuffer = pes_alloc(size);
    if (!_fullbuffer)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("PESPacket: Could not allocate %1 bytes, "
                    "dropping the section").arg(size));
        _pesdata = nullptr;
        m_allocSize = 0;
        m_viewSize = 0;
        m_psiSize = 0;
        m_badPacket = true;
        return false;
    }
    _pesdata = _fullbuffer;
    m_allocSize = size;
    return true;
}

bool PESPacket::Writable(uint32_t offset, uint32_t count) const
{
    return ByteReader(_pesdata, BytesAvailable()).Contains(offset, count);
}

void PESPacket::SetStreamID(uint32_t id)
{
    if (Writable(0, 1))
        _pesdata[0] = id;
}

void PESPacket::SetLength(uint32_t len)
{
    if (!Writable(1, 2))
        return;
    _pesdata[1] = (_pesdata[1] & 0xf0) | ((len >> 8) & 0x0f);
    _pesdata[2] = len & 0xff;
}

void PESPacket::SetPSIOffset(uint32_t offset)
{
    m_psiOffset = offset;
    if (!_fullbuffer)
        return;
    uint32_t extent = IsClone() ? m_allocSize : m_viewSize;
    _pesdata = _fullbuffer + std::min(offset + 1, extent);
}

int64_t PESPacket::TimeStamp(uint32_t offset) const
{
    ByteReader r = Reader();
    return (int64_t(r.U8(offset) & 0x0e) << 29) |
           (int64_t(r.U8(offset + 1)) << 22) |
           (int64_t(r.U8(offset + 2) & 0xfe) << 14) |
           (int64_t(r.U8(offset + 3)) << 7) |
           (int64_t(r.U8(offset + 4)) >> 1);
}

bool PESPacket::AddTSPacket(const TSPacket *packet, bool &broken)
{
    broken = true;
    if (!_fullbuffer || !packet)
        return true; // nothing to gather into; the allocation was logged

    if (!tsheader()->PayloadStart())
    {
        LOG(VB_RECORD, LOG_ERR,
            "Error: We started a PES packet, without a payloadStart!");
        return true;
    }
    if (!IsClone())
    {
        LOG(VB_RECORD, LOG_ERR,
            "Error: Must clone initially to use addPackets()");
        return false;
    }

    const uint32_t cc = packet->ContinuityCounter();
    const uint32_t ccExp = (m_ccLast + 1) & 0xf;

    // Only the bytes after the adaptation field belong to the section; a
    // packet that starts a new unit also keeps its pointer field to itself.
    uint32_t payloadStart = packet->AFCOffset() + (packet->PayloadStart() ? 1 : 0);
    uint32_t payloadSize = 0;
    if (packet->HasPayload() && payloadStart < TSPacket::kSize)
        payloadSize = TSPacket::kSize - payloadStart;

    if (ccExp == cc)
    {
        if (m_psiSize + payloadSize >= m_allocSize)
        {
            uint32_t size = ((m_allocSize * 2 + 4095) / 4096) * 4096;
            unsigned char *nbuf = pes_alloc(size);
            if (!nbuf)
            {
                LOG(VB_RECORD, LOG_ERR,
                    QString("AddTSPacket: Could not grow the buffer to %1 "
                            "bytes, dropping the section PID: 0x%2")
                    .arg(size).arg(packet->PID(), 0, 16));
                return true;
            }
            memcpy(nbuf, _fullbuffer, m_psiSize);
            pes_free(_fullbuffer);
            _fullbuffer = nbuf;
            _pesdata = _fullbuffer + std::min(m_psiOffset + 1, size);
            m_allocSize = size;
        }
        if (payloadSize)
            memcpy(_fullbuffer + m_psiSize, packet->data() + payloadStart,
                   payloadSize);
        m_ccLast = cc;
        m_psiSize += payloadSize;
    }
    else if (m_ccLast != cc)
    {
        LOG(VB_RECORD, LOG_ERR,
            QString("AddTSPacket: Out of sync!!! Need to wait for next "
                    "payloadStart") +
            QString(" PID: 0x%1, continuity counter: %2 (expected %3).")
            .arg(packet->PID(), 0, 16).arg(cc).arg(ccExp));
        return true;
    }
    // else a repeated packet: nothing new in it

    broken = false;
    if (m_psiSize >= m_psiOffset + 4)
    {
        uint32_t pesOffset = _pesdata - _fullbuffer;
        uint32_t end = Length() + pesOffset + 3;
        if (m_psiSize >= end)
        {
            m_badPacket = !VerifyCRC();
            return true;
        }
    }
    return false;
}

void PESPacket::GetAsTSPackets(std::vector<TSPacket> &output, uint32_t cc) const
{
    if (_pesdata == _fullbuffer)
    {
        LOG(VB_GENERAL, LOG_ERR, "WriteAsTSPackets _pesdata == _fullbuffer");
        output.resize(0);
        return;
    }

    const uint32_t extent = BufferExtent();
    uint32_t size = (_pesdata - _fullbuffer) + Length() + 3;
    size = std::min(size, extent);

    output.resize(1);
    uint32_t first = std::min(extent, TSPacket::kSize);
    memcpy(output[0].data(), _fullbuffer, first);
    if (first < TSPacket::kSize)
        memset(output[0].data() + first, 0xff, TSPacket::kSize - first);
    output[0].SetContinuityCounter(cc);
    if (size <= TSPacket::kSize)
        return;

    static const unsigned char kContinuation[4] = { 0x47, 0x00, 0x00, 0x10 };
    TSHeader header;
    header.InitHeader(kContinuation);
    header.SetPID(tsheader()->PID());

    const unsigned char *src = _fullbuffer + TSPacket::kSize;
    size -= TSPacket::kSize;
    while (size > 0)
    {
        cc = (cc + 1) & 0xf;
        header.SetContinuityCounter(cc);
        TSPacket pkt;
        pkt.InitHeader(header.data());
        uint32_t len = std::min(size, TSPacket::kPayloadSize);
        pkt.InitPayload(src, len);
        output.push_back(pkt);
        src += len;
        size -= len;
    }
}

// ---------------------------------------------------------------------------
// The CRC-32 of sections (polynomial 0x04C11DB7, most significant bit first,
// all ones to start with). Every section of every listened PID is checked,
// so on processors that can multiply without carries the bulk of a section
// is folded sixteen bytes at a time, and only the last bytes go through the
// table.

namespace {

const uint32_t kCRCPolynomial = 0x04c11db7;

// Slicing by eight: table k holds the remainder of byte i followed by k
// zero bytes, so that eight bytes take eight independent look-ups instead
// of a chain of eight. Table 0 is the classic byte table.
struct CRCTables
{
    uint32_t t[8][256];
    CRCTables(void)
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x80000000U) ? (c << 1) ^ kCRCPolynomial : (c << 1);
            t[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
        {
            for (uint32_t i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
        }
    }
};

inline uint32_t loadBigEndian32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
           (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t crcSliced(uint32_t crc, const unsigned char *data, size_t size)
{
    static const CRCTables s_tables;
    const auto &t = s_tables.t;
    for (; size >= 8; data += 8, size -= 8)
    {
        const uint32_t hi = crc ^ loadBigEndian32(data);
        const uint32_t lo = loadBigEndian32(data + 4);
        crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xff] ^
              t[5][(hi >> 8) & 0xff] ^ t[4][hi & 0xff] ^
              t[3][lo >> 24] ^ t[2][(lo >> 16) & 0xff] ^
              t[1][(lo >> 8) & 0xff] ^ t[0][lo & 0xff];
    }
    while (size--)
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data++];
    return crc;
}

#ifdef ZORV_CRC_CLMUL
// x^n modulo the polynomial.
uint32_t crcPowerOfX(uint32_t n)
{
    uint32_t r = 1;
    while (n--)
        r = (r & 0x80000000U) ? (r << 1) ^ kCRCPolynomial : (r << 1);
    return r;
}

__attribute__((target("ssse3")))
inline __m128i loadReversed(const unsigned char *data, __m128i reverse)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data)),
                            reverse);
}

// Each 128-bit block B followed by the next block C is replaced by
// hi(B)·(x^192 mod P) + lo(B)·(x^128 mod P) + C, which leaves the message
// the same modulo P; the last block and the tail then go through the table.
// size is at least 16.
__attribute__((target("pclmul,ssse3")))
uint32_t crcFolded(const unsigned char *data, size_t size)
{
    static const uint64_t s_k192 = crcPowerOfX(192);
    static const uint64_t s_k128 = crcPowerOfX(128);
    // Message order is most significant first: the first byte goes on top.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                         12, 13, 14, 15);
    const __m128i k = _mm_set_epi64x(int64_t(s_k192), int64_t(s_k128));

    // The initial all-ones value goes into the first 32 message bits.
    __m128i x = _mm_xor_si128(loadReversed(data, reverse), _mm_set_epi32(-1, 0, 0, 0));
    data += 16;
    size -= 16;
    for (; size >= 16; data += 16, size -= 16)
    {
        x = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11),
                                        _mm_clmulepi64_si128(x, k, 0x00)),
                          loadReversed(data, reverse));
    }
    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(last),
                    _mm_shuffle_epi8(x, reverse));
    return crcSliced(crcSliced(0, last, 16), data, size);
}

bool haveCarrylessMultiply(void)
{
    static const bool s_have = __builtin_cpu_supports("pclmul") &&
                                __builtin_cpu_supports("ssse3");
    return s_have;
}
#endif

} // namespace

uint32_t SectionCRC(const unsigned char *data, size_t size)
{
#ifdef ZORV_CRC_CLMUL
    if (size >= 32 && haveCarrylessMultiply())
        return crcFolded(data, size);
#endif
    return crcSliced(0xffffffff, data, size);
}

uint32_t PESPacket::CalcCRC(void) const
{
    uint32_t len = Length();
    if (len == 0)
        return 0xffffffff;
    ByteReader body = Reader().Sub(0, len - 1);
    if (!body.data())
        return 0xffffffff;
    return SectionCRC(body.data(), body.size());
}

uint32_t PESPacket::CRC(void) const
{
    if (!HasCRC())
        return 0;
    uint32_t len = Length();
    if (len == 0)
        return 0;
    return Reader().U32(len - 1);
}

void PESPacket::SetCRC(uint32_t crc)
{
    uint32_t len = Length();
    if (len == 0 || !Writable(len - 1, 4))
        return;
    _pesdata[len - 1] = (crc >> 24) & 0xff;
    _pesdata[len + 0] = (crc >> 16) & 0xff;
    _pesdata[len + 1] = (crc >> 8) & 0xff;
    _pesdata[len + 2] = crc & 0xff;
}

bool PESPacket::VerifyCRC(void) const
{
    if (!HasCRC())
        return true;
    // A section that runs past the bytes we hold cannot be checked.
    if (!ByteReader(_pesdata, BytesAvailable()).Contains(0, Length() + 3))
        return false;
    uint32_t stored = CRC();
    uint32_t calc = CalcCRC();
    if (stored == calc)
        return true;
    LOG(VB_SIPARSER, LOG_INFO,
        QString("PESPacket: Failed CRC check 0x%1 != 0x%2 for StreamID = 0x%3")
        .arg(stored, 8, 16, QChar('0')).arg(calc, 8, 16, QChar('0'))
        .arg(StreamID(), 0, 16));
    return false;
}

// ---------------------------------------------------------------------------
// Pooled buffers

namespace {

// A pool of equal blocks carved from chunks. Blocks freed last are handed
// out first, and a pool that had to grow gives all of its chunks back once
// none of its blocks is in use, so a steady state keeps one chunk.
class BlockPool
{
  public:
    BlockPool(uint32_t blockSize, uint32_t blocksPerChunk)
        : m_blockSize(blockSize), m_blocksPerChunk(blocksPerChunk) {}
    ~BlockPool()
    {
        for (unsigned char *chunk : m_chunks)
            free(chunk);
    }

    uint32_t BlockSize(void) const { return m_blockSize; }
    uint32_t ChunkCount(void) const { return m_chunks.size(); }

    unsigned char *Take(void)
    {
        if (m_free.empty())
        {
            auto *chunk = static_cast<unsigned char *>(
                malloc(size_t(m_blockSize) * m_blocksPerChunk));
            if (!chunk)
                return nullptr;
            m_chunks.push_back(chunk);
            m_used.resize(m_chunks.size() * m_blocksPerChunk, 0);
            m_free.reserve(m_blocksPerChunk);
            for (uint32_t i = 0; i < m_blocksPerChunk; ++i)
                m_free.push_back(chunk + size_t(i) * m_blockSize);
        }
        unsigned char *block = m_free.back();
        m_free.pop_back();
        m_used[IndexOf(block)] = 1;
        ++m_inUse;
        return block;
    }

    bool Give(unsigned char *block)
    {
        const size_t index = IndexOf(block);
        if (index == kNotOurs || !m_used[index])
            return false;
        m_used[index] = 0;
        --m_inUse;
        m_free.push_back(block);
        if (m_inUse == 0 && m_chunks.size() > 1)
        {
            for (unsigned char *chunk : m_chunks)
                free(chunk);
            m_chunks.clear();
            m_free.clear();
            m_used.clear();
        }
        return true;
    }

  private:
    static constexpr size_t kNotOurs = ~size_t(0);

    // The number of the block at ptr over all chunks; kNotOurs for a
    // pointer that is not the start of one of our blocks. A look-up in an
    // in-use table, so taking and giving allocate nothing.
    size_t IndexOf(const unsigned char *ptr) const
    {
        const size_t chunkBytes = size_t(m_blockSize) * m_blocksPerChunk;
        for (size_t c = 0; c < m_chunks.size(); ++c)
        {
            const unsigned char *chunk = m_chunks[c];
            if (ptr < chunk || ptr >= chunk + chunkBytes)
                continue;
            const size_t offset = size_t(ptr - chunk);
            if (offset % m_blockSize != 0)
                return kNotOurs;
            return c * m_blocksPerChunk + offset / m_blockSize;
        }
        return kNotOurs;
    }

    uint32_t m_blockSize;
    uint32_t m_blocksPerChunk;
    std::vector<unsigned char *> m_chunks;
    std::vector<unsigned char *> m_free;
    std::vector<uint8_t>         m_used;  // by block number over all chunks
    size_t                       m_inUse {0};
};

// A std mutex, as the stream data's locks: the thread sanitizer does not
// see Qt's.
struct PESPools
{
    std::mutex lock;
    BlockPool small {188, 512};
    BlockPool large {4096, 128};
};

PESPools &pools(void)
{
    static PESPools s_pools;
    return s_pools;
}

} // namespace

unsigned char *pes_alloc(uint32_t size)
{
    PESPools &p = pools();
    std::lock_guard<std::mutex> locker(p.lock);
    if (size <= p.small.BlockSize())
        return p.small.Take();
    if (size <= p.large.BlockSize())
        return p.large.Take();
    return static_cast<unsigned char *>(malloc(size));
}

void pes_free(unsigned char *ptr)
{
    if (!ptr)
        return;
    PESPools &p = pools();
    std::lock_guard<std::mutex> locker(p.lock);
    if (p.small.Give(ptr) || p.large.Give(ptr))
        return;
    free(ptr);
}

uint32_t pes_pool_chunk_count(uint32_t blockSize)
{
    PESPools &p = pools();
    std::lock_guard<std::mutex> locker(p.lock);
    if (blockSize == p.small.BlockSize())
        return p.small.ChunkCount();
    if (blockSize == p.large.BlockSize())
        return p.large.ChunkCount();
    return 0;
}

// ---------------------------------------------------------------------------
// SequenceHeader

float SequenceHeader::FrameRate(void) const
{
    static const float kFrameRates[16] =
    {
        0.0F, 24000.0F / 1001.0F, 24.0F, 25.0F, 30000.0F / 1001.0F, 30.0F,
        50.0F, 60000.0F / 1001.0F, 60.0F,
        1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F,
    };
    return kFrameRates[FrameRateCode()];
}

float SequenceHeader::DisplayAspect(bool mpeg1) const
{
    // MPEG-1 gives the pel aspect ratio; MPEG-2 gives the display aspect
    // ratio, stored negated so the two can share the arithmetic below.
    static const float kMpeg1Aspect[16] =
    {
        0.0000F, 1.0000F, 0.6735F, 0.7031F, 0.7615F, 0.8055F, 0.8437F, 0.8935F,
        0.9157F, 0.9815F, 1.0255F, 1.0695F, 1.0950F, 1.1575F, 1.2015F, 0.0000F,
    };
    static const float kMpeg2Aspect[16] =
    {
        0.0F, 1.0F, -3.0F / 4.0F, -9.0F / 16.0F, -1.0F / 2.21F,
        0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F,
    };

    uint32_t height = Height();
    if (height == 0)
        return 1.0F;
    float width = Width();
    float entry = mpeg1 ? kMpeg1Aspect[AspectCode()] : kMpeg2Aspect[AspectCode()];
    float aspect = 0.0F;
    if (entry > 0.0F)
        aspect = width / (entry * height);
    else if (entry < 0.0F)
        aspect = -1.0F / entry;
    if (aspect <= 0.0F)
        aspect = width / height;
    return aspect;
}
