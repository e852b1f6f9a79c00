#ifndef PREMIEREDESCRIPTORS_H
#define PREMIEREDESCRIPTORS_H

// Descriptors of the Premiere content information table.

#include <cstdint>
#include <vector>

#include <QDateTime>

#include "mpeg/mpegdescriptors.h"
#include "zorvtvexp.h"

// Every start time of a programme on one service: groups of a start date
// followed by the times of that day.
class ZTV_PUBLIC PremiereContentTransmissionDescriptor : public MPEGDescriptor
{
  public:
    explicit PremiereContentTransmissionDescriptor(const unsigned char *data,
                                                   int len = 300);
    ~PremiereContentTransmissionDescriptor() override = default;

    uint32_t TSID(void) const { return Bytes().U16(2); }
    uint32_t OriginalNetworkID(void) const { return Bytes().U16(4); }
    uint32_t ServiceID(void) const { return Bytes().U16(6); }

    uint32_t TransmissionCount(void) const { return m_transmissionCount; }
    // Invalid for an index at or beyond TransmissionCount().
    QDateTime StartTimeUTC(uint32_t i) const;

    virtual bool ParseTransmissions(void);

  private:
    uint32_t                           m_transmissionCount {0};
    std::vector<const unsigned char *> m_dateLoop;
    std::vector<const unsigned char *> m_timeLoop;
};

#endif // PREMIEREDESCRIPTORS_H
