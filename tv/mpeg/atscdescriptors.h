#ifndef ATSCDESCRIPTORS_H
#define ATSCDESCRIPTORS_H

// ATSC text and descriptors. A MultipleStringStructure is the form every
// readable ATSC text takes: strings in several languages, each made of
// plain or Huffman-compressed segments. The views here read only inside the
// bytes of the field that holds them: a structure gets the budget of its
// title, descriptor or section, and a loop ends at the first entry that
// would cross that budget, so counts can be smaller than the headers claim.

#include <cstdint>
#include <vector>

#include <QMap>
#include <QString>

#include "mpeg/bytereader.h"
#include "mpeg/mpegdescriptors.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC MultipleStringStructure
{
  public:
    // budget is the number of bytes the structure may occupy from data.
    MultipleStringStructure(const unsigned char *data, uint32_t budget);

    // Rebuilds the positions of every string and segment.
    void Parse(void);

    uint32_t StringCount(void) const { return uint32_t(m_segments.size()); }
    int LanguageKey(uint32_t i) const;
    QString LanguageString(uint32_t i) const;
    int CanonicalLanguageKey(uint32_t i) const;

    uint32_t SegmentCount(uint32_t i) const
    {
        return i < m_segments.size() ? m_segments[i] : 0;
    }
    uint32_t CompressionType(uint32_t i, uint32_t j) const;
    uint32_t SegmentMode(uint32_t i, uint32_t j) const;
    uint32_t SegmentByteCount(uint32_t i, uint32_t j) const;
    QString CompressionTypeString(uint32_t i, uint32_t j) const;

    QString SegmentText(uint32_t i, uint32_t j) const;
    QString StringText(uint32_t i) const;

    // The string whose language has the smallest rank (1 is the most
    // preferred); the earlier one on equal ranks. With no ranked language,
    // string 0, whose language then enters prefs behind every other.
    uint32_t BestMatchIndex(LanguagePreferenceMap &prefs) const;
    // StringText of the best match; null when there are no strings.
    QString GetBestMatch(LanguagePreferenceMap &prefs) const;

    QString toString(void) const;

    static QString DecodeUncompressed(const unsigned char *buf, uint32_t length,
                                      uint32_t mode);

  private:
    // Position of string i (segment -1) or of segment j of string i; -1 for
    // a position that was not indexed.
    int Offset(uint32_t i, int j) const;

    ByteReader m_bytes;
    // Key (string << 8) | (segment & 0xff), segment 0xff being the string's
    // own start; value the offset from the first byte of the structure.
    QMap<uint32_t, uint32_t> m_offsets;
    // Segments indexed per string.
    std::vector<uint32_t> m_segments;
};

// AC-3 audio stream descriptor (A/52 Annex A).
class ZTV_PUBLIC AudioStreamDescriptor : public MPEGDescriptor
{
  public:
    explicit AudioStreamDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kAC3Audio) {}

    uint32_t SampleRateCode(void) const { return Bytes().Bits(2, 5, 0x07); }
    uint32_t BSID(void) const { return Bytes().Bits(2, 0, 0x1f); }
    uint32_t BitRateCode(void) const { return Bytes().Bits(3, 2, 0x3f); }
    uint32_t SurroundMode(void) const { return Bytes().Bits(3, 0, 0x03); }
    uint32_t BSMode(void) const { return Bytes().Bits(4, 5, 0x07); }
    uint32_t Channels(void) const { return Bytes().Bits(4, 1, 0x0f); }
    bool FullService(void) const { return Bytes().Bits(4, 0, 0x01) != 0; }

    // The fields from here on may be left off the end of the descriptor;
    // one that is left off reads as 0.
    uint32_t AServiceFlags(void) const { return Optional(ServiceOffset()); }
    uint32_t MainID(void) const { return (AServiceFlags() >> 5) & 0x07; }
    uint32_t TextLength(void) const
    {
        return (Optional(ServiceOffset() + 1) >> 1) & 0x7f;
    }
    bool IsTextLatin1(void) const
    {
        return (Optional(ServiceOffset() + 1) & 0x01) != 0;
    }
    // The text bytes are not decoded.
    QString Text(void) const { return "TODO"; }

    QString SampleRateCodeString(void) const;
    QString BitRateCodeString(void) const;
    QString SurroundModeString(void) const;
    QString ChannelsString(void) const;
    QString toString(void) const override;

  private:
    // langcod2 follows langcod only for dual mono (num_channels 0).
    uint32_t ServiceOffset(void) const { return Channels() == 0 ? 7 : 6; }
    uint32_t Optional(uint32_t offset) const
    {
        return Bytes().Contains(offset) ? Bytes().U8(offset) : 0;
    }
};

// The closed-caption services of a program.
class ZTV_PUBLIC CaptionServiceDescriptor : public MPEGDescriptor
{
  public:
    explicit CaptionServiceDescriptor(const unsigned char *data, int len = 300);

    // Services that lie wholly inside the descriptor.
    uint32_t ServicesCount(void) const { return uint32_t(m_services.size()); }
    int LanguageKey(uint32_t i) const;
    QString LanguageString(uint32_t i) const;
    int CanonicalLanguageKey(uint32_t i) const;
    bool IsDigitalCC(uint32_t i) const { return (Field(i, 3) & 0x80) != 0; }
    uint32_t CaptionServiceNumber(uint32_t i) const { return Field(i, 3) & 0x3f; }
    uint32_t Line21Field(uint32_t i) const { return Field(i, 3) & 0x01; }
    bool IsEasyReader(uint32_t i) const { return (Field(i, 4) & 0x80) != 0; }
    bool IsWideAspectRatio(uint32_t i) const { return (Field(i, 4) & 0x40) != 0; }

    void Parse(void);
    QString toString(void) const override;

  private:
    uint32_t Field(uint32_t i, uint32_t offset) const
    {
        return i < m_services.size() ? Bytes().U8(m_services[i] + offset) : 0;
    }

    std::vector<uint32_t> m_services; // offset of each service
};

// Ratings of a program per rating region.
class ZTV_PUBLIC ContentAdvisoryDescriptor : public MPEGDescriptor
{
  public:
    explicit ContentAdvisoryDescriptor(const unsigned char *data,
                                       int len = 300);

    // Regions that lie wholly inside the descriptor.
    uint32_t RatingRegionCount(void) const { return m_regions; }
    uint32_t RatedDimensions(uint32_t i) const;
    uint32_t RatingDescriptionLength(uint32_t i) const;

    // Start of region i (j = -1) or of its dimension j; null for a position
    // that was not indexed.
    const unsigned char *Offset(uint32_t i, int j) const;

    void Parse(void);
    QString toString(void) const override
    {
        return "ContentAdvisoryDescriptor::toString(): Not implemented";
    }

  private:
    uint32_t m_regions {0};
    QMap<uint32_t, uint32_t> m_offsets;
};

// The long name of a virtual channel.
class ZTV_PUBLIC ExtendedChannelNameDescriptor : public MPEGDescriptor
{
  public:
    explicit ExtendedChannelNameDescriptor(const unsigned char *data,
                                           int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kExtendedChannelName) {}

    MultipleStringStructure LongChannelName(void) const;
    // Every string's text run together, whatever its language.
    QString LongChannelNameString(void) const;
    QString toString(void) const override;
};

// The name of an elementary stream.
class ZTV_PUBLIC ComponentNameDescriptor : public MPEGDescriptor
{
  public:
    explicit ComponentNameDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kComponentName) {}

    MultipleStringStructure ComponentNameStrings(void) const;
    QString toString(void) const override;
};

#endif // ATSCDESCRIPTORS_H
