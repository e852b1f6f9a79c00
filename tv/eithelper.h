#ifndef EITHELPER_H
#define EITHELPER_H

// The guide-data collector's receiver of broadcast event tables. The
// stream data of a tuned multiplex holds a pointer to one and hands it the
// event and text tables it assembles, on its feeding thread.
//
// This is the helper's interface only: it keeps the GPS-UTC offset and a
// record of the tables it was given, and turns no event into guide data yet.

#include <cstdint>
#include <mutex>

#include <QStringList>

#include "zorvtvexp.h"

class EventInformationTable;
class ExtendedTextTable;
class DVBEventInformationTable;
class PremiereContentInformationTable;

class ZTV_PUBLIC EITHelper
{
  public:
    EITHelper(void) = default;
    ~EITHelper() = default;
    EITHelper(const EITHelper &) = delete;
    EITHelper &operator=(const EITHelper &) = delete;

    // The EIT of ATSC virtual channel atsc_major.atsc_minor.
    void AddEIT(uint32_t atsc_major, uint32_t atsc_minor,
                const EventInformationTable *eit);
    // The ETT of an event of that channel.
    void AddETT(uint32_t atsc_major, uint32_t atsc_minor,
                const ExtendedTextTable *ett);
    void AddEIT(const DVBEventInformationTable *eit);
    void AddEIT(const PremiereContentInformationTable *cit);

    // The GPS-UTC offset in seconds applied to ATSC GPS times.
    uint32_t GetGPSOffset(void) const;
    void SetGPSOffset(uint32_t seconds);

    // One line per table received ("AddEIT ATSC 7.1", "AddETT 7.1",
    // "AddEIT DVB", "AddEIT Premiere"), oldest first.
    QStringList ReceivedTables(void) const;

  private:
    void Received(const QString &what);

    mutable std::mutex m_lock;
    int32_t            m_gpsOffset {-16}; // minus the GPS-UTC leap seconds
    QStringList        m_received;
};

#endif // EITHELPER_H
