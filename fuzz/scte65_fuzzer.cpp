// SCTE 65 out-of-band tables from arbitrary bytes: the first byte picks the
// table, the rest is the section from its length field on. Every accessor
// and both dumps are run over the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mpeg/mpegtables.h"
#include "mpeg/scte65tables.h"
#include "fuzzcommon.h"

namespace {

template <typename Table>
void Dump(const Table &table)
{
    (void)table.toString();
    (void)table.toStringXML(1);
}

void Exercise(const PSIPTable &psip)
{
    switch (psip.TableID())
    {
        case TableID::NITscte:
        {
            SCTENetworkInformationTable nit(psip);
            for (uint32_t i = 0; i <= nit.RecordCount(); ++i)
            {
                (void)nit.CarrierDefinition(i).FirstCarrierFrequencyHz();
                (void)nit.CarrierDefinition(i).toStringXML(0);
                (void)nit.ModulationMode(i).ModulationFormatString();
                (void)nit.ModulationMode(i).toStringXML(0);
            }
            Dump(nit);
            break;
        }
        case TableID::NTT:
        {
            NetworkTextTable ntt(psip);
            (void)ntt.CanonicalLanguageString();
            Dump(ntt);
            break;
        }
        case TableID::SVCTscte:
        {
            ShortVirtualChannelTable svct(psip);
            VirtualChannelMapSubtable vcm = svct.VirtualChannelMap();
            for (uint32_t i = 0; i <= vcm.RecordCount(); ++i)
            {
                (void)vcm.Descriptors(i);
                (void)vcm.VideoStandardString(i);
            }
            (void)svct.DefinedChannelsMap().toStringXML(0);
            (void)svct.InverseChannelMap().toStringXML(0);
            (void)vcm.toStringXML(0);
            Dump(svct);
            break;
        }
        case TableID::STTscte: Dump(SCTESystemTimeTable(psip)); break;
        case TableID::PIM: Dump(ProgramInformationMessageTable(psip)); break;
        case TableID::PNM: Dump(ProgramNameMessageTable(psip)); break;
        case TableID::ADET: Dump(AggregateDataEventTable(psip)); break;
        default: break;
    }
}

const uint8_t kIds[] = {0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xd9};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4200)
        return 0;
    std::vector<uint8_t> raw(4096 + 8, 0xff);
    raw[0] = kIds[data[0] % sizeof(kIds)];
    memcpy(raw.data() + 1, data + 1, std::min(size - 1, raw.size() - 1));
    PSIPTable view = PSIPTable::ViewData(raw.data());
    Exercise(PSIPTable(view));
    return 0;
}
