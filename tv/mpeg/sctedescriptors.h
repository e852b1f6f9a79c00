#ifndef SCTEDESCRIPTORS_H
#define SCTEDESCRIPTORS_H

// SCTE descriptors. The splice descriptors live only in the descriptor loop
// of an SCTE 35 splice information section and have a tag space of their
// own (0 avail, 1 DTMF, 2 segmentation), each starting with the identifier
// "CUEI"; they form their own small family rooted at SpliceDescriptor. The
// cue identifier, revision detection and SCTE component name descriptors
// are ordinary MPEG descriptors of program map and SCTE tables.
//
// Like every descriptor view these read through a reader bounded by the
// descriptor's own length: one too short for its fixed fields is invalid,
// and variable parts stop at its end.

#include <cstdint>

#include <QString>

#include "mpeg/bytereader.h"
#include "mpeg/mpegdescriptors.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC SpliceDescriptorID
{
  public:
    enum : uint32_t
    {
        kAvail        = 0x00,
        kDTMF         = 0x01,
        kSegmentation = 0x02,
    };
};

class ZTV_PUBLIC SpliceDescriptor : public DescriptorLoop<SpliceDescriptor>
{
  public:
    // len is the number of bytes that may be read from data; callers that
    // hold only a pointer give 300.
    explicit SpliceDescriptor(const unsigned char *data, int len = 300);
    SpliceDescriptor(const unsigned char *data, int len, uint32_t tag);
    virtual ~SpliceDescriptor() = default;

    operator const unsigned char *() const { return _data; }

    bool IsValid(void) const { return _data && !m_bytes.HasError(); }
    uint32_t SpliceDescriptorTag(void) const { return m_bytes.U8(0); }
    uint32_t DescriptorLength(void) const { return m_bytes.U8(1); }
    uint32_t size(void) const { return DescriptorLength() + 2; }

    // The typed views' own Parse() would hide the loop parse.
    using DescriptorLoop<SpliceDescriptor>::Parse;

    QString SpliceDescriptorTagString(void) const;
    virtual QString toString(void) const;
    virtual QString toStringXML(uint32_t level) const;

  protected:
    // Locates the variable parts of a typed view; false refuses the bytes.
    virtual bool Parse(void) { return true; }

    void Invalidate(void)
    {
        _data = nullptr;
        m_bytes = ByteReader();
    }
    // The whole descriptor, tag and length bytes included.
    const ByteReader &Bytes(void) const { return m_bytes; }

    const unsigned char *_data {nullptr};

  private:
    ByteReader m_bytes;
};

// A typed splice descriptor shows only its own operations and the common
// validity, size and dumps.
#define SPLICE_DESCRIPTOR_COMMON                     \
  public:                                            \
    using SpliceDescriptor::IsValid;                 \
    using SpliceDescriptor::SpliceDescriptorTag;     \
    using SpliceDescriptor::DescriptorLength;        \
    using SpliceDescriptor::size;                    \
    using SpliceDescriptor::SpliceDescriptorTagString; \
    using SpliceDescriptor::toStringXML;             \
    using SpliceDescriptor::operator const unsigned char *;

class ZTV_PUBLIC AvailDescriptor : protected SpliceDescriptor
{
    SPLICE_DESCRIPTOR_COMMON
  public:
    explicit AvailDescriptor(const unsigned char *data, int len = 300);

    uint32_t ProviderAvailID(void) const { return Bytes().U32(6); }
    QString toString(void) const override;
};

class ZTV_PUBLIC DTMFDescriptor : protected SpliceDescriptor
{
    SPLICE_DESCRIPTOR_COMMON
  public:
    explicit DTMFDescriptor(const unsigned char *data, int len = 300);

    uint32_t PreRoll(void) const { return Bytes().U8(6); }
    uint32_t DTMFCount(void) const { return Bytes().Bits(7, 5, 0x07); }
    // The characters that the descriptor holds, at most DTMFCount.
    QString DTMFString(void) const;

    // The identifier and the character count agree with the length.
    static bool IsParsible(const unsigned char *data, int len);

    QString toString(void) const override;
};

class ZTV_PUBLIC SegmentationDescriptor : protected SpliceDescriptor
{
    SPLICE_DESCRIPTOR_COMMON
  public:
    explicit SegmentationDescriptor(const unsigned char *data, int len = 300);

    uint32_t SegmentationEventId(void) const { return Bytes().U32(6); }
    QString SegmentationEventIdString(void) const;
    bool IsSegmentationEventCancel(void) const { return Bytes().Bits(10, 7, 1) != 0; }
    bool IsProgramSegmentation(void) const { return Bytes().Bits(11, 7, 1) != 0; }
    bool HasSegmentationDuration(void) const { return Bytes().Bits(11, 6, 1) != 0; }
    uint32_t ComponentCount(void) const { return Bytes().U8(12); }
    uint32_t SegmentationUPIDType(void) const { return Bytes().U8(m_upid); }
    uint32_t SegmentationUPIDLength(void) const { return Bytes().U8(m_upid + 1); }
    uint32_t SegmentationTypeID(void) const { return Bytes().U8(m_end); }
    uint32_t SegmentNum(void) const { return Bytes().U8(m_end + 1); }
    uint32_t SegmentsExpected(void) const { return Bytes().U8(m_end + 2); }

    QString toString(void) const override;

  protected:
    bool Parse(void) override;

  private:
    // Offsets from the tag byte: after the component loop, of the UPID
    // type, and after the UPID. 0 for a cancelled event, which has none.
    uint32_t m_duration {0};
    uint32_t m_upid     {0};
    uint32_t m_end      {0};
};

#undef SPLICE_DESCRIPTOR_COMMON

// Marks a PID as carrying splice information of the given commands.
class ZTV_PUBLIC CueIdentifierDescriptor : public MPEGDescriptor
{
  public:
    enum : uint32_t
    {
        kLimited            = 0x0,
        kAllCommands        = 0x1,
        kSegmentation       = 0x2,
        kTieredSplicing     = 0x3,
        kTieredSegmentation = 0x4,
    };

    explicit CueIdentifierDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kSCTECUEIdentifier, 1) {}

    uint32_t CueStreamType(void) const { return Bytes().U8(2); }
    QString CueStreamTypeString(void) const;
    QString toString(void) const override;
};

class ZTV_PUBLIC RevisionDetectionDescriptor : public MPEGDescriptor
{
  public:
    explicit RevisionDetectionDescriptor(const unsigned char *data,
                                         int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kSCTERevisionDetection, 3) {}

    uint32_t TableVersionNumber(void) const { return Bytes().Bits(2, 0, 0x1f); }
    uint32_t SectionNumber(void) const { return Bytes().U8(3); }
    uint32_t LastSectionNumber(void) const { return Bytes().U8(4); }
    QString toString(void) const override;
};

class ZTV_PUBLIC SCTEComponentNameDescriptor : public MPEGDescriptor
{
  public:
    explicit SCTEComponentNameDescriptor(const unsigned char *data,
                                         int len = 300);

    uint32_t StringCount(void) const { return Bytes().Bits(2, 0, 0x3f); }
    // String i's fields; 0 or empty for a string that does not lie wholly
    // inside the descriptor.
    int LanguageKey(uint32_t i) const;
    QString LanguageString(uint32_t i) const;
    uint32_t NameLength(uint32_t i) const;
    QString Name(uint32_t i) const;
    QString toString(void) const override;

  private:
    // Offset of string i from the tag byte, or -1 when it does not fit.
    int StringOffset(uint32_t i) const;
};

#endif // SCTEDESCRIPTORS_H
