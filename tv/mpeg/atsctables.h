#ifndef ATSCTABLES_H
#define ATSCTABLES_H

// The ATSC PSIP tables of A/65: master guide, terrestrial and cable virtual
// channels, events, extended texts and system time, plus the tables that
// are only recognised. Each view indexes its loop once; a loop ends at the
// first entry that would cross the section's CRC, so its count can be
// smaller than the header says, and an index past the count reads nothing.

#include <cstdint>
#include <ctime>
#include <vector>

#include <QDateTime>
#include <QString>

#include "mpeg/atscdescriptors.h"
#include "mpeg/mpegtables.h"
#include "zorvtvexp.h"

// GPS second 0, 1980-01-06 00:00:00 UTC, as Unix time.
constexpr time_t kGPSEpochUnix = 315964800;

class ZTV_PUBLIC MasterGuideTable : public PSIPTable
{
  public:
    explicit MasterGuideTable(const PSIPTable &table);
    MasterGuideTable(const MasterGuideTable &table);
    ~MasterGuideTable() override = default;

    uint32_t TableCount(void) const { return EntryCount(); }
    uint32_t TableType(uint32_t i) const { return Field16(i, 0); }
    uint32_t TablePID(uint32_t i) const { return Field16(i, 2) & 0x1fff; }
    uint32_t TableVersion(uint32_t i) const;
    uint32_t TableDescriptorsBytes(uint32_t i) const;
    uint32_t TableDescriptorsLength(uint32_t i) const
    {
        return Field16(i, 9) & 0x0fff;
    }
    const unsigned char *TableDescriptors(uint32_t i) const;
    uint32_t GlobalDescriptorsLength(void) const;
    const unsigned char *GlobalDescriptors(void) const;
    uint32_t SCTEMapId(void) const { return TableIDExtension(); }

    int TableClass(uint32_t i) const;
    QString TableClassString(uint32_t i) const;

    void Parse(void);
    QString toString(void) const override;
    QString toStringXML(uint32_t level) const override;

  private:
    uint32_t EntryCount(void) const
    {
        return m_ptrs.empty() ? 0 : uint32_t(m_ptrs.size() - 1);
    }
    uint32_t Field16(uint32_t i, uint32_t offset) const;

    // Offsets of each table entry and of the global descriptors length.
    std::vector<uint32_t> m_ptrs;
    bool m_truncated {false};
};

class ZTV_PUBLIC VirtualChannelTable : public PSIPTable
{
  public:
    explicit VirtualChannelTable(const PSIPTable &table);
    VirtualChannelTable(const VirtualChannelTable &table);
    ~VirtualChannelTable() override = default;

    uint32_t ChannelCount(void) const
    {
        return m_ptrs.empty() ? 0 : uint32_t(m_ptrs.size() - 1);
    }
    uint32_t TransportStreamID(void) const { return TableIDExtension(); }

    QString ShortChannelName(uint32_t i) const;
    uint32_t MajorChannel(uint32_t i) const { return (Field24(i, 14) >> 10) & 0x3ff; }
    uint32_t MinorChannel(uint32_t i) const { return Field24(i, 14) & 0x3ff; }
    uint32_t ModulationMode(uint32_t i) const { return Field8(i, 17); }
    uint32_t ChannelTransportStreamID(uint32_t i) const { return Field16(i, 22); }
    uint32_t ProgramNumber(uint32_t i) const { return Field16(i, 24); }
    uint32_t ETMlocation(uint32_t i) const { return (Field8(i, 26) >> 6) & 0x3; }
    bool IsAccessControlled(uint32_t i) const { return (Field8(i, 26) & 0x20) != 0; }
    bool IsHidden(uint32_t i) const { return (Field8(i, 26) & 0x10) != 0; }
    bool IsHiddenInGuide(uint32_t i) const { return (Field8(i, 26) & 0x02) != 0; }
    uint32_t ServiceType(uint32_t i) const { return Field8(i, 27) & 0x3f; }
    uint32_t SourceID(uint32_t i) const { return Field16(i, 28); }
    uint32_t DescriptorsLength(uint32_t i) const { return Field16(i, 30) & 0x3ff; }
    const unsigned char *Descriptors(uint32_t i) const;
    uint32_t GlobalDescriptorsLength(void) const;
    const unsigned char *GlobalDescriptors(void) const;

    QString ModulationModeString(uint32_t i) const;
    QString ServiceTypeString(uint32_t i) const;

    // Index of channel major-minor; with major 0 the first channel of that
    // minor number; -1 when there is none.
    int Find(int major, int minor) const;
    // The long name from the channel's extended channel name descriptor,
    // null when it has none.
    QString GetExtendedChannelName(uint32_t i) const;

    void Parse(void);
    QString toString(void) const override;
    QString toStringXML(uint32_t level) const override;
    virtual QString ChannelString(uint32_t i) const = 0;
    virtual QString ChannelStringXML(uint32_t level, uint32_t i) const;
    virtual QString XMLChannelValues(uint32_t level, uint32_t i) const;

  protected:
    uint32_t Field8(uint32_t i, uint32_t offset) const;
    uint32_t Field16(uint32_t i, uint32_t offset) const;
    uint32_t Field24(uint32_t i, uint32_t offset) const;
    // The closing piece of a channel line: its descriptors.
    QString ChannelDescriptorsString(uint32_t i) const;

  private:
    // Offsets of each channel entry and of the additional descriptors
    // length.
    std::vector<uint32_t> m_ptrs;
    bool m_truncated {false};
};

class ZTV_PUBLIC TerrestrialVirtualChannelTable : public VirtualChannelTable
{
  public:
    explicit TerrestrialVirtualChannelTable(const PSIPTable &table);
    TerrestrialVirtualChannelTable(const TerrestrialVirtualChannelTable &table);
    ~TerrestrialVirtualChannelTable() override = default;

    QString ChannelString(uint32_t i) const override;
    QString XMLChannelValues(uint32_t level, uint32_t i) const override;
};

class ZTV_PUBLIC CableVirtualChannelTable : public VirtualChannelTable
{
  public:
    explicit CableVirtualChannelTable(const PSIPTable &table);
    CableVirtualChannelTable(const CableVirtualChannelTable &table);
    ~CableVirtualChannelTable() override = default;

    bool IsPathSelect(uint32_t i) const { return (Field8(i, 26) & 0x08) != 0; }
    bool IsOutOfBand(uint32_t i) const { return (Field8(i, 26) & 0x04) != 0; }
    uint32_t SCTEMapId(void) const { return TableIDExtension(); }

    bool SCTEIsChannelNumberOnePart(uint32_t i) const
    {
        return (MajorChannel(i) >> 4) == 63;
    }
    bool SCTEIsChannelNumberTwoPart(uint32_t i) const
    {
        return MajorChannel(i) < 1000;
    }
    uint32_t SCTEOnePartChannel(uint32_t i) const;

    QString ChannelString(uint32_t i) const override;
    QString XMLChannelValues(uint32_t level, uint32_t i) const override;
};

class ZTV_PUBLIC RatingRegionTable : public PSIPTable
{
  public:
    explicit RatingRegionTable(const PSIPTable &table);
    RatingRegionTable(const RatingRegionTable &table);
    ~RatingRegionTable() override = default;
};

class ZTV_PUBLIC EventInformationTable : public PSIPTable
{
  public:
    explicit EventInformationTable(const PSIPTable &table);
    EventInformationTable(const EventInformationTable &table);
    ~EventInformationTable() override = default;

    uint32_t SourceID(void) const { return TableIDExtension(); }
    uint32_t EventCount(void) const
    {
        return m_ptrs.empty() ? 0 : uint32_t(m_ptrs.size() - 1);
    }
    uint32_t EventID(uint32_t i) const { return Field16(i, 0) & 0x3fff; }
    uint32_t StartTimeRaw(uint32_t i) const;
    QDateTime StartTimeGPS(uint32_t i) const;
    uint32_t ETMLocation(uint32_t i) const { return (Field8(i, 6) >> 4) & 0x3; }
    uint32_t LengthInSeconds(uint32_t i) const;
    uint32_t TitleLength(uint32_t i) const { return Field8(i, 9); }
    MultipleStringStructure title(uint32_t i) const;
    uint32_t DescriptorsLength(uint32_t i) const;
    const unsigned char *Descriptors(uint32_t i) const;

    void Parse(void);
    QString toString(void) const override;

  private:
    uint32_t Field8(uint32_t i, uint32_t offset) const;
    uint32_t Field16(uint32_t i, uint32_t offset) const;

    // Offsets of each event and of the end of the last.
    std::vector<uint32_t> m_ptrs;
};

class ZTV_PUBLIC ExtendedTextTable : public PSIPTable
{
  public:
    explicit ExtendedTextTable(const PSIPTable &table);
    ExtendedTextTable(const ExtendedTextTable &table);
    ~ExtendedTextTable() override = default;

    uint32_t ExtendedTextTableID(void) const { return TableIDExtension(); }
    void SetExtendedTextTableID(uint32_t id) { SetTableIDExtension(id); }
    uint32_t SourceID(void) const { return Fields().U16(9); }
    uint32_t EventID(void) const { return (Fields().U16(11) >> 2) & 0x3fff; }
    bool IsChannelETM(void) const { return (Fields().U8(12) & 0x3) == 0; }
    bool IsEventETM(void) const { return (Fields().U8(12) & 0x3) == 2; }
    MultipleStringStructure ExtendedTextMessage(void) const;

    QString toString(void) const override;

  private:
    // The fields end where the CRC begins.
    ByteReader Fields(void) const { return SectionReader().Sub(0, BodyEnd()); }
};

class ZTV_PUBLIC SystemTimeTable : public PSIPTable
{
  public:
    explicit SystemTimeTable(const PSIPTable &table);
    SystemTimeTable(const SystemTimeTable &table);
    ~SystemTimeTable() override = default;

    uint32_t GPSRaw(void) const { return Fields().U32(9); }
    uint32_t GPSOffset(void) const { return Fields().U8(13); }
    time_t GPSUnix(void) const { return time_t(GPSRaw()) + kGPSEpochUnix; }
    time_t UTCUnix(void) const { return GPSUnix() - time_t(GPSOffset()); }
    // GPS time as a UTC date-time, without the leap seconds taken off.
    QDateTime SystemTimeGPS(void) const;
    bool InDaylightSavingsTime(void) const { return Fields().Bits(14, 7, 1) != 0; }
    uint32_t DayDaylightSavingsStarts(void) const { return Fields().Bits(14, 0, 0x1f); }
    uint32_t HourDaylightSavingsStarts(void) const { return Fields().U8(15); }

    QString toString(void) const override;
    QString toStringXML(uint32_t level) const override;

  private:
    // The fields end where the CRC begins.
    ByteReader Fields(void) const { return SectionReader().Sub(0, BodyEnd()); }
};

class ZTV_PUBLIC DirectedChannelChangeTable : public PSIPTable
{
  public:
    explicit DirectedChannelChangeTable(const PSIPTable &table);
    DirectedChannelChangeTable(const DirectedChannelChangeTable &table);
    ~DirectedChannelChangeTable() override = default;
};

class ZTV_PUBLIC DirectedChannelChangeSelectionCodeTable : public PSIPTable
{
  public:
    explicit DirectedChannelChangeSelectionCodeTable(const PSIPTable &table);
    DirectedChannelChangeSelectionCodeTable(
        const DirectedChannelChangeSelectionCodeTable &table);
    ~DirectedChannelChangeSelectionCodeTable() override = default;
};

class ZTV_PUBLIC AggregateEventInformationTable : public PSIPTable
{
  public:
    explicit AggregateEventInformationTable(const PSIPTable &table);
    AggregateEventInformationTable(const AggregateEventInformationTable &table);
    ~AggregateEventInformationTable() override = default;

    QString toString(void) const override
    {
        return "AggregateEventInformationTable\n";
    }
    QString toStringXML(uint32_t /*level*/) const override
    {
        return "<AggregateEventInformationTable />";
    }
};

class ZTV_PUBLIC AggregateExtendedTextTable : public PSIPTable
{
  public:
    explicit AggregateExtendedTextTable(const PSIPTable &table);
    AggregateExtendedTextTable(const AggregateExtendedTextTable &table);
    ~AggregateExtendedTextTable() override = default;

    QString toString(void) const override
    {
        return "AggregateExtendedTextTable\n";
    }
    QString toStringXML(uint32_t /*level*/) const override
    {
        return "<AggregateExtendedTextTable />";
    }
};

#endif // ATSCTABLES_H
