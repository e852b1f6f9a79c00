// Reads arbitrary bytes as a loop of DVB descriptors: builds every DVB view
// at every offset with exactly the bytes that remain, and reads every
// accessor, text and dump of the valid ones.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/dvbdescriptors.h"
#include "fuzzcommon.h"

template <class View>
static void Dump(const uint8_t *p, int avail)
{
    View view(p, avail);
    if (view.IsValid())
    {
        (void)view.toString();
        (void)view.toStringXML(1);
    }
}

static void Exercise(const uint8_t *p, int avail)
{
    MPEGDescriptor any(p, avail);
    if (any.IsValid())
        (void)any.toString();

    Dump<NetworkNameDescriptor>(p, avail);
    Dump<BouquetNameDescriptor>(p, avail);
    Dump<NVODReferenceDescriptor>(p, avail);
    Dump<ComponentDescriptor>(p, avail);
    Dump<StreamIdentifierDescriptor>(p, avail);
    Dump<CAIdentifierDescriptor>(p, avail);
    Dump<LocalTimeOffsetDescriptor>(p, avail);
    Dump<PartialTransportStreamDescriptor>(p, avail);
    Dump<AdaptationFieldDataDescriptor>(p, avail);
    Dump<DefaultAuthorityDescriptor>(p, avail);
    Dump<UKChannelListDescriptor>(p, avail);
    Dump<OpenTVChannelListDescriptor>(p, avail);
    Dump<CountryAvailabilityDescriptor>(p, avail);

    ServiceListDescriptor sl(p, avail);
    if (sl.IsValid())
    {
        for (uint32_t i = 0; i < sl.ServiceCount(); ++i)
            (void)ServiceTypeInfo(sl.ServiceType(i)).toString();
        (void)sl.toString();
    }
    SatelliteDeliverySystemDescriptor sat(p, avail);
    if (sat.IsValid())
    {
        (void)sat.RollOffString();
        (void)sat.ModulationSystemString();
        (void)sat.toString();
    }
    CableDeliverySystemDescriptor cab(p, avail);
    if (cab.IsValid())
        (void)cab.toString();
    TerrestrialDeliverySystemDescriptor ter(p, avail);
    if (ter.IsValid())
    {
        (void)ter.OtherFrequencyInUse();
        (void)ter.toString();
    }
    ServiceDescriptor sd(p, avail);
    if (sd.IsValid())
    {
        (void)sd.ProviderName();
        (void)sd.ServiceShortName();
        (void)sd.toString();
    }
    LinkageDescriptor link(p, avail);
    if (link.IsValid())
    {
        (void)link.TSID();
        (void)link.LinkageTypeString();
        (void)link.MobileHandOverTypeString();
    }
    const unsigned char override[3] = { 0x10, 0x00, 0x09 };
    ShortEventDescriptor se(p, avail);
    if (se.IsValid())
    {
        (void)se.EventName(override, 3);
        (void)se.Text(override, 3);
        (void)se.toString();
    }
    ExtendedEventDescriptor ee(p, avail);
    if (ee.IsValid())
    {
        (void)ee.Text();
        (void)ee.Text(override, 3);
        (void)ee.LanguageString();
    }
    ComponentDescriptor comp(p, avail);
    if (comp.IsValid())
    {
        (void)comp.SubtitleProperties();
        (void)comp.AudioProperties();
        (void)comp.VideoProperties();
        (void)comp.CanonicalLanguageKey();
    }
    TeletextDescriptor tt(p, avail);
    if (tt.IsValid())
    {
        for (uint32_t i = 0; i < tt.PageCount(); ++i)
            (void)tt.CanonicalLanguageKey(i);
        (void)tt.toString();
    }
    FrequencyListDescriptor fl(p, avail);
    if (fl.IsValid())
        (void)fl.toString();
    DataBroadcastDescriptor db(p, avail);
    if (db.IsValid())
    {
        const unsigned char *sel = db.Selector();
        for (uint32_t i = 0; sel && i < db.SelectorLength(); ++i)
            (void)sel[i];
        (void)db.TextLength();
        (void)db.toString();
    }
    AC3Descriptor ac3(p, avail);
    if (ac3.IsValid())
        (void)ac3.toString();
    DVBContentIdentifierDescriptor crid(p, avail);
    if (crid.IsValid())
    {
        (void)crid.ContentType();
        (void)crid.ContentId();
    }
    ContentDescriptor content(p, avail);
    if (content.IsValid())
    {
        for (uint32_t i = 0; i < content.Count(); ++i)
        {
            (void)content.GetCategoryType(i);
            (void)content.UserNibble(i);
        }
        (void)content.toString();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // An exact copy, so that any read past the loop is caught.
    std::vector<uint8_t> loop(data, data + size);
    const uint32_t len = uint32_t(loop.size());
    for (const unsigned char *d : MPEGDescriptor::Parse(loop.data(), len))
        Exercise(d, int(loop.data() + len - d));
    for (uint32_t off = 0; off < len; ++off)
        Exercise(loop.data() + off, int(len - off));
    return 0;
}
