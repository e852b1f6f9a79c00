// Feeds arbitrary bytes to the scanner's table demultiplexer, which runs the
// ATSC and the DVB dispatchers on every section, with listeners of every
// DVB and ATSC kind that query the object back. The first byte chooses an
// EIT helper (bit 0), Freesat's additional SI (bit 1), listening to the EIT
// and content information PIDs (bit 2), no default PIDs (bit 3) and the
// desired network whose content information (bit 4) or operator EIT
// (bit 5) is taken; the second the size of the pieces the rest is fed in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "eithelper.h"
#include "mpeg/atsctables.h"
#include "mpeg/dvbtables.h"
#include "mpeg/premieretables.h"
#include "mpeg/scanstreamdata.h"
#include "fuzzcommon.h"

namespace {

class Prober : public DVBMainStreamListener, public DVBOtherStreamListener,
               public DVBEITStreamListener, public ATSCMainStreamListener,
               public MPEGStreamListener
{
  public:
    explicit Prober(ScanStreamData &sd) : m_sd(sd) {}

    void HandleTDT(const TimeDateTable *tdt) override { (void)tdt->UTC(); }
    void HandleNIT(const NetworkInformationTable *nit) override
    {
        (void)nit->NetworkName();
        (void)m_sd.HasCachedSDT();
        (void)m_sd.GetSIStandard("dvb");
    }
    void HandleSDT(uint32_t tsid, const ServiceDescriptionTable *sdt) override
    {
        (void)sdt->toString();
        if (sdt->OriginalNetworkID() == 2)
            m_sd.SetFreesatAdditionalSI(true);
        m_sd.SetVersionSDT(tsid, -1, 0);
    }
    void HandleNITo(const NetworkInformationTable *) override {}
    void HandleSDTo(uint32_t, const ServiceDescriptionTable *sdt) override
    {
        (void)sdt->ServiceCount();
    }
    void HandleBAT(const BouquetAssociationTable *bat) override
    {
        (void)m_sd.HasCachedBAT(bat->BouquetID());
    }
    void HandleEIT(const DVBEventInformationTable *eit) override
    {
        for (uint32_t i = 0; i < eit->EventCount(); ++i)
            (void)eit->StartTimeUTC(i);
    }
    void HandleEIT(const PremiereContentInformationTable *cit) override
    {
        (void)cit->DurationInSeconds();
    }
    void HandleSTT(const SystemTimeTable *) override {}
    void HandleMGT(const MasterGuideTable *) override
    {
        (void)m_sd.HasCachedAllVCTs(true);
    }
    void HandleVCT(uint32_t, const VirtualChannelTable *) override {}
    void HandlePAT(const ProgramAssociationTable *pat) override
    {
        // Opens every PMT, as the scanner does.
        for (uint32_t i = 0; i < pat->ProgramCount() && i < 16; ++i)
            m_sd.AddListeningPID(pat->ProgramPID(i));
    }
    void HandleCAT(const ConditionalAccessTable *) override {}
    void HandlePMT(uint32_t, const ProgramMapTable *) override
    {
        (void)m_sd.GetSIStandard("atsc");
    }
    void HandleEncryptionStatus(uint32_t, bool) override {}

  private:
    ScanStreamData &m_sd;
};

const uint32_t kEITPids[] = { 0x12, 0x0300, 0x0441, 0x0f02, 0x03fa, 0x0b11,
                              0x0b12, 0x1ffc };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    ScanStreamData sd((data[0] & 8) != 0);
    EITHelper helper;
    if (data[0] & 1)
        sd.SetEITHelper(&helper);
    if (data[0] & 2)
    {
        sd.SetFreesatAdditionalSI(true);
        sd.Reset();
    }
    if (data[0] & 0x30)
    {
        // Nothing is cached yet: this resets with the ids.
        if (data[0] & 0x10)
            sd.SetDesiredService(0x85, 1, -1);
        else
            sd.SetDesiredService(0x1800, 0x88, -1);
    }
    if (data[0] & 4)
    {
        for (uint32_t pid : kEITPids)
            sd.AddListeningPID(pid);
    }
    sd.SetEITRate(1.0F);
    Prober prober(sd);
    sd.AddDVBMainListener(&prober);
    sd.AddDVBOtherListener(&prober);
    sd.AddDVBEITListener(&prober);
    sd.AddATSCMainListener(&prober);
    sd.AddMPEGListener(&prober);

    const size_t piece = std::max<size_t>(1, data[1]) * 4;
    for (size_t pos = 2; pos < size; pos += piece)
    {
        const size_t len = std::min(piece, size - pos);
        sd.ProcessData(data + pos, int(len));
    }

    (void)sd.GetSIStandard("mpeg");
    sdt_vec_t sdts = sd.GetCachedSDTs();
    sd.ReturnCachedSDTTables(sdts);
    const nit_vec_t nits = sd.GetCachedNIT(true);
    for (const NetworkInformationTable *nit : nits)
    {
        for (uint32_t i = 0; i < nit->TransportStreamCount(); ++i)
            sd.SetDesiredService(nit->OriginalNetworkID(i), nit->TSID(i), 1);
        sd.ReturnCachedTable(nit);
    }
    for (const bat_ptr_t &bat : sd.GetCachedBATs())
        sd.ReturnCachedTable(bat.get());
    sd.RemoveDVBMainListener(&prober);
    sd.RemoveDVBOtherListener(&prober);
    sd.RemoveDVBEITListener(&prober);
    sd.RemoveATSCMainListener(&prober);
    sd.RemoveMPEGListener(&prober);
    return 0;
}
