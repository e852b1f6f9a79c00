#ifndef MPEGTABLES_H
#define MPEGTABLES_H

// Table sections of MPEG-2 PSI and the families built on it, read through
// the common section header, and the PAT, CAT and PMT. Every field is read
// through a reader bounded by the section's own end (and never past the
// bytes gathered): a field outside it reads as 0 and raises the table's
// malformed flag, loops stop at the first entry that does not fit.

#include <cstdint>
#include <vector>

#include <QString>

#include "mpeg/mpegdescriptors.h"
#include "mpeg/pespacket.h"
#include "zorvtvexp.h"

// A table class built from a section of another table id is a programming
// error: callers test the id first. Checked in every build.
#define PSIP_REQUIRE(cond) \
    ((cond) ? static_cast<void>(0) : psip_require_failed(#cond, __FILE__, __LINE__))
[[noreturn]] ZTV_PUBLIC void psip_require_failed(const char *cond,
                                                 const char *file, int line);

// Elementary stream types of the PMT's stream_type field.
class ZTV_PUBLIC StreamID
{
  public:
    enum : uint32_t
    {
        kVideoMpeg1             = 0x01,
        kVideoMpeg2             = 0x02,
        kAudioMpeg1             = 0x03,
        kAudioMpeg2             = 0x04,
        kPrivateSection         = 0x05,
        kPrivateData            = 0x06,
        kMheg                   = 0x07,
        kDsmcc                  = 0x08,
        kH2221                  = 0x09,
        kDsmccA                 = 0x0A,
        kDsmccB                 = 0x0B,
        kDsmccC                 = 0x0C,
        kDsmccD                 = 0x0D,
        kAuxiliary              = 0x0E,
        kAudioAac               = 0x0F,
        kVideoMpeg4             = 0x10,
        kAudioAacLatm           = 0x11,
        kFlexMuxPes             = 0x12,
        kFlexMuxSection         = 0x13,
        kDownload               = 0x14,
        kMetadataPes            = 0x15,
        kMetadataSection        = 0x16,
        kMetadataDataCarousel   = 0x17,
        kMetadataObjectCarousel = 0x18,
        kMetadataDownload       = 0x19,
        kIpmp                   = 0x1A,
        kVideoH264              = 0x1B,
        kIpmp2                  = 0x7F,
        kVideoOpenCable         = 0x80,
        kAudioAc3               = 0x81,
        kSplice                 = 0x86,
        kAudioEac3              = 0x87,
        kAudioDts               = 0x8A,
        kExtendedChannelName    = 0xA0,
        kServiceLocation        = 0xA1,
        kTimeShiftedService     = 0xA2,
        kComponentName          = 0xA3,
        kVideoVc1               = 0xEA,
        // Selectors of the PID searches, never stream types.
        kAnyStream              = 0xFFFF0000,
        kAnyVideo               = 0xFFFF0001,
        kAnyAudio               = 0xFFFF0002,
    };

    static bool IsVideo(uint32_t type);
    static bool IsAudio(uint32_t type);
    static bool IsObjectCarousel(uint32_t type) { return type >= 0x0A && type <= 0x0D; }
    // The stream type corrected by what the stream's descriptors say.
    static uint32_t Normalize(uint32_t type, const DescriptorList &desc,
                              const QString &sistandard);
    static const char *toString(uint32_t type);
    static QString GetDescription(uint32_t type);
};

class ZTV_PUBLIC TableID
{
  public:
    enum : uint32_t
    {
        PAT      = 0x00,
        CAT      = 0x01,
        PMT      = 0x02,
        NIT      = 0x40,
        NITo     = 0x41,
        SDT      = 0x42,
        SDTo     = 0x46,
        BAT      = 0x4A,
        TDT      = 0x70,
        PIM      = 0xC0,
        PNM      = 0xC1,
        NITscte  = 0xC2,
        NTT      = 0xC3,
        SVCTscte = 0xC4,
        STTscte  = 0xC5,
        MGT      = 0xC7,
        TVCT     = 0xC8,
        CVCT     = 0xC9,
        RRT      = 0xCA,
        EIT      = 0xCB,
        ETT      = 0xCC,
        STT      = 0xCD,
        DCCT     = 0xD3,
        DCCSCT   = 0xD4,
        AEIT     = 0xD6,
        AETT     = 0xD7,
        ADET     = 0xD9,
        SITscte  = 0xFC,
    };
};

// One table section: a PESPacket read through the common section header.
class ZTV_PUBLIC PSIPTable : public PESPacket
{
  public:
    // A view of raw bytes holding a whole section.
    explicit PSIPTable(const unsigned char *pesdata);
    // A clone seeded with the packet that starts a section.
    explicit PSIPTable(const TSPacket &tspacket);
    // A clone of the packet followed by size bytes of section data.
    PSIPTable(const TSPacket &tspacket, const unsigned char *pesdata,
              uint32_t size);
    PSIPTable(const PESPacket &pkt) : PESPacket(pkt) {}
    PSIPTable(const PSIPTable &table) : PESPacket(table) {}
    ~PSIPTable() override = default;

    static PSIPTable View(const TSPacket &tspacket)
    {
        return PSIPTable(tspacket, false);
    }
    static PSIPTable View(TSPacket &tspacket)
    {
        return PSIPTable(tspacket, false);
    }
    static PSIPTable ViewData(const unsigned char *pesdata)
    {
        return PSIPTable(pesdata);
    }

    // Section header
    uint32_t TableID(void) const { return SectionReader().U8(0); }
    bool SectionSyntaxIndicator(void) const { return SectionReader().Bits(1, 7, 1) != 0; }
    bool PrivateIndicator(void) const { return SectionReader().Bits(1, 6, 1) != 0; }
    uint32_t SectionLength(void) const { return Length() + 3; }
    uint32_t TableIDExtension(void) const { return SectionReader().U16(3); }
    uint32_t Version(void) const { return SectionReader().Bits(5, 1, 0x1f); }
    bool IsCurrent(void) const { return SectionReader().Bits(5, 0, 1) != 0; }
    uint32_t Section(void) const { return SectionReader().U8(6); }
    uint32_t LastSection(void) const { return SectionReader().U8(7); }
    uint32_t ATSCProtocolVersion(void) const { return SectionReader().U8(8); }

    const unsigned char *psipdata(void) const { return _pesdata ? _pesdata + 8 : nullptr; }
    unsigned char *psipdata(void) { return _pesdata ? _pesdata + 8 : nullptr; }

    void SetTableID(uint32_t id) { SetStreamID(id); }
    void SetSectionLength(uint32_t len) { SetLength(len - 3); }
    void SetTableIDExtension(uint32_t len);
    void SetVersionNumber(uint32_t ver);
    void SetCurrent(bool cur);
    void SetSection(uint32_t num);
    void SetLastSection(uint32_t num);
    void SetATSCProtocolVersion(int ver);

    bool HasCRC(void) const override;
    bool HasSectionNumber(void) const;

    // True when the section may be used: consistent lengths and, with
    // verifyCRC, a CRC that holds.
    bool VerifyPSIP(bool verifyCRC) const;

    // Set once any field was read from outside the section.
    bool IsMalformed(void) const { return m_malformed; }

    virtual QString toString(void) const;
    virtual QString toStringXML(uint32_t level) const;
    QString XMLValues(uint32_t level) const;

  protected:
    PSIPTable(void) = default;
    // View of a transport packet.
    PSIPTable(const TSPacket &tspacket, bool);

    // The section's bytes: from _pesdata to its end, never past the bytes
    // held.
    ByteReader SectionReader(void) const
    {
        const uint32_t avail = BytesAvailable();
        const uint32_t len = avail >= 3 ? SectionLength() : 0;
        return ByteReader(_pesdata, len < avail ? len : avail, &m_malformed);
    }
    // The bytes of the section body up to its CRC_32 field, counted from
    // _pesdata, clamped to the bytes held.
    uint32_t BodyEnd(void) const;
    // Writes a big-endian 16-bit field when the section holds it.
    void SetU16(uint32_t offset, uint32_t value);
    // Stuffs the rest of an owned buffer with 0xFF and counts all of it as
    // held, so that builders may write anywhere in it.
    void FillBlankBuffer(void);

  private:
    void InitPESPacket(const TSPacket &tspacket);
    static uint32_t PointerOffset(const TSPacket &tspacket);
};

class ZTV_PUBLIC ProgramAssociationTable : public PSIPTable
{
  public:
    explicit ProgramAssociationTable(const PSIPTable &table)
        : PSIPTable(table)
    {
        if (pesdata())
            PSIP_REQUIRE(TableID::PAT == TableID());
    }
    ProgramAssociationTable(const ProgramAssociationTable &table)
        : PSIPTable(table)
    {
        if (pesdata())
            PSIP_REQUIRE(TableID::PAT == TableID());
    }

    uint32_t TransportStreamID(void) const { return TableIDExtension(); }
    void SetTranportStreamID(uint32_t tsid) { SetTableIDExtension(tsid); }

    uint32_t ProgramCount(void) const;
    uint32_t ProgramNumber(uint32_t i) const { return SectionReader().U16(8 + i * 4); }
    uint32_t ProgramPID(uint32_t i) const
    {
        return SectionReader().U16(10 + i * 4) & 0x1fff;
    }

    uint32_t FindPID(uint32_t progNum) const;
    uint32_t FindProgram(uint32_t pid) const;
    uint32_t FindAnyPID(void) const;

    static ProgramAssociationTable *CreateBlank(bool smallPacket = true);
    static ProgramAssociationTable *Create(uint32_t tsid, uint32_t version,
                                           const std::vector<uint32_t> &pnum,
                                           const std::vector<uint32_t> &pid);

    QString toString(void) const override;
    QString toStringXML(uint32_t level) const override;
};

class ZTV_PUBLIC ConditionalAccessTable : public PSIPTable
{
  public:
    explicit ConditionalAccessTable(const PSIPTable &table)
        : PSIPTable(table)
    {
        if (pesdata())
            PSIP_REQUIRE(TableID::CAT == TableID());
    }
    ConditionalAccessTable(const ConditionalAccessTable &table)
        : PSIPTable(table)
    {
        if (pesdata())
            PSIP_REQUIRE(TableID::CAT == TableID());
    }

    const unsigned char *Descriptors(void) const { return psipdata(); }
    uint32_t DescriptorsLength(void) const;

    QString toString(void) const override;
    QString toStringXML(uint32_t level) const override;
};

class ZTV_PUBLIC ProgramMapTable : public PSIPTable
{
  public:
    explicit ProgramMapTable(const PSIPTable &table)
        : PSIPTable(table)
    {
        if (pesdata())
            PSIP_REQUIRE(TableID::PMT == TableID());
        Parse();
    }
    ProgramMapTable(const ProgramMapTable &table)
        : PSIPTable(table), m_ptrs(table.m_ptrs)
    {
        if (pesdata())
            PSIP_REQUIRE(TableID::PMT == TableID());
    }

    static ProgramMapTable ViewData(const unsigned char *pesdata)
    {
        return ProgramMapTable(PSIPTable::ViewData(pesdata));
    }

    uint32_t PCRPID(void) const { return SectionReader().U16(8) & 0x1fff; }
    uint32_t ProgramNumber(void) const { return TableIDExtension(); }
    uint32_t ProgramInfoLength(void) const;
    const unsigned char *ProgramInfo(void) const;

    uint32_t StreamCount(void) const
    {
        return m_ptrs.empty() ? 0 : uint32_t(m_ptrs.size() - 1);
    }
    uint32_t StreamType(uint32_t i) const;
    uint32_t StreamPID(uint32_t i) const;
    uint32_t StreamInfoLength(uint32_t i) const;
    const unsigned char *StreamInfo(uint32_t i) const;
    QString StreamTypeString(uint32_t i) const
    {
        return StreamID::toString(StreamType(i));
    }
    // The descriptors of stream i.
    DescriptorList StreamDescriptors(uint32_t i) const
    {
        return MPEGDescriptor::Parse(StreamInfo(i), StreamInfoLength(i));
    }

    int FindPID(uint32_t pid) const;
    bool IsVideo(uint32_t i, const QString &sistandard) const;
    bool IsAudio(uint32_t i, const QString &sistandard) const;
    bool IsProgramEncrypted(void) const;
    bool IsStreamEncrypted(uint32_t i) const;
    bool IsEncrypted(const QString &sistandard) const;
    bool IsStillPicture(const QString &sistandard) const;
    uint32_t FindPIDs(uint32_t type, std::vector<uint32_t> &pids,
                      const QString &sistandard) const;
    uint32_t FindPIDs(uint32_t type, std::vector<uint32_t> &pids,
                      std::vector<uint32_t> &types, const QString &sistandard,
                      bool normalize) const;
    uint32_t FindUnusedPID(uint32_t desiredPID = 0x20) const;
    QString GetLanguage(uint32_t i) const;
    uint32_t GetAudioType(uint32_t i) const;
    QString StreamDescription(uint32_t i, const QString &sistandard) const;

    void SetPCRPID(uint32_t pid);
    void SetProgramNumber(uint32_t num) { SetTableIDExtension(num); }
    void SetProgramInfoLength(uint32_t len);
    // False, writing nothing, when the section would outgrow its buffer.
    bool SetProgramInfo(const unsigned char *streamInfo, uint32_t infoLength);
    void SetStreamPID(uint32_t i, uint32_t pid);
    void SetStreamType(uint32_t i, uint32_t type);
    void SetStreamInfoLength(uint32_t i, uint32_t length);
    void SetStreamProgramInfo(uint32_t i, const unsigned char *streamInfo,
                              uint32_t infoLength);

    void RemoveAllStreams(void);
    // False, writing nothing, when the section would outgrow its buffer.
    bool AppendStream(uint32_t pid, uint32_t type,
                      const unsigned char *streamInfo = nullptr,
                      uint32_t infoLength = 0);
    void Parse(void);

    static ProgramMapTable *CreateBlank(bool smallPacket = true);
    static ProgramMapTable *Create(uint32_t programNumber, uint32_t basepid,
                                   uint32_t pcrpid, uint32_t version,
                                   const std::vector<uint32_t> &pids,
                                   const std::vector<uint32_t> &types);
    static ProgramMapTable *Create(uint32_t programNumber, uint32_t basepid,
                                   uint32_t pcrpid, uint32_t version,
                                   const DescriptorList &globalDesc,
                                   const std::vector<uint32_t> &pids,
                                   const std::vector<uint32_t> &types,
                                   const std::vector<DescriptorList> &progDesc);

    QString toString(void) const override;
    QString toStringXML(uint32_t level) const override;

  private:
    uint32_t RawProgramInfoLength(void) const;
    bool ValidIndex(uint32_t i) const;

    // Offsets from _pesdata of each stream entry and of the end of the last.
    std::vector<uint32_t> m_ptrs;
};

#endif // MPEGTABLES_H
