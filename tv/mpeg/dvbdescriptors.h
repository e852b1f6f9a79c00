#ifndef DVBDESCRIPTORS_H
#define DVBDESCRIPTORS_H

// Typed views of the DVB descriptors (EN 300 468) and the DVB text decoder
// their texts go through. Every fixed field is read through the descriptor's
// bounded reader, so a field past its end reads as 0 and leaves the view
// invalid. Lengths inside a descriptor (names, texts, selectors, items) are
// clipped to the descriptor's end instead: a text that claims more bytes
// than the descriptor holds decodes from the bytes that are there.

#include <cstdint>

#include <QString>

#include "mpeg/mpegdescriptors.h"
#include "programinfo.h"
#include "zorvtvexp.h"

// A DVB text field as Unicode. The override is a character table selector
// (such as 0x10 0x00 0x09) applied to texts that carry none of their own.
ZTV_PUBLIC QString dvb_decode_text(const unsigned char *src,
                                   unsigned int raw_length,
                                   const unsigned char *encoding_override = nullptr,
                                   unsigned int encoding_override_length = 0);
// The emphasised part of a name, or the whole name when nothing is.
ZTV_PUBLIC QString dvb_decode_short_name(const unsigned char *src,
                                         unsigned int raw_length);

ZTV_PUBLIC QString dvb_code_rate_string(unsigned int code);

class ZTV_PUBLIC ServiceTypeInfo
{
  public:
    explicit ServiceTypeInfo(uint32_t type) : m_type(type) {}

    bool IsHDTV(void) const;
    bool IsTelevision(void) const;
    bool IsDigitalRadio(void) const;
    bool IsTeletext(void) const { return m_type == 0x0c; }
    QString toString(void) const;

  private:
    uint32_t m_type;
};

class ZTV_PUBLIC NetworkNameDescriptor : public MPEGDescriptor
{
  public:
    explicit NetworkNameDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kNetworkName) {}

    QString Name(void) const;
    QString toString(void) const override;
};

class ZTV_PUBLIC ServiceListDescriptor : public MPEGDescriptor
{
  public:
    explicit ServiceListDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kServiceList) {}

    uint32_t ServiceCount(void) const { return DescriptorLength() / 3; }
    uint32_t ServiceID(uint32_t i) const { return Bytes().U16(2 + i * 3); }
    uint32_t ServiceType(uint32_t i) const { return Bytes().U8(4 + i * 3); }
    QString toString(void) const override;
};

class ZTV_PUBLIC SatelliteDeliverySystemDescriptor : public MPEGDescriptor
{
  public:
    explicit SatelliteDeliverySystemDescriptor(const unsigned char *data,
                                               int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kSatelliteDeliverySystem) {}

    uint64_t FrequencykHz(void) const;
    uint32_t OrbitalPosition(void) const;
    QString OrbitalPositionString(void) const;
    bool IsEast(void) const { return Bytes().Bits(8, 7, 1) != 0; }
    uint32_t Polarization(void) const { return Bytes().Bits(8, 5, 0x3); }
    QString PolarizationString(void) const;
    uint32_t RollOff(void) const { return Bytes().Bits(8, 3, 0x3); }
    QString RollOffString(void) const;
    uint32_t ModulationSystem(void) const { return Bytes().Bits(8, 2, 1); }
    QString ModulationSystemString(void) const;
    uint32_t Modulation(void) const { return Bytes().Bits(8, 0, 0x3); }
    QString ModulationString(void) const;
    uint64_t SymbolRateHz(void) const;
    uint32_t FECInner(void) const { return Bytes().Bits(12, 0, 0xf); }
    QString FECInnerString(void) const { return dvb_code_rate_string(FECInner()); }
    QString toString(void) const override;
};

class ZTV_PUBLIC CableDeliverySystemDescriptor : public MPEGDescriptor
{
  public:
    explicit CableDeliverySystemDescriptor(const unsigned char *data,
                                           int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kCableDeliverySystem) {}

    uint64_t FrequencyHz(void) const;
    uint32_t FECOuter(void) const { return Bytes().Bits(7, 0, 0xf); }
    QString FECOuterString(void) const;
    uint32_t Modulation(void) const { return Bytes().U8(8); }
    QString ModulationString(void) const;
    uint64_t SymbolRateHz(void) const;
    uint32_t FECInner(void) const { return Bytes().Bits(12, 0, 0xf); }
    QString FECInnerString(void) const { return dvb_code_rate_string(FECInner()); }
    QString toString(void) const override;
};

class ZTV_PUBLIC BouquetNameDescriptor : public MPEGDescriptor
{
  public:
    explicit BouquetNameDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kBouquetName) {}

    QString BouquetName(void) const;
    QString toString(void) const override;
};

class ZTV_PUBLIC ServiceDescriptor : public MPEGDescriptor
{
  public:
    explicit ServiceDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kService) {}

    uint32_t ServiceType(void) const { return Bytes().U8(2); }
    QString ProviderName(void) const;
    QString ServiceName(void) const;
    QString ServiceShortName(void) const;
    bool IsTelevision(void) const { return ServiceTypeInfo(ServiceType()).IsTelevision(); }
    bool IsDigitalRadio(void) const { return ServiceTypeInfo(ServiceType()).IsDigitalRadio(); }
    bool IsHDTV(void) const { return ServiceTypeInfo(ServiceType()).IsHDTV(); }
    bool IsTeletext(void) const { return ServiceTypeInfo(ServiceType()).IsTeletext(); }
    QString toString(void) const override;
};

class ZTV_PUBLIC CountryAvailabilityDescriptor : public MPEGDescriptor
{
  public:
    explicit CountryAvailabilityDescriptor(const unsigned char *data,
                                           int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kCountryAvailability) {}

    bool IsAvailable(void) const { return Bytes().Bits(2, 7, 1) != 0; }
    uint32_t CountryCount(void) const
    {
        return DescriptorLength() >= 1 ? (DescriptorLength() - 1) / 3 : 0;
    }
    QString CountryNames(void) const;
    QString toString(void) const override;
};

class ZTV_PUBLIC LinkageDescriptor : public MPEGDescriptor
{
  public:
    explicit LinkageDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kLinkage) {}

    uint32_t TSID(void) const { return Bytes().U16(2); }
    uint32_t OriginalNetworkID(void) const { return Bytes().U16(4); }
    uint32_t ServiceID(void) const { return Bytes().U16(6); }
    uint32_t LinkageType(void) const { return Bytes().U8(8); }
    QString LinkageTypeString(void) const;
    uint32_t MobileHandOverType(void) const { return Bytes().Bits(9, 4, 0xf); }
    QString MobileHandOverTypeString(void) const;
};

class ZTV_PUBLIC NVODReferenceDescriptor : public MPEGDescriptor
{
  public:
    explicit NVODReferenceDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kNVODReference) {}

    uint32_t Count(void) const { return DescriptorLength() / 6; }
    uint32_t TransportStreamId(uint32_t i) const { return Bytes().U16(2 + i * 6); }
    uint32_t OriginalNetworkId(uint32_t i) const { return Bytes().U16(4 + i * 6); }
    uint32_t ServiceId(uint32_t i) const { return Bytes().U16(6 + i * 6); }
    QString toString(void) const override;
};

// Event name and short text in one language.
class ZTV_PUBLIC ShortEventDescriptor : public MPEGDescriptor
{
  public:
    explicit ShortEventDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kShortEvent) {}

    int LanguageKey(void) const;
    QString LanguageString(void) const;
    int CanonicalLanguageKey(void) const;
    QString EventName(const unsigned char *encodingOverride = nullptr,
                      unsigned int overrideLength = 0) const;
    QString Text(const unsigned char *encodingOverride = nullptr,
                 unsigned int overrideLength = 0) const;
    QString toString(void) const override;
};

// One numbered part of a long event text in one language.
class ZTV_PUBLIC ExtendedEventDescriptor : public MPEGDescriptor
{
  public:
    explicit ExtendedEventDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kExtendedEvent) {}

    uint32_t DescriptorNumber(void) const { return Bytes().Bits(2, 4, 0xf); }
    uint32_t LastNumber(void) const { return Bytes().Bits(2, 0, 0xf); }
    int LanguageKey(void) const;
    QString LanguageString(void) const;
    int CanonicalLanguageKey(void) const;
    QString Text(const unsigned char *encodingOverride = nullptr,
                 unsigned int overrideLength = 0) const;
};

class ZTV_PUBLIC ComponentDescriptor : public MPEGDescriptor
{
  public:
    explicit ComponentDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kComponent) {}

    // Bits of the guide's property sets.
    enum : uint32_t
    {
        kSubtitleHardHear   = 0x01,
        kSubtitleNormal     = 0x02,
        kAudioStereo        = 0x01,
        kAudioMono          = 0x02,
        kAudioSurround      = 0x04,
        kAudioDolby         = 0x08,
        kAudioHardHear      = 0x10,
        kAudioVisualImpair  = 0x20,
        kVideoHDTV          = 0x01,
        kVideoWidescreen    = 0x02,
        kVideoAVC           = 0x04,
        kVideoHD1080        = 0x40,
    };

    uint32_t StreamContent(void) const { return Bytes().Bits(2, 0, 0xf); }
    uint32_t ComponentType(void) const { return Bytes().U8(3); }
    uint32_t ComponentTag(void) const { return Bytes().U8(4); }
    int LanguageKey(void) const;
    QString LanguageString(void) const;
    int CanonicalLanguageKey(void) const;
    uint32_t SubtitleProperties(void) const;
    uint32_t AudioProperties(void) const;
    uint32_t VideoProperties(void) const;
    QString toString(void) const override;
};

class ZTV_PUBLIC StreamIdentifierDescriptor : public MPEGDescriptor
{
  public:
    explicit StreamIdentifierDescriptor(const unsigned char *data,
                                        int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kStreamIdentifier, 1) {}

    uint32_t ComponentTag(void) const { return Bytes().U8(2); }
    QString toString(void) const override;
};

class ZTV_PUBLIC CAIdentifierDescriptor : public MPEGDescriptor
{
  public:
    explicit CAIdentifierDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kConditionalAccessIdentifier) {}

    uint32_t CASystemCount(void) const { return DescriptorLength() / 2; }
    uint32_t CASystemId(uint32_t i) const { return Bytes().U16(2 + i * 2); }
    QString toString(void) const override;
};

class ZTV_PUBLIC TeletextDescriptor : public MPEGDescriptor
{
  public:
    explicit TeletextDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kTeletext) {}

    uint32_t PageCount(void) const { return DescriptorLength() / 5; }
    int LanguageKey(uint32_t i) const;
    QString LanguageString(uint32_t i) const;
    int CanonicalLanguageKey(uint32_t i) const;
    uint32_t TeletextType(uint32_t i) const { return Bytes().Bits(5 + i * 5, 3, 0x1f); }
    uint32_t TeletextMagazineNum(uint32_t i) const { return Bytes().Bits(5 + i * 5, 0, 0x7); }
    uint32_t TeletextPageNum(uint32_t i) const { return Bytes().U8(6 + i * 5); }
    QString toString(void) const override;
};

class ZTV_PUBLIC LocalTimeOffsetDescriptor : public MPEGDescriptor
{
  public:
    explicit LocalTimeOffsetDescriptor(const unsigned char *data,
                                       int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kLocalTimeOffset) {}

    uint32_t Count(void) const { return DescriptorLength() / 13; }
    QString CountryCode(uint32_t i) const;
    uint32_t CountryRegionId(uint32_t i) const { return Bytes().Bits(5 + i * 13, 2, 0x3f); }
    bool LocalTimeOffsetPolarity(uint32_t i) const { return Bytes().Bits(5 + i * 13, 0, 1) != 0; }
    uint32_t LocalTimeOffset(uint32_t i) const { return Bytes().U16(6 + i * 13); }
    int LocalTimeOffsetWithPolarity(uint32_t i) const
    {
        int offset = int(LocalTimeOffset(i));
        return LocalTimeOffsetPolarity(i) ? -offset : offset;
    }
    uint32_t NextTimeOffset(uint32_t i) const { return Bytes().U16(13 + i * 13); }
    QString toString(void) const override;
};

class ZTV_PUBLIC TerrestrialDeliverySystemDescriptor : public MPEGDescriptor
{
  public:
    explicit TerrestrialDeliverySystemDescriptor(const unsigned char *data,
                                                 int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kTerrestrialDeliverySystem) {}

    uint64_t FrequencyHz(void) const { return uint64_t(Bytes().U32(2)) * 10; }
    uint32_t Bandwidth(void) const { return Bytes().Bits(6, 5, 0x7); }
    QString BandwidthString(void) const;
    uint32_t Constellation(void) const { return Bytes().Bits(7, 6, 0x3); }
    QString ConstellationString(void) const;
    uint32_t Hierarchy(void) const { return Bytes().Bits(7, 3, 0x7); }
    QString HierarchyString(void) const;
    uint32_t CodeRateHP(void) const { return Bytes().Bits(7, 0, 0x7); }
    QString CodeRateHPString(void) const;
    uint32_t CodeRateLP(void) const { return Bytes().Bits(8, 5, 0x7); }
    QString CodeRateLPString(void) const;
    uint32_t GuardInterval(void) const { return Bytes().Bits(8, 3, 0x3); }
    QString GuardIntervalString(void) const;
    uint32_t TransmissionMode(void) const { return Bytes().Bits(8, 1, 0x3); }
    QString TransmissionModeString(void) const;
    bool OtherFrequencyInUse(void) const { return Bytes().Bits(8, 0, 1) != 0; }
    QString toString(void) const override;
};

class ZTV_PUBLIC FrequencyListDescriptor : public MPEGDescriptor
{
  public:
    explicit FrequencyListDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kFrequencyList) {}

    uint32_t CodingType(void) const { return Bytes().Bits(2, 0, 0x3); }
    uint32_t FrequencyCount(void) const
    {
        return DescriptorLength() >= 1 ? (DescriptorLength() - 1) / 4 : 0;
    }
    uint64_t Frequency(uint32_t i) const;
    uint64_t FrequencyHz(uint32_t i) const;
    QString toString(void) const override;
};

class ZTV_PUBLIC PartialTransportStreamDescriptor : public MPEGDescriptor
{
  public:
    explicit PartialTransportStreamDescriptor(const unsigned char *data,
                                              int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kPartialTransportStream) {}

    uint32_t PeakRate(void) const { return Bytes().U24(2) & 0x3fffff; }
    uint32_t SmoothRate(void) const { return Bytes().U24(5) & 0x3fffff; }
    uint32_t SmoothBuf(void) const { return Bytes().U16(8) & 0x3fff; }
    QString toString(void) const override;
};

class ZTV_PUBLIC DataBroadcastDescriptor : public MPEGDescriptor
{
  public:
    explicit DataBroadcastDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kDataBroadcast) {}

    uint32_t DataBroadcastId(void) const { return Bytes().U16(2); }
    uint32_t DataComponentTag(void) const { return Bytes().U8(4); }
    // Clipped to the descriptor's end.
    uint32_t SelectorLength(void) const;
    const unsigned char *Selector(void) const;
    int LanguageKey(void) const;
    QString LanguageString(void) const;
    // Clipped to the descriptor's end.
    uint32_t TextLength(void) const;
    QString Text(void) const;
    QString toString(void) const override;
};

class ZTV_PUBLIC AC3Descriptor : public MPEGDescriptor
{
  public:
    explicit AC3Descriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kAC3) {}

    bool HasComponentType(void) const { return Bytes().Bits(2, 7, 1) != 0; }
    uint32_t ComponentType(void) const { return Bytes().U8(3); }
    bool HasBSID(void) const { return Bytes().Bits(2, 6, 1) != 0; }
    uint32_t BSID(void) const { return Bytes().U8(3 + Before(6)); }
    bool HasMainID(void) const { return Bytes().Bits(2, 5, 1) != 0; }
    uint32_t MainID(void) const { return Bytes().U8(3 + Before(5)); }
    bool HasASVC(void) const { return Bytes().Bits(2, 4, 1) != 0; }
    uint32_t ASVC(void) const { return Bytes().U8(3 + Before(4)); }
    QString toString(void) const override;

  private:
    // The number of present fields whose flags lie above the given bit.
    uint32_t Before(unsigned bit) const;
};

class ZTV_PUBLIC AdaptationFieldDataDescriptor : public MPEGDescriptor
{
  public:
    explicit AdaptationFieldDataDescriptor(const unsigned char *data,
                                           int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kAdaptationFieldData, 1) {}

    uint32_t AdaptationFieldDataIdentifier(void) const { return Bytes().U8(2); }
    QString toString(void) const override;
};

class ZTV_PUBLIC DefaultAuthorityDescriptor : public MPEGDescriptor
{
  public:
    explicit DefaultAuthorityDescriptor(const unsigned char *data,
                                        int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kDefaultAuthority) {}

    QString Authority(void) const;
    QString toString(void) const override;
};

// Only the first identifier is read.
class ZTV_PUBLIC DVBContentIdentifierDescriptor : public MPEGDescriptor
{
  public:
    explicit DVBContentIdentifierDescriptor(const unsigned char *data,
                                            int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kDVBContentIdentifier) {}

    uint32_t ContentType(void) const { return Bytes().Bits(2, 2, 0x3f); }
    uint32_t ContentLocation(void) const { return Bytes().Bits(2, 0, 0x3); }
    // The identifier without its instance part; empty unless carried in the
    // descriptor itself (location 0).
    QString ContentId(void) const;
};

// UK logical channel numbers (operator tag 0x83).
class ZTV_PUBLIC UKChannelListDescriptor : public MPEGDescriptor
{
  public:
    explicit UKChannelListDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kDVBUKChannelList) {}

    uint32_t ChannelCount(void) const { return DescriptorLength() / 4; }
    uint32_t ServiceID(uint32_t i) const { return Bytes().U16(2 + i * 4); }
    uint32_t ChannelNumber(uint32_t i) const { return Bytes().U16(4 + i * 4) & 0x3ff; }
    QString toString(void) const override;
};

// OpenTV channel numbers of one region (operator tag 0xB1).
class ZTV_PUBLIC OpenTVChannelListDescriptor : public MPEGDescriptor
{
  public:
    explicit OpenTVChannelListDescriptor(const unsigned char *data,
                                         int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kDVBOpenTVChannelList) {}

    uint32_t RegionID(void) const { return Bytes().U16(2); }
    uint32_t ChannelCount(void) const
    {
        return DescriptorLength() >= 2 ? (DescriptorLength() - 2) / 9 : 0;
    }
    uint32_t ServiceID(uint32_t i) const { return Bytes().U16(4 + i * 9); }
    uint32_t ChannelID(uint32_t i) const { return Bytes().U16(7 + i * 9); }
    uint32_t ChannelNumber(uint32_t i) const { return Bytes().U16(9 + i * 9); }
    QString toString(void) const override;
};

// The genres of an event: pairs of category nibbles and a user byte.
class ZTV_PUBLIC ContentDescriptor : public MPEGDescriptor
{
  public:
    explicit ContentDescriptor(const unsigned char *data, int len = 300)
        : MPEGDescriptor(data, len, DescriptorID::kContent) {}

    uint32_t Count(void) const { return DescriptorLength() / 2; }
    uint32_t Nibble(uint32_t i) const { return Bytes().U8(2 + i * 2); }
    uint32_t Nibble1(uint32_t i) const { return Bytes().Bits(2 + i * 2, 4, 0xf); }
    uint32_t Nibble2(uint32_t i) const { return Bytes().Bits(2 + i * 2, 0, 0xf); }
    uint32_t UserNibble(uint32_t i) const { return Bytes().U8(3 + i * 2); }
    ProgramInfo::CategoryType GetCategoryType(uint32_t i) const;
    // The translated genre; empty when unknown.
    QString GetDescription(uint32_t i) const;
    QString toString(void) const override;
};

// Fills the process-wide genre table once; safe from any thread.
ZTV_PUBLIC void content_genre_table_init(void);
// The lock the genre table and the operator genre tables share.
class QMutex;
ZTV_PUBLIC QMutex &content_genre_table_lock(void);

#endif // DVBDESCRIPTORS_H
