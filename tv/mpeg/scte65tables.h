#ifndef SCTE65TABLES_H
#define SCTE65TABLES_H

// The SCTE 65 service information tables cable systems carry out of band.
// Record loops are indexed once at construction; a loop stops at the first
// record or descriptor that would cross the section's CRC, whatever the
// header counts say, and accessors of a record past the loop read nothing.

#include <cstdint>
#include <ctime>
#include <vector>

#include <QDateTime>
#include <QString>

#include "mpeg/bytereader.h"
#include "mpeg/mpegtables.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC CarrierDefinitionSubtable
{
  public:
    CarrierDefinitionSubtable(const unsigned char *beg, const unsigned char *end)
        : m_beg(beg), m_end(end) {}

    uint32_t NumberOfCarriers(void) const { return R().U8(0); }
    uint32_t SpacingUnit(void) const { return R().Bits(1, 7, 1); }
    uint32_t SpacingUnitHz(void) const { return SpacingUnit() ? 125000 : 10000; }
    uint32_t FrequencySpacing(void) const { return R().U16(1) & 0x3fff; }
    uint32_t FrequencySpacingHz(void) const { return FrequencySpacing() * SpacingUnitHz(); }
    uint32_t FrequencyUnit(void) const { return R().Bits(3, 7, 1); }
    uint32_t FrequencyUnitHz(void) const { return FrequencyUnit() ? 125000 : 10000; }
    uint32_t FirstCarrierFrequency(void) const { return R().U16(3) & 0x7fff; }
    uint64_t FirstCarrierFrequencyHz(void) const
    {
        return uint64_t(FirstCarrierFrequency()) * FrequencyUnitHz();
    }
    uint32_t DescriptorsCount(void) const { return R().U8(5); }
    uint32_t DescriptorsLength(void) const { return Size() > 6 ? Size() - 6 : 0; }
    const unsigned char *Descriptors(void) const
    {
        return Size() >= 6 ? m_beg + 6 : nullptr;
    }

    QString toString(void) const;
    QString toStringXML(uint32_t indent_level) const;

  private:
    size_t Size(void) const { return (m_beg && m_end > m_beg) ? size_t(m_end - m_beg) : 0; }
    ByteReader R(void) const { return ByteReader(m_beg, Size()); }

    const unsigned char *m_beg;
    const unsigned char *m_end;
};

class ZTV_PUBLIC ModulationModeSubtable
{
  public:
    ModulationModeSubtable(const unsigned char *beg, const unsigned char *end)
        : m_beg(beg), m_end(end) {}

    uint32_t TransmissionSystem(void) const { return R().Bits(0, 4, 0xf); }
    QString TransmissionSystemString(void) const;
    uint32_t InnerCodingMode(void) const { return R().Bits(0, 0, 0xf); }
    QString InnerCodingModeString(void) const;
    bool SplitBitstreamMode(void) const { return R().Bits(1, 7, 1) != 0; }
    uint32_t ModulationFormat(void) const { return R().Bits(1, 0, 0x1f); }
    QString ModulationFormatString(void) const;
    uint32_t SymbolRate(void) const { return R().U32(2) & 0x0fffffff; }
    uint32_t DescriptorsCount(void) const { return R().U8(6); }
    uint32_t DescriptorsLength(void) const { return Size() > 7 ? Size() - 7 : 0; }
    const unsigned char *Descriptors(void) const
    {
        return Size() >= 7 ? m_beg + 7 : nullptr;
    }

    QString toString(void) const { return "ModulationMode"; }
    QString toStringXML(uint32_t indent_level) const;

  private:
    size_t Size(void) const { return (m_beg && m_end > m_beg) ? size_t(m_end - m_beg) : 0; }
    ByteReader R(void) const { return ByteReader(m_beg, Size()); }

    const unsigned char *m_beg;
    const unsigned char *m_end;
};

class ZTV_PUBLIC SCTENetworkInformationTable : public PSIPTable
{
  public:
    explicit SCTENetworkInformationTable(const PSIPTable &table);
    SCTENetworkInformationTable(const SCTENetworkInformationTable &table);
    ~SCTENetworkInformationTable() override = default;

    uint32_t FirstIndex(void) const { return Fields().U8(4); }
    uint32_t NumberOfRecords(void) const { return Fields().U8(5); }
    uint32_t TransmissionMedium(void) const { return Fields().Bits(6, 4, 0xf); }
    uint32_t TableSubtype(void) const { return Fields().Bits(6, 0, 0xf); }

    // Records actually present: at most NumberOfRecords().
    uint32_t RecordCount(void) const
    {
        return m_ptrs.empty() ? 0 : uint32_t(m_ptrs.size() - 1);
    }
    CarrierDefinitionSubtable CarrierDefinition(uint32_t i) const;
    ModulationModeSubtable ModulationMode(uint32_t i) const;

    uint32_t DescriptorsLength(void) const;
    const unsigned char *Descriptors(void) const;

    bool Parse(void);
    QString toString(void) const override;
    QString toStringXML(uint32_t indent_level) const override;

  private:
    ByteReader Fields(void) const { return SectionReader().Sub(0, BodyEnd()); }

    // Offsets of each record and of the table descriptors.
    std::vector<uint32_t> m_ptrs;
};

class ZTV_PUBLIC NetworkTextTable : public PSIPTable
{
  public:
    explicit NetworkTextTable(const PSIPTable &table);
    NetworkTextTable(const NetworkTextTable &table);
    ~NetworkTextTable() override = default;

    int LanguageKey(void) const;
    QString LanguageString(void) const;
    int CanonicalLanguageKey(void) const;
    QString CanonicalLanguageString(void) const;
    uint32_t TransmissionMedium(void) const { return Fields().Bits(7, 4, 0xf); }
    uint32_t TableSubtype(void) const { return Fields().Bits(7, 0, 0xf); }

    // The source name sub-table is not decoded.
    bool Parse(void) { return true; }
    QString toString(void) const override;
    QString toStringXML(uint32_t indent_level) const override;

  private:
    ByteReader Fields(void) const { return SectionReader().Sub(0, BodyEnd()); }
};

class ZTV_PUBLIC SCTESystemTimeTable : public PSIPTable
{
  public:
    explicit SCTESystemTimeTable(const PSIPTable &table);
    SCTESystemTimeTable(const SCTESystemTimeTable &table);
    ~SCTESystemTimeTable() override = default;

    uint32_t SystemTimeRaw(void) const { return Fields().U32(5); }
    uint32_t GPSUTCOffset(void) const { return Fields().U8(9); }
    time_t GPSUnix(void) const { return time_t(SystemTimeRaw()) + 315964800; }
    time_t UTCUnix(void) const { return GPSUnix() - time_t(GPSUTCOffset()); }
    QDateTime SystemTimeGPS(void) const;
    QDateTime SystemTimeUTC(void) const;

    uint32_t DescriptorsLength(void) const { return BodyEnd() > 10 ? BodyEnd() - 10 : 0; }
    const unsigned char *Descriptors(void) const
    {
        return SectionReader().Ptr(10, DescriptorsLength());
    }

    QString toString(void) const override;
    QString toStringXML(uint32_t indent_level) const override;

  private:
    ByteReader Fields(void) const { return SectionReader().Sub(0, BodyEnd()); }
};

// A table we recognise by its id but do not read: it checks its id and
// dumps as a fixed line.
class ZTV_PUBLIC SCTEUnreadTable : public PSIPTable
{
  public:
    QString toString(void) const override { return m_text; }
    QString toStringXML(uint32_t) const override { return m_xml; }

  protected:
    SCTEUnreadTable(const PSIPTable &table, uint32_t tableID,
                    const char *text, const char *xml);
    SCTEUnreadTable(const SCTEUnreadTable &table) = default;

  private:
    const char *m_text;
    const char *m_xml;
};

class ZTV_PUBLIC ProgramInformationMessageTable : public SCTEUnreadTable
{
  public:
    explicit ProgramInformationMessageTable(const PSIPTable &table);
};

class ZTV_PUBLIC ProgramNameMessageTable : public SCTEUnreadTable
{
  public:
    explicit ProgramNameMessageTable(const PSIPTable &table);
};

class ZTV_PUBLIC AggregateDataEventTable : public SCTEUnreadTable
{
  public:
    explicit AggregateDataEventTable(const PSIPTable &table);
};

class ShortVirtualChannelTable;

class ZTV_PUBLIC DefinedChannelsMapSubtable
{
  public:
    explicit DefinedChannelsMapSubtable(const ByteReader &section) : m_sec(section) {}

    uint32_t FirstVirtualChannel(void) const { return m_sec.U16(7) & 0xfff; }
    uint32_t DCMDataLength(void) const { return m_sec.U8(9) & 0x7f; }
    bool RangeDefined(uint32_t i) const { return m_sec.Bits(10 + i, 7, 1) != 0; }
    uint32_t ChannelsCount(uint32_t i) const { return m_sec.Bits(10 + i, 0, 0x7f); }
    uint32_t Size(void) const { return DCMDataLength() + 3; }

    QString toStringXML(uint32_t indent_level) const;

  private:
    ByteReader m_sec; // the section body up to its CRC
};

class ZTV_PUBLIC InverseChannelMapSubtable
{
  public:
    explicit InverseChannelMapSubtable(const ByteReader &section) : m_sec(section) {}

    uint32_t FirstMapIndex(void) const { return m_sec.U16(7) & 0xfff; }
    uint32_t RecordCount(void) const { return m_sec.U8(9) & 0x7f; }
    uint32_t SourceID(uint32_t i) const { return m_sec.U16(10 + 4 * i); }
    uint32_t VirtualChannelNumber(uint32_t i) const { return m_sec.U16(12 + 4 * i) & 0xfff; }
    uint32_t Size(void) const { return 4 * RecordCount() + 3; }

    QString toStringXML(uint32_t indent_level) const;

  private:
    ByteReader m_sec;
};

class ZTV_PUBLIC VirtualChannelMapSubtable
{
  public:
    VirtualChannelMapSubtable(const ByteReader &section,
                              const std::vector<uint32_t> &ptrs)
        : m_sec(section), m_ptrs(ptrs) {}

    bool DescriptorsIncluded(void) const { return m_sec.Bits(7, 5, 1) != 0; }
    bool Splice(void) const { return m_sec.Bits(8, 7, 1) != 0; }
    uint32_t ActivationTimeRaw(void) const { return m_sec.U32(9); }
    QDateTime ActivationTimeUTC(uint32_t offset = 0) const;
    uint32_t NumberOfVCRecords(void) const { return m_sec.U8(13); }
    // Records actually present: at most NumberOfVCRecords().
    uint32_t RecordCount(void) const
    {
        return m_ptrs.empty() ? 0 : uint32_t(m_ptrs.size() - 1);
    }

    uint32_t VirtualChannelNumber(uint32_t i) const { return F16(i, 0) & 0xfff; }
    bool ApplicationVirtualChannel(uint32_t i) const { return (F8(i, 2) & 0x80) != 0; }
    uint32_t PathSelect(uint32_t i) const { return (F8(i, 2) >> 5) & 1; }
    uint32_t TransportType(uint32_t i) const { return (F8(i, 2) >> 4) & 1; }
    QString TransportTypeString(uint32_t i) const
    {
        return TransportType(i) ? "Non-MPEG-2" : "MPEG-2";
    }
    uint32_t ChannelType(uint32_t i) const { return F8(i, 2) & 0xf; }
    QString ChannelTypeString(uint32_t i) const
    {
        return ChannelType(i) ? "Hidden" : "Normal";
    }
    uint32_t ApplicationID(uint32_t i) const { return F16(i, 3); }
    uint32_t SourceID(uint32_t i) const { return F16(i, 3); }
    uint32_t CDSReference(uint32_t i) const { return F8(i, 5); }
    uint32_t ProgramNumber(uint32_t i) const { return F16(i, 6); }
    uint32_t MMSReference(uint32_t i) const { return F8(i, 8); }
    uint32_t Scrambled(uint32_t i) const { return (F8(i, 6) >> 7) & 1; }
    uint32_t VideoStandard(uint32_t i) const { return F8(i, 6) & 0xf; }
    QString VideoStandardString(uint32_t i) const;
    uint32_t DescriptorsCount(uint32_t i) const { return F8(i, 9); }
    uint32_t DescriptorsLength(uint32_t i) const;
    const unsigned char *Descriptors(uint32_t i) const;

    QString toStringXML(uint32_t indent_level) const;

  private:
    uint32_t F8(uint32_t i, uint32_t off) const
    {
        return i < RecordCount() ? m_sec.U8(m_ptrs[i] + off) : 0;
    }
    uint32_t F16(uint32_t i, uint32_t off) const
    {
        return i < RecordCount() ? m_sec.U16(m_ptrs[i] + off) : 0;
    }

    ByteReader m_sec;
    const std::vector<uint32_t> &m_ptrs;
};

class ZTV_PUBLIC ShortVirtualChannelTable : public PSIPTable
{
  public:
    explicit ShortVirtualChannelTable(const PSIPTable &table);
    ShortVirtualChannelTable(const ShortVirtualChannelTable &table);
    ~ShortVirtualChannelTable() override = default;

    uint32_t TransmissionMedium(void) const { return Fields().Bits(4, 4, 0xf); }
    uint32_t TableSubtype(void) const { return Fields().Bits(4, 0, 0xf); }
    QString TableSubtypeString(void) const;
    uint32_t ID(void) const { return Fields().U16(5); }

    DefinedChannelsMapSubtable DefinedChannelsMap(void) const
    {
        return DefinedChannelsMapSubtable(Fields());
    }
    InverseChannelMapSubtable InverseChannelMap(void) const
    {
        return InverseChannelMapSubtable(Fields());
    }
    VirtualChannelMapSubtable VirtualChannelMap(void) const
    {
        return VirtualChannelMapSubtable(Fields(), m_ptrs);
    }

    uint32_t DescriptorsLength(void) const;
    const unsigned char *Descriptors(void) const;

    bool Parse(void);
    QString toString(void) const override;
    QString toStringXML(uint32_t indent_level) const override;

  private:
    ByteReader Fields(void) const { return SectionReader().Sub(0, BodyEnd()); }

    std::vector<uint32_t> m_ptrs;
};

#endif // SCTE65TABLES_H
