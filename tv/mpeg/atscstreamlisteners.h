#ifndef ATSCSTREAMLISTENERS_H
#define ATSCSTREAMLISTENERS_H

// Listeners of the ATSC and SCTE tables an ATSCStreamData demultiplexes.
// Tables are lent for the duration of the call and must not be kept.

#include <cstdint>

#include "zorvtvexp.h"

class SystemTimeTable;
class MasterGuideTable;
class VirtualChannelTable;
class TerrestrialVirtualChannelTable;
class CableVirtualChannelTable;
class RatingRegionTable;
class DirectedChannelChangeTable;
class DirectedChannelChangeSelectionCodeTable;
class EventInformationTable;
class ExtendedTextTable;
class AggregateEventInformationTable;
class AggregateExtendedTextTable;
class SCTENetworkInformationTable;
class SCTESystemTimeTable;
class NetworkTextTable;
class ShortVirtualChannelTable;
class ProgramInformationMessageTable;
class ProgramNameMessageTable;
class AggregateDataEventTable;

class ZTV_PUBLIC ATSCMainStreamListener
{
  public:
    virtual ~ATSCMainStreamListener() = default;
    virtual void HandleSTT(const SystemTimeTable *stt) = 0;
    virtual void HandleMGT(const MasterGuideTable *mgt) = 0;
    virtual void HandleVCT(uint32_t tsid, const VirtualChannelTable *vct) = 0;
};

class ZTV_PUBLIC ATSCAuxStreamListener
{
  public:
    virtual ~ATSCAuxStreamListener() = default;
    virtual void HandleTVCT(uint32_t tsid, const TerrestrialVirtualChannelTable *tvct) = 0;
    virtual void HandleCVCT(uint32_t tsid, const CableVirtualChannelTable *cvct) = 0;
    virtual void HandleRRT(const RatingRegionTable *rrt) = 0;
    virtual void HandleDCCT(const DirectedChannelChangeTable *dcct) = 0;
    virtual void HandleDCCSCT(const DirectedChannelChangeSelectionCodeTable *dccsct) = 0;
};

class ZTV_PUBLIC ATSCEITStreamListener
{
  public:
    virtual ~ATSCEITStreamListener() = default;
    virtual void HandleEIT(uint32_t pid, const EventInformationTable *eit) = 0;
    virtual void HandleETT(uint32_t pid, const ExtendedTextTable *ett) = 0;
};

class ZTV_PUBLIC ATSC81EITStreamListener
{
  public:
    virtual ~ATSC81EITStreamListener() = default;
    virtual void HandleAEIT(uint32_t pid, const AggregateEventInformationTable *aeit) = 0;
    virtual void HandleAETT(uint32_t pid, const AggregateExtendedTextTable *aett) = 0;
};

class ZTV_PUBLIC SCTEMainStreamListener
{
  public:
    virtual ~SCTEMainStreamListener() = default;
    virtual void HandleNIT(const SCTENetworkInformationTable *nit) = 0;
    virtual void HandleSTT(const SCTESystemTimeTable *stt) = 0;
    virtual void HandleNTT(const NetworkTextTable *ntt) = 0;
    virtual void HandleSVCT(const ShortVirtualChannelTable *svct) = 0;
    virtual void HandlePIM(const ProgramInformationMessageTable *pim) = 0;
    virtual void HandlePNM(const ProgramNameMessageTable *pnm) = 0;
    virtual void HandleADET(const AggregateDataEventTable *adet) = 0;
};

#endif // ATSCSTREAMLISTENERS_H
