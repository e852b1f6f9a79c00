#ifndef DVBTABLES_H
#define DVBTABLES_H

// The DVB service information tables (EN 300 468): network, service,
// bouquet, event, time and date, selection and discontinuity sections, and
// the 40-bit DVB time (a Modified Julian Date and a BCD time of day).
//
// Each loop-bearing table walks its main loop once at construction into a
// list of entry offsets. Loop and descriptor lengths that reach past the
// section are clamped to its end (before the CRC), so no accessor, dump or
// descriptor loop reads outside the section bytes.

#include <cstdint>
#include <vector>

#include <QDateTime>
#include <QString>

#include "mpeg/mpegtables.h"
#include "zorvtvexp.h"

class ServiceDescriptor;

// Date-time in UTC of the five bytes of a DVB time; invalid for dates that
// do not exist and for a null pointer.
ZTV_PUBLIC QDateTime dvbdate2qt(const unsigned char *data);
// Seconds since 1970-01-01 00:00:00 UTC; 0 for anything before it.
ZTV_PUBLIC uint32_t dvbdate2unix(const unsigned char *data);
// A key that orders and identifies start times: the MJD in the high half,
// the seconds of the day halved in the low half, their low bit in bit 31.
ZTV_PUBLIC uint32_t dvbdate2key(const unsigned char *data);

// The sections of a table whose entries all start with the same fixed part
// and a 12-bit descriptor loop length.
class ZTV_PUBLIC DVBEntryTable : public PSIPTable
{
  public:
    explicit DVBEntryTable(const PSIPTable &table) : PSIPTable(table) {}
    DVBEntryTable(const DVBEntryTable &table) = default;

  protected:
    uint32_t EntryCount(void) const
    {
        return m_ptrs.empty() ? 0 : uint32_t(m_ptrs.size() - 1);
    }
    // Offset of entry i from the section start, or 0 (counted as a
    // malformed read) for an index outside the loop.
    uint32_t Entry(uint32_t i) const;
    // The 12-bit length at offset, clamped so the bytes from start on stay
    // before limit.
    uint32_t ClampedLength(uint32_t offset, uint32_t start, uint32_t limit) const;
    // Walks entries from first while their fixed part ends at or before
    // end, each one's descriptor loop length at lengthOffset.
    void ParseEntries(uint32_t first, uint32_t end, uint32_t fixedPart,
                      uint32_t lengthOffset) const;
    // The text lines of the descriptors of one loop, each behind indent.
    static QString DescriptorLines(const unsigned char *data, uint32_t len,
                                   const char *indent);

    mutable std::vector<uint32_t> m_ptrs;
};

// The network and bouquet sections: a first descriptor loop, then a loop of
// transport streams, each with its own descriptors.
class ZTV_PUBLIC DVBTransportListTable : public DVBEntryTable
{
  public:
    uint32_t TransportStreamDataLength(void) const;

    uint32_t TransportStreamCount(void) const { return EntryCount(); }
    uint32_t TSID(uint32_t i) const { return SectionReader().U16(Entry(i)); }
    uint32_t OriginalNetworkID(uint32_t i) const { return SectionReader().U16(Entry(i) + 2); }
    uint32_t TransportDescriptorsLength(uint32_t i) const;
    const unsigned char *TransportDescriptors(uint32_t i) const;

    void Parse(void) const;

  protected:
    explicit DVBTransportListTable(const PSIPTable &table) : DVBEntryTable(table) {}
    DVBTransportListTable(const DVBTransportListTable &table) = default;

    // The loop before the transports (network or bouquet descriptors).
    uint32_t FirstDescriptorsLength(void) const;
    const unsigned char *FirstDescriptors(void) const;
    // The text of the first loop, under title, then of every transport.
    QString DescriptorAndTransportLines(const char *title) const;

  private:
    mutable uint32_t m_tsc {0}; // offset of the transport loop length
};

// Network information table (actual network 0x40, other networks 0x41).
class ZTV_PUBLIC NetworkInformationTable : public DVBTransportListTable
{
  public:
    explicit NetworkInformationTable(const PSIPTable &table);
    NetworkInformationTable(const NetworkInformationTable &table);

    uint32_t NetworkID(void) const { return TableIDExtension(); }
    uint32_t NetworkDescriptorsLength(void) const { return FirstDescriptorsLength(); }
    const unsigned char *NetworkDescriptors(void) const { return FirstDescriptors(); }

    // The name from the network name descriptor, else "Net ID 0x..".
    QString NetworkName(void) const;

    QString toString(void) const override;

  private:
    mutable QString m_cachedNetworkName;
};

// Bouquet association table (0x4A).
class ZTV_PUBLIC BouquetAssociationTable : public DVBTransportListTable
{
  public:
    explicit BouquetAssociationTable(const PSIPTable &table);
    BouquetAssociationTable(const BouquetAssociationTable &table);

    uint32_t BouquetID(void) const { return TableIDExtension(); }
    uint32_t BouquetDescriptorsLength(void) const { return FirstDescriptorsLength(); }
    const unsigned char *BouquetDescriptors(void) const { return FirstDescriptors(); }

    QString toString(void) const override;
};

// Service description table (actual transport 0x42, other transports 0x46).
class ZTV_PUBLIC ServiceDescriptionTable : public DVBEntryTable
{
  public:
    explicit ServiceDescriptionTable(const PSIPTable &table);
    ServiceDescriptionTable(const ServiceDescriptionTable &table);

    uint32_t TSID(void) const { return TableIDExtension(); }
    uint32_t OriginalNetworkID(void) const { return SectionReader().U16(8); }

    uint32_t ServiceCount(void) const { return EntryCount(); }
    uint32_t ServiceID(uint32_t i) const { return SectionReader().U16(Entry(i)); }
    bool HasEITSchedule(uint32_t i) const { return SectionReader().Bits(Entry(i) + 2, 1, 1) != 0; }
    bool HasEITPresentFollowing(uint32_t i) const { return SectionReader().Bits(Entry(i) + 2, 0, 1) != 0; }
    uint32_t RunningStatus(uint32_t i) const { return SectionReader().Bits(Entry(i) + 3, 5, 0x7); }
    bool IsEncrypted(uint32_t i) const { return SectionReader().Bits(Entry(i) + 3, 4, 1) != 0; }
    uint32_t ServiceDescriptorsLength(uint32_t i) const;
    const unsigned char *ServiceDescriptors(uint32_t i) const;

    // The service descriptor of service i, or null; the caller owns it.
    ServiceDescriptor *GetServiceDescriptor(uint32_t i) const;

    // Turns a section for other transports into one for the actual
    // transport and back, with a new CRC; false, changing nothing, when the
    // CRC does not hold.
    bool Mutate(void);

    void Parse(void) const;
    QString toString(void) const override;
};

// Event information table of DVB: present/following and schedule sections
// of the actual and other transports, and operator ids 0x80 to 0xFE.
class ZTV_PUBLIC DVBEventInformationTable : public DVBEntryTable
{
  public:
    explicit DVBEventInformationTable(const PSIPTable &table);
    DVBEventInformationTable(const DVBEventInformationTable &table);

    static bool IsEIT(uint32_t tableID);

    uint32_t ServiceID(void) const { return TableIDExtension(); }
    uint32_t TSID(void) const { return SectionReader().U16(8); }
    uint32_t OriginalNetworkID(void) const { return SectionReader().U16(10); }
    uint32_t SegmentLastSectionNumber(void) const { return SectionReader().U8(12); }
    uint32_t LastTableID(void) const { return SectionReader().U8(13); }

    uint32_t EventCount(void) const { return EntryCount(); }
    uint32_t EventID(uint32_t i) const { return SectionReader().U16(Entry(i)); }
    // The five bytes of the DVB time, null for an index outside the loop.
    const unsigned char *StartTime(uint32_t i) const { return SectionReader().Ptr(Entry(i) + 2, 5); }
    // Three BCD bytes hh, mm, ss.
    const unsigned char *Duration(uint32_t i) const { return SectionReader().Ptr(Entry(i) + 7, 3); }
    uint32_t RunningStatus(uint32_t i) const { return SectionReader().Bits(Entry(i) + 10, 5, 0x7); }
    bool IsScrambled(uint32_t i) const { return SectionReader().Bits(Entry(i) + 10, 4, 1) != 0; }
    uint32_t DescriptorsLength(uint32_t i) const;
    const unsigned char *Descriptors(uint32_t i) const;

    QDateTime StartTimeUTC(uint32_t i) const { return dvbdate2qt(StartTime(i)); }
    uint32_t StartTimeUnixUTC(uint32_t i) const { return dvbdate2unix(StartTime(i)); }
    uint32_t DurationInSeconds(uint32_t i) const;
    uint32_t EndTimeUnixUTC(uint32_t i) const
    {
        return StartTimeUnixUTC(i) + DurationInSeconds(i);
    }
    uint32_t StartTimeKey(uint32_t i) const { return dvbdate2key(StartTime(i)); }

    void Parse(void) const;
};

// Time and date table (0x70): the current UTC time, no CRC.
class ZTV_PUBLIC TimeDateTable : public PSIPTable
{
  public:
    explicit TimeDateTable(const PSIPTable &table);

    // Null when the section is too short to hold the time.
    const unsigned char *UTCdata(void) const { return SectionReader().Ptr(3, 5); }
    QDateTime UTC(void) const { return dvbdate2qt(UTCdata()); }
    uint32_t UTCUnix(void) const { return dvbdate2unix(UTCdata()); }
};

// Selection information of partial transport streams; header only.
class ZTV_PUBLIC SelectionInformationTable : public PSIPTable
{
  public:
    explicit SelectionInformationTable(const PSIPTable &table)
        : PSIPTable(table) {}
};

// Discontinuity information of partial transport streams; header only.
class ZTV_PUBLIC DiscontinuityInformationTable : public PSIPTable
{
  public:
    explicit DiscontinuityInformationTable(const PSIPTable &table)
        : PSIPTable(table) {}
};

#endif // DVBTABLES_H
