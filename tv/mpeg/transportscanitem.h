#ifndef TRANSPORTSCANITEM_H
#define TRANSPORTSCANITEM_H

// One multiplex a channel scan will tune, and an iterator that walks the
// scanner's list one (item, frequency offset) pair at a time, so every
// offset of an item is tried before the next item.

#include <cstdint>
#include <list>

#include <QString>

#include "dtvmultiplex.h"
#include "zorvtvexp.h"

class FrequencyTable;

class ZTV_PUBLIC TransportScanItem
{
  public:
    TransportScanItem() = default;
    TransportScanItem(uint sourceid, const QString &standard,
                      const QString &name, uint mplexid, uint tuning_timeout);
    TransportScanItem(uint sourceid, const QString &name,
                      const DTVMultiplex &tuning, uint tuning_timeout);
    TransportScanItem(uint sourceid, const QString &name,
                      DTVTunerType tuner_type, const DTVTransport &transport,
                      uint tuning_timeout);
    // One channel of a frequency table; looks its multiplex id up.
    TransportScanItem(uint sourceid, const QString &standard,
                      const QString &name, uint number, uint frequency,
                      const FrequencyTable &table, uint tuning_timeout);

    // First id among the offset frequencies that has a dtv_multiplex row
    // of the source, 0 when none has.
    uint LookupMultiplexId(void) const;

    uint OffsetCount(void) const
    {
        if (offsets[2])
            return 3;
        return offsets[1] ? 2 : 1;
    }

    uint64_t FrequencyWithOffset(uint i) const
    {
        return tuning.frequency + uint64_t(int64_t(offsets[i]));
    }

    QString toString(void) const;

  public:
    uint32_t       mplexid {0xFFFFFFFF};
    QString        displayName;
    uint32_t       displayNumber {0};
    int32_t        sourceid {0};
    bool           UseTimer {false};
    bool           scanning {false};
    int32_t        offsets[3] {0, 0, 0};
    uint32_t       timeoutTune {1000};
    DTVMultiplex   tuning;
    DTVChannelList expectedChannels;
};

using transport_scan_items_t = std::list<TransportScanItem>;

// Steps that would leave the list (before the first item's first offset,
// past the end, or reading at the end) are refused with a log line and
// leave the iterator where it was; reading at the end gives a default item.
class ZTV_PUBLIC TransportScanItemIterator
{
  public:
    TransportScanItemIterator() = default;
    TransportScanItemIterator(transport_scan_items_t &list,
                              transport_scan_items_t::iterator pos)
        : m_list(&list), m_position(pos) {}

    TransportScanItemIterator &operator++(void);
    TransportScanItemIterator &operator--(void);

    TransportScanItem &operator*(void);
    const TransportScanItem &operator*(void) const;

    int Offset(void) const { return m_offset; }
    transport_scan_items_t::iterator ListPosition(void) const { return m_position; }

    TransportScanItemIterator NextTransport(void) const;

    // The scanner compares its current iterator with one at the end of
    // the list (offset 0), for which these two are each other's negation.
    bool operator==(const TransportScanItemIterator &other) const
    {
        return m_position == other.m_position && m_offset == 0;
    }
    bool operator!=(const TransportScanItemIterator &other) const
    {
        return m_position != other.m_position || m_offset != other.m_offset;
    }

  private:
    bool AtEnd(void) const;

    transport_scan_items_t          *m_list {nullptr};
    transport_scan_items_t::iterator m_position;
    int32_t                          m_offset {0};
    mutable TransportScanItem        m_none;
};

#endif // TRANSPORTSCANITEM_H
