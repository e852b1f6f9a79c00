#ifndef DVBSTREAMLISTENERS_H
#define DVBSTREAMLISTENERS_H

// Listeners of the DVB service information a DVBStreamData demultiplexes.
// Tables are lent for the duration of the call and must not be kept.

#include <cstdint>

#include "zorvtvexp.h"

class TimeDateTable;
class NetworkInformationTable;
class ServiceDescriptionTable;
class BouquetAssociationTable;
class DVBEventInformationTable;
class PremiereContentInformationTable;

// The tables of the tuned network and transport.
class ZTV_PUBLIC DVBMainStreamListener
{
  public:
    virtual ~DVBMainStreamListener() = default;
    virtual void HandleTDT(const TimeDateTable *tdt) = 0;
    virtual void HandleNIT(const NetworkInformationTable *nit) = 0;
    virtual void HandleSDT(uint32_t tsid, const ServiceDescriptionTable *sdt) = 0;
};

// Other networks and transports, and bouquets.
class ZTV_PUBLIC DVBOtherStreamListener
{
  public:
    virtual ~DVBOtherStreamListener() = default;
    virtual void HandleNITo(const NetworkInformationTable *nit) = 0;
    virtual void HandleSDTo(uint32_t tsid, const ServiceDescriptionTable *sdt) = 0;
    virtual void HandleBAT(const BouquetAssociationTable *bat) = 0;
};

class ZTV_PUBLIC DVBEITStreamListener
{
  public:
    virtual ~DVBEITStreamListener() = default;
    virtual void HandleEIT(const DVBEventInformationTable *eit) = 0;
    virtual void HandleEIT(const PremiereContentInformationTable *cit) = 0;
};

#endif // DVBSTREAMLISTENERS_H
