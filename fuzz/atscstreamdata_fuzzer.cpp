// Feeds arbitrary bytes to the ATSC table demultiplexer as a stream handler
// would, with listeners on every table kind that query the object back and
// open the EIT PIDs the master guide table announces. The first byte
// chooses caching (bit 0) and whether an EIT helper is set (bit 1); the
// second the size of the pieces the rest is fed in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "eithelper.h"
#include "mpeg/atscstreamdata.h"
#include "mpeg/atsctables.h"
#include "mpeg/scte65tables.h"
#include "fuzzcommon.h"

namespace {

class Prober : public ATSCMainStreamListener, public ATSCAuxStreamListener,
               public ATSCEITStreamListener, public SCTEMainStreamListener
{
  public:
    explicit Prober(ATSCStreamData &sd) : m_sd(sd) {}
    void HandleSTT(const SystemTimeTable *stt) override { (void)stt->toString(); }
    void HandleMGT(const MasterGuideTable *mgt) override
    {
        (void)mgt->toStringXML(0);
        (void)m_sd.HasCachedAllVCTs(true);
    }
    void HandleVCT(uint32_t, const VirtualChannelTable *vct) override
    {
        (void)vct->toString();
        m_sd.SetVersionTVCT(vct->TransportStreamID(), -1);
    }
    void HandleTVCT(uint32_t, const TerrestrialVirtualChannelTable *) override
    {
        (void)m_sd.HasChannel(1, 1);
    }
    void HandleCVCT(uint32_t, const CableVirtualChannelTable *) override {}
    void HandleRRT(const RatingRegionTable *) override {}
    void HandleDCCT(const DirectedChannelChangeTable *) override {}
    void HandleDCCSCT(const DirectedChannelChangeSelectionCodeTable *) override {}
    void HandleEIT(uint32_t, const EventInformationTable *eit) override
    {
        (void)m_sd.GetATSCMajorMinor(eit->SourceID());
    }
    void HandleETT(uint32_t, const ExtendedTextTable *ett) override
    {
        (void)ett->toString();
    }
    void HandleNIT(const SCTENetworkInformationTable *nit) override { (void)nit->toStringXML(0); }
    void HandleSTT(const SCTESystemTimeTable *stt) override { (void)stt->toStringXML(0); }
    void HandleNTT(const NetworkTextTable *ntt) override { (void)ntt->toStringXML(0); }
    void HandleSVCT(const ShortVirtualChannelTable *svct) override { (void)svct->toStringXML(0); }
    void HandlePIM(const ProgramInformationMessageTable *) override {}
    void HandlePNM(const ProgramNameMessageTable *) override {}
    void HandleADET(const AggregateDataEventTable *) override {}

  private:
    ATSCStreamData &m_sd;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    ATSCStreamData sd(-1, -1, 0, (data[0] & 1) != 0);
    EITHelper helper;
    if (data[0] & 2)
        sd.SetEITHelper(&helper);
    sd.SetEITRate(1.0F);
    Prober prober(sd);
    sd.AddATSCMainListener(&prober);
    sd.AddATSCAuxListener(&prober);
    sd.AddATSCEITListener(&prober);
    sd.AddSCTEMainListener(&prober);

    const size_t piece = std::max<size_t>(1, data[1]) * 4;
    std::vector<uint32_t> inUse;
    for (size_t pos = 2; pos < size; pos += piece)
    {
        const size_t len = std::min(piece, size - pos);
        sd.ProcessData(data + pos, int(len));
        if (sd.HasEITPIDChanges(inUse))
        {
            std::vector<uint32_t> add;
            std::vector<uint32_t> del;
            sd.GetEITPIDChanges(inUse, add, del);
            for (uint32_t pid : del)
            {
                sd.RemoveListeningPID(pid);
                inUse.erase(std::find(inUse.begin(), inUse.end(), pid));
            }
            for (uint32_t pid : add)
            {
                sd.AddListeningPID(pid);
                inUse.push_back(pid);
            }
        }
    }
    sd.SetDesiredChannel(1, 1);
    return 0;
}
