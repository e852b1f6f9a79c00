#ifndef MPEGDESCRIPTORS_H
#define MPEGDESCRIPTORS_H

// Descriptors: the tag, length and payload records that every table section
// carries in loops. MPEGDescriptor is a read-only view of one descriptor over
// bytes that belong to the table holding them; typed views derive from it and
// read their fields through a reader bounded by the descriptor's own length,
// so a field that lies outside the descriptor reads as 0 and makes the view
// invalid.

#include <cstdint>
#include <vector>

#include <QMap>
#include <QString>

#include "mpeg/bytereader.h"
#include "mpeg/descriptorloop.h"
#include "zorvtvexp.h"

// Canonical language key to rank; a smaller rank is preferred.
using LanguagePreferenceMap = QMap<uint32_t, uint32_t>;

class ZTV_PUBLIC DescriptorID
{
  public:
    enum : uint32_t
    {
        kVideo                               = 0x02,
        kAudio                               = 0x03,
        kHierarchy                           = 0x04,
        kRegistration                        = 0x05,
        kDataStreamAlignment                 = 0x06,
        kTargetBackgroundGrid                = 0x07,
        kVideoWindow                         = 0x08,
        kConditionalAccess                   = 0x09,
        kISO639Language                      = 0x0a,
        kSystemClock                         = 0x0b,
        kMultiplexBufferUtilization          = 0x0c,
        kCopyright                           = 0x0d,
        kMaximumBitrate                      = 0x0e,
        kPrivateDataIndicator                = 0x0f,
        kSmoothingBuffer                     = 0x10,
        kSTD                                 = 0x11,
        kIBP                                 = 0x12,
        kDSMCCCarouselIdentifier             = 0x13,
        kDSMCCAssociationTag                 = 0x14,
        kDSMCCDeferredAssociationTag         = 0x15,
        kDSMCCNPTReference                   = 0x17,
        kDSMCCNPTEndpoint                    = 0x18,
        kDSMCCStreamMode                     = 0x19,
        kDSMCCStreamEvent                    = 0x1a,
        kMPEG4Video                          = 0x1b,
        kMPEG4Audio                          = 0x1c,
        kIOD                                 = 0x1d,
        kSL                                  = 0x1e,
        kFMC                                 = 0x1f,
        kExternalESID                        = 0x20,
        kMultiplexCode                       = 0x21,
        kFMXBufferSize                       = 0x22,
        kMultiplexBuffer                     = 0x23,
        kContentLabeling                     = 0x24,
        kMetadataPointer                     = 0x25,
        kMetadata                            = 0x26,
        kMetadataStd                         = 0x27,
        kAVCVideo                            = 0x28,
        kIPMPDRM                             = 0x29,
        kAVCTimingHRD                        = 0x2a,
        kAACAudio                            = 0x2b,
        kFlexMuxTiming                       = 0x2c,
        kNetworkName                         = 0x40,
        kServiceList                         = 0x41,
        kDVBStuffing                         = 0x42,
        kSatelliteDeliverySystem             = 0x43,
        kCableDeliverySystem                 = 0x44,
        kVBIData                             = 0x45,
        kVBITeletext                         = 0x46,
        kBouquetName                         = 0x47,
        kService                             = 0x48,
        kCountryAvailability                 = 0x49,
        kLinkage                             = 0x4a,
        kNVODReference                       = 0x4b,
        kDVBTimeShiftedService               = 0x4c,
        kShortEvent                          = 0x4d,
        kExtendedEvent                       = 0x4e,
        kTimeShiftedEvent                    = 0x4f,
        kComponent                           = 0x50,
        kMosaic                              = 0x51,
        kStreamIdentifier                    = 0x52,
        kConditionalAccessIdentifier         = 0x53,
        kContent                             = 0x54,
        kParentalRating                      = 0x55,
        kTeletext                            = 0x56,
        kTelephone                           = 0x57,
        kLocalTimeOffset                     = 0x58,
        kSubtitling                          = 0x59,
        kTerrestrialDeliverySystem           = 0x5a,
        kMultilingualNetworkName             = 0x5b,
        kMultilingualBouquetName             = 0x5c,
        kMultilingualServiceName             = 0x5d,
        kMultilingualComponent               = 0x5e,
        kPrivateDataSpecifier                = 0x5f,
        kServiceMove                         = 0x60,
        kShortSmoothingBuffer                = 0x61,
        kFrequencyList                       = 0x62,
        kPartialTransportStream              = 0x63,
        kDataBroadcast                       = 0x64,
        kScrambling                          = 0x65,
        kDataBroadcastID                     = 0x66,
        kTransportStream                     = 0x67,
        kDSNG                                = 0x68,
        kPDC                                 = 0x69,
        kAC3                                 = 0x6a,
        kAncillaryData                       = 0x6b,
        kCellList                            = 0x6c,
        kCellFrequencyLink                   = 0x6d,
        kAnnouncementSupport                 = 0x6e,
        kApplicationSignalling               = 0x6f,
        kAdaptationFieldData                 = 0x70,
        kServiceIdentifier                   = 0x71,
        kServiceAvailability                 = 0x72,
        kDefaultAuthority                    = 0x73,
        kRelatedContent                      = 0x74,
        kTVAID                               = 0x75,
        kDVBContentIdentifier                = 0x76,
        kTimeSliceFECIdentifier              = 0x77,
        kECMRepetitionRate                   = 0x78,
        kDVBS2DeliveryIdentifier             = 0x79,
        kEAC3                                = 0x7a,
        kDTS                                 = 0x7b,
        kAAC                                 = 0x7c,
        kATSCStuffing                        = 0x80,
        kAC3Audio                            = 0x81,
        kSCTEFrameRate                       = 0x82,
        kSCTEExtendedVideo                   = 0x83,
        kSCTEComponentName                   = 0x84,
        kATSCProgramIdentifier               = 0x85,
        kCaptionService                      = 0x86,
        kContentAdvisory                     = 0x87,
        kATSCCADescriptor                    = 0x88,
        kATSCDescriptorTag                   = 0x89,
        kSCTECUEIdentifier                   = 0x8a,
        kTimeStamp                           = 0x8c,
        kSCTEFrequencySpec                   = 0x90,
        kSCTEModulationParams                = 0x91,
        kSCTETSID                            = 0x92,
        kSCTERevisionDetection               = 0x93,
        kSCTETwoPartChannel                  = 0x94,
        kSCTEChannelProperties               = 0x95,
        kSCTEDaylightSavings                 = 0x96,
        kSCTEAFD                             = 0x97,
        kExtendedChannelName                 = 0xa0,
        kServiceLocation                     = 0xa1,
        kATSCTimeShiftedService              = 0xa2,
        kComponentName                       = 0xa3,
        kATSCDataService                     = 0xa4,
        kATSCPIDCount                        = 0xa5,
        kATSCDownload                        = 0xa6,
        kATSCMultiprotocolEncapsulation      = 0xa7,
        kDCCDepartingRequest                 = 0xa8,
        kDCCArrivingRequest                  = 0xa9,
        kATSCRestrictionsControl             = 0xaa,
        kATSCGenre                           = 0xab,
        kSCTEMACAddressList                  = 0xac,
        kATSCPrivateInformation              = 0xad,
        kATSCCompatibilityWrap               = 0xae,
        kATSCBroadcasterPolicy               = 0xaf,
        kATSCContentID                       = 0xb6,

        // Operator meanings that share a tag with the names above.
        kDVBUKChannelList                    = 0x83,
        kDishEventRights                     = 0x87,
        kDishEventMPAA                       = 0x89,
        kDishEventName                       = 0x91,
        kDishEventDescription                = 0x92,
        kDishEventProperties                 = 0x94,
        kDishEventVChip                      = 0x95,
        kDishEventTags                       = 0x96,
        kDVBOpenTVChannelList                = 0xb1,
        kPremiereContentOrder                = 0xf0,
        kPremiereParentalInformation         = 0xf1,
        kPremiereContentTransmission         = 0xf2,
    };
};

class ZTV_PUBLIC MPEGDescriptor : public DescriptorLoop<MPEGDescriptor>
{
  public:
    // len is the number of bytes that may be read from data; callers that
    // hold only a pointer taken from a DescriptorList give 300.
    explicit MPEGDescriptor(const unsigned char *data, int len = 300);
    MPEGDescriptor(const unsigned char *data, int len, uint32_t tag);
    MPEGDescriptor(const unsigned char *data, int len, uint32_t tag,
                   uint32_t requiredLength);
    virtual ~MPEGDescriptor() = default;

    operator const unsigned char *() const { return _data; }

    // False for a view that was refused or that has read outside itself.
    bool IsValid(void) const { return _data && !m_bytes.HasError(); }
    uint32_t DescriptorTag(void) const { return m_bytes.U8(0); }
    uint32_t DescriptorLength(void) const { return m_bytes.U8(1); }
    uint32_t size(void) const { return DescriptorLength() + 2; }

    // The short event descriptor in the best-ranked language; with no
    // ranked language the first one, whose language is then added to prefs.
    static const unsigned char *FindBestMatch(const DescriptorList &parsed,
                                              uint32_t tag,
                                              LanguagePreferenceMap &prefs);
    // The extended event descriptors of the best-ranked language.
    static DescriptorList FindBestMatches(const DescriptorList &parsed,
                                          uint32_t tag,
                                          LanguagePreferenceMap &prefs);

    QString DescriptorTagString(void) const;
    virtual QString toString(void) const;
    virtual QString toStringXML(uint32_t level) const;

  protected:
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

// The format identifier of a private stream or program.
class ZTV_PUBLIC RegistrationDescriptor : public MPEGDescriptor
{
  public:
    explicit RegistrationDescriptor(const unsigned char *data, int len = 300);

    QString FormatIdentifierString(void) const;
    QString toString(void) const override;

    static QString IdentifierDescription(const QString &fmt);
    static void LoadIdentifierTable(void);
};

class ZTV_PUBLIC ConditionalAccessDescriptor : public MPEGDescriptor
{
  public:
    explicit ConditionalAccessDescriptor(const unsigned char *data,
                                         int len = 300);

    uint32_t SystemID(void) const { return Bytes().U16(2); }
    uint32_t PID(void) const { return Bytes().U16(4) & 0x1fff; }
    uint32_t DataSize(void) const { return IsValid() ? DescriptorLength() - 4 : 0; }
    const unsigned char *Data(void) const { return Bytes().Ptr(6, DataSize()); }
    QString toString(void) const override;
};

// The language and audio type of a stream (first entry only).
class ZTV_PUBLIC ISO639LanguageDescriptor : public MPEGDescriptor
{
  public:
    explicit ISO639LanguageDescriptor(const unsigned char *data,
                                      int len = 300);

    int LanguageKey(void) const;
    QString LanguageString(void) const;
    int CanonicalLanguageKey(void) const;
    QString CanonicalLanguageString(void) const;
    uint32_t AudioType(void) const { return Bytes().U8(5); }
    QString toString(void) const override;
};

class ZTV_PUBLIC AVCVideoDescriptor : public MPEGDescriptor
{
  public:
    explicit AVCVideoDescriptor(const unsigned char *data, int len = 300);

    uint32_t ProfileIDC(void) const { return Bytes().U8(2); }
    bool ConstraintSet0(void) const { return Bytes().Bits(3, 7, 1) != 0; }
    bool ConstraintSet1(void) const { return Bytes().Bits(3, 6, 1) != 0; }
    bool ConstraintSet2(void) const { return Bytes().Bits(3, 5, 1) != 0; }
    uint32_t AVCCompatible(void) const { return Bytes().Bits(3, 0, 0x1f); }
    uint32_t LevelIDC(void) const { return Bytes().U8(4); }
    bool AVCStill(void) const { return Bytes().Bits(5, 7, 1) != 0; }
    bool AVC24HourPicture(void) const { return Bytes().Bits(5, 6, 1) != 0; }
    bool FramePackingSEINotPresent(void) const
    {
        return Bytes().Bits(5, 5, 1) != 0;
    }
    QString toString(void) const override;
};

#endif // MPEGDESCRIPTORS_H
