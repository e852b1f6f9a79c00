#include "mpeg/mpegdescriptors.h"

#include <algorithm>

#include <QMutex>
#include <QMutexLocker>

#include "mpeg/atscdescriptors.h"
#include "mpeg/dvbdescriptors.h"
#include "locale/iso639.h"
#include "mpeg/sctedescriptors.h"
#include "system/zorvmiscutil.h"

// ---------------------------------------------------------------------------
// Views and loops

MPEGDescriptor::MPEGDescriptor(const unsigned char *data, int len)
    : _data(data)
{
    // The length byte is read only when it is there.
    if (!data || len < 2 || len < data[1] + 2)
    {
        Invalidate();
        return;
    }
    m_bytes = ByteReader(data, data[1] + 2);
}

MPEGDescriptor::MPEGDescriptor(const unsigned char *data, int len,
                               uint32_t tag)
    : MPEGDescriptor(data, len)
{
    if (_data && DescriptorTag() != tag)
        Invalidate();
}

MPEGDescriptor::MPEGDescriptor(const unsigned char *data, int len,
                               uint32_t tag, uint32_t requiredLength)
    : MPEGDescriptor(data, len, tag)
{
    if (_data && DescriptorLength() != requiredLength)
        Invalidate();
}

namespace {

// The next rank after every rank the map holds; 1 for an empty map.
uint32_t nextRank(const LanguagePreferenceMap &prefs)
{
    uint32_t rank = 0;
    for (uint32_t r : prefs)
        rank = std::max(rank, r);
    return rank + 1;
}

} // namespace

const unsigned char *MPEGDescriptor::FindBestMatch(
    const DescriptorList &parsed, uint32_t tag, LanguagePreferenceMap &prefs)
{
    if (tag != DescriptorID::kShortEvent)
        return nullptr;

    uint32_t bestRank = 0xffffffff;
    int bestIndex = -1;
    int firstIndex = -1;
    for (size_t i = 0; i < parsed.size(); ++i)
    {
        if (!parsed[i] || parsed[i][0] != DescriptorID::kShortEvent)
            continue;
        ShortEventDescriptor sed(parsed[i]);
        uint32_t key = sed.CanonicalLanguageKey();
        if (!sed.IsValid())
            continue; // too short to name its language
        auto it = prefs.constFind(key);
        if (it != prefs.constEnd() && *it < bestRank)
        {
            bestIndex = int(i);
            bestRank = *it;
        }
        if (firstIndex < 0)
            firstIndex = int(i);
    }

    if (bestRank != 0xffffffff)
        return parsed[bestIndex];
    if (firstIndex < 0)
        return nullptr;

    ShortEventDescriptor first(parsed[firstIndex]);
    prefs.insert(uint32_t(first.CanonicalLanguageKey()), nextRank(prefs));
    return parsed[firstIndex];
}

DescriptorList MPEGDescriptor::FindBestMatches(
    const DescriptorList &parsed, uint32_t tag, LanguagePreferenceMap &prefs)
{
    if (tag != DescriptorID::kExtendedEvent)
        return DescriptorList();

    uint32_t bestRank = 0xffffffff;
    int chosenLanguage = 0;
    int firstIndex = -1;
    for (size_t i = 0; i < parsed.size(); ++i)
    {
        if (!parsed[i] || parsed[i][0] != DescriptorID::kExtendedEvent)
            continue;
        ExtendedEventDescriptor eed(parsed[i]);
        uint32_t key = eed.CanonicalLanguageKey();
        if (!eed.IsValid())
            continue;
        auto it = prefs.constFind(key);
        if (it != prefs.constEnd() && *it < bestRank)
        {
            chosenLanguage = eed.LanguageKey();
            bestRank = *it;
        }
        if (firstIndex < 0)
            firstIndex = int(i);
    }

    if (bestRank == 0xffffffff && firstIndex >= 0)
    {
        ExtendedEventDescriptor first(parsed[firstIndex]);
        prefs.insert(uint32_t(first.CanonicalLanguageKey()), nextRank(prefs));
        chosenLanguage = first.LanguageKey();
    }

    DescriptorList tmp;
    if (firstIndex < 0)
        return tmp;
    for (const unsigned char *desc : parsed)
    {
        if (!desc || desc[0] != DescriptorID::kExtendedEvent)
            continue;
        ExtendedEventDescriptor eed(desc);
        if (eed.LanguageKey() == chosenLanguage && eed.IsValid())
            tmp.push_back(desc);
    }
    return tmp;
}

// ---------------------------------------------------------------------------
// Names and dumps

namespace {

struct TagName
{
    uint32_t    tag;
    const char *name;
};

const TagName kTagNames[] =
{
        { 0x02, "Video" },
        { 0x03, "Audio" },
        { 0x04, "Hierarchy" },
        { 0x05, "Registration" },
        { 0x06, "Data Stream Alignment" },
        { 0x07, "Target Background Grid" },
        { 0x08, "Video Window" },
        { 0x09, "Conditional Access" },
        { 0x0a, "ISO-639 Language" },
        { 0x0b, "System Clock" },
        { 0x0c, "Multiplex Buffer Utilization" },
        { 0x0d, "Copyright" },
        { 0x0e, "Maximum Bitrate" },
        { 0x0f, "Private Data Indicator" },
        { 0x10, "Smooting Buffer" },
        { 0x11, "STD" },
        { 0x12, "IBP" },
        { 0x13, "DSM-CC Carousel Identifier" },
        { 0x14, "DSM-CC Association Tag" },
        { 0x15, "DSM-CC Deferred Association Tag" },
        { 0x16, "Reserved(0x16)" },
        { 0x17, "DSM-CC NPT Reference" },
        { 0x18, "DSM-CC NPT Endpoint" },
        { 0x19, "DSM-CC Stream Mode" },
        { 0x1a, "DSM-CC Stream Event" },
        { 0x1b, "MPEG-4 Video" },
        { 0x1c, "MPEG-4 Audio" },
        { 0x1d, "IOD" },
        { 0x1e, "SL" },
        { 0x1f, "FMC" },
        { 0x20, "External ES ID" },
        { 0x21, "Multimpex Code" },
        { 0x22, "FMX buffer Size" },
        { 0x23, "Multiplex Buffer" },
        { 0x24, "Content Labeling" },
        { 0x25, "Metadata Pointer" },
        { 0x26, "Metadata" },
        { 0x27, "Metadata Std" },
        { 0x28, "AVC Video" },
        { 0x29, "IPMP DRM" },
        { 0x2a, "AVC Timing & HRD" },
        { 0x2b, "AAC Audio" },
        { 0x2c, "Flex Mux Timing" },
        { 0x40, "Network Name" },
        { 0x41, "Service List" },
        { 0x42, "DVB Stuffing" },
        { 0x43, "Satellite Delivery System" },
        { 0x44, "Cable Delivery System" },
        { 0x45, "VBI Data" },
        { 0x46, "VBI Teletext" },
        { 0x47, "Bouquet Name" },
        { 0x48, "Service" },
        { 0x49, "Country Availability" },
        { 0x4a, "Linkage" },
        { 0x4b, "NVOD Reference" },
        { 0x4c, "DVB Time-shifted Service" },
        { 0x4d, "Short Event" },
        { 0x4e, "Extended Event" },
        { 0x4f, "Time-shifted Event" },
        { 0x50, "Component" },
        { 0x51, "Mosaic" },
        { 0x52, "Stream Identifier" },
        { 0x53, "Conditional Access Identifier" },
        { 0x54, "Content" },
        { 0x55, "Parental Rating" },
        { 0x56, "Teletext" },
        { 0x57, "Telephone" },
        { 0x58, "Local Time Offset" },
        { 0x59, "Subtitling" },
        { 0x5a, "Terrestrial Delivery System" },
        { 0x5b, "Multilingual Network Name" },
        { 0x5c, "Multilingual Bouquet Name" },
        { 0x5d, "Multilingual Service Name" },
        { 0x5e, "Multilingual Component" },
        { 0x5f, "Private Data Specifier" },
        { 0x60, "Service Move" },
        { 0x61, "Short Smoothing Buffer" },
        { 0x62, "Frequency List" },
        { 0x63, "Partial Transport Stream" },
        { 0x64, "Data Broadcast" },
        { 0x65, "Scrambling" },
        { 0x66, "Data Broadcast ID" },
        { 0x67, "Transport Stream" },
        { 0x68, "DSNG" },
        { 0x69, "PDC" },
        { 0x6a, "AC-3" },
        { 0x6b, "Ancillary Data" },
        { 0x6c, "Cell List" },
        { 0x6d, "Cell Frequency Link" },
        { 0x6e, "Announcement Support" },
        { 0x6f, "Application Signalling" },
        { 0x70, "Adaptation Field Data" },
        { 0x71, "Service Identifier" },
        { 0x72, "Service Availability" },
        { 0x73, "Default Authority" },
        { 0x74, "Related Content" },
        { 0x75, "TVA ID" },
        { 0x76, "DVB Content Identifier" },
        { 0x77, "Time Slice FEC Identifier" },
        { 0x78, "ECM Repetition Rate" },
        { 0x79, "DVB-S2 Delivery Identifier" },
        { 0x7a, "E-AC-3" },
        { 0x7b, "DTS" },
        { 0x7c, "AAC" },
        { 0x80, "ATSC Stuffing" },
        { 0x81, "AC-3 Audio" },
        { 0x82, "SCTE Frame Rate" },
        { 0x83, "SCTE Extended Video" },
        { 0x84, "SCTE Component Name" },
        { 0x85, "ATSC Program Identifier" },
        { 0x86, "Caption Service" },
        { 0x87, "Content Advisory" },
        { 0x88, "ATSC CA Descriptor" },
        { 0x89, "ATSC Descriptor Tag" },
        { 0x8a, "SCTE CUE Identifier" },
        { 0x8c, "TimeStamp" },
        { 0x90, "SCTE Frequency Spec" },
        { 0x91, "SCTE Modulation Params" },
        { 0x92, "SCTE TSID" },
        { 0x93, "SCTE Revision Detection" },
        { 0x94, "SCTE Two part channel" },
        { 0x95, "SCTE Channel Properties" },
        { 0x96, "SCTE Daylight Savings" },
        { 0x97, "SCTE AFD" },
        { 0xa0, "Extended Channel Name" },
        { 0xa1, "Service Location" },
        { 0xa2, "ATSC Time-shifted Service" },
        { 0xa3, "Component Name" },
        { 0xa4, "ATSC Data Service" },
        { 0xa5, "ATSC PID Count" },
        { 0xa6, "ATSC Download" },
        { 0xa7, "ATSC Multiprotocol Encapsulation" },
        { 0xa8, "DCC Departing Request" },
        { 0xa9, "DCC Arriving Request" },
        { 0xaa, "ATSC Restrictions Control" },
        { 0xab, "ATSC Genre" },
        { 0xac, "SCTE MAC Address List" },
        { 0xad, "ATSC Private Information" },
        { 0xae, "ATSC Compatibility Wrap" },
        { 0xaf, "ATSC Broadcaster Policy" },
        { 0xb6, "ATSC Content ID" },
};

const TagName kOperatorMeanings[] =
{
    { 0x83, "Possibly DVB UK Channel List" },
    { 0x87, "Possibly Dishnet Rights" },
    { 0x89, "Possibly Dishnet MPAA" },
    { 0x91, "Possibly Dishnet EIT Name" },
    { 0x92, "Possibly Dishnet EIT Description" },
    { 0x94, "Possibly Dishnet Properties" },
    { 0x95, "Possibly Dishnet V-Chip" },
    { 0x96, "Possibly Dishnet Tag" },
    { 0xb1, "Possibly DVB OpenTV Channel List" },
    { 0xf0, "Possibly Premiere DE Content Order" },
    { 0xf1, "Possibly Premiere DE Parental Information" },
    { 0xf2, "Possibly Premiere DE Content Transmission" },
};

// The dump of a typed view over the same bytes; empty when the view refuses
// them or reads outside them while dumping.
template <class View>
QString dumpAs(const unsigned char *data, int len)
{
    View view(data, len);
    if (!view.IsValid())
        return QString();
    QString text = view.toString();
    return view.IsValid() ? text : QString();
}

struct DumpEntry
{
    uint32_t tag;
    QString (*dump)(const unsigned char *data, int len);
};

// Tags whose typed view gives the dump; every other tag dumps in the
// generic form.
const DumpEntry kDumpTable[] =
{
    { DescriptorID::kRegistration,       dumpAs<RegistrationDescriptor> },
    { DescriptorID::kISO639Language,     dumpAs<ISO639LanguageDescriptor> },
    { DescriptorID::kAVCVideo,           dumpAs<AVCVideoDescriptor> },
    { DescriptorID::kAC3Audio,           dumpAs<AudioStreamDescriptor> },
    { DescriptorID::kCaptionService,     dumpAs<CaptionServiceDescriptor> },
    { DescriptorID::kExtendedChannelName, dumpAs<ExtendedChannelNameDescriptor> },
    { DescriptorID::kComponentName,      dumpAs<ComponentNameDescriptor> },
    { DescriptorID::kConditionalAccess,  dumpAs<ConditionalAccessDescriptor> },
    { DescriptorID::kNetworkName,        dumpAs<NetworkNameDescriptor> },
    { DescriptorID::kAdaptationFieldData, dumpAs<AdaptationFieldDataDescriptor> },
    { DescriptorID::kCableDeliverySystem, dumpAs<CableDeliverySystemDescriptor> },
    { DescriptorID::kSatelliteDeliverySystem, dumpAs<SatelliteDeliverySystemDescriptor> },
    { DescriptorID::kTerrestrialDeliverySystem, dumpAs<TerrestrialDeliverySystemDescriptor> },
    { DescriptorID::kFrequencyList,      dumpAs<FrequencyListDescriptor> },
    { DescriptorID::kService,            dumpAs<ServiceDescriptor> },
    { DescriptorID::kStreamIdentifier,   dumpAs<StreamIdentifierDescriptor> },
    { DescriptorID::kDefaultAuthority,   dumpAs<DefaultAuthorityDescriptor> },
    { DescriptorID::kBouquetName,        dumpAs<BouquetNameDescriptor> },
    { DescriptorID::kCountryAvailability, dumpAs<CountryAvailabilityDescriptor> },
    { DescriptorID::kServiceList,        dumpAs<ServiceListDescriptor> },
    { DescriptorID::kSCTECUEIdentifier,  dumpAs<CueIdentifierDescriptor> },
    { DescriptorID::kSCTERevisionDetection, dumpAs<RevisionDetectionDescriptor> },
    { DescriptorID::kTeletext,           dumpAs<TeletextDescriptor> },
    { DescriptorID::kDVBUKChannelList,   dumpAs<UKChannelListDescriptor> },
    { DescriptorID::kDVBOpenTVChannelList, dumpAs<OpenTVChannelListDescriptor> },
};

} // namespace

QString MPEGDescriptor::DescriptorTagString(void) const
{
    uint32_t tag = DescriptorTag();
    QString str;
    for (const TagName &entry : kTagNames)
    {
        if (entry.tag == tag)
        {
            str = entry.name;
            break;
        }
    }
    for (const TagName &entry : kOperatorMeanings)
    {
        if (entry.tag == tag)
        {
            str = str.isEmpty() ? QString(entry.name)
                                : str + ", " + entry.name;
            break;
        }
    }
    if (str.isEmpty())
        str = QString("Unknown(%1)").arg(tag);
    return str;
}

QString MPEGDescriptor::toString(void) const
{
    if (!IsValid())
        return "Invalid Descriptor";

    uint32_t tag = DescriptorTag();
    for (const DumpEntry &entry : kDumpTable)
    {
        if (entry.tag == tag)
            return entry.dump(_data, int(size()));
    }
    return QString("%1 Descriptor (0x%2) length(%3)")
        .arg(DescriptorTagString())
        .arg(tag, 2, 16, QChar('0'))
        .arg(DescriptorLength());
}

QString MPEGDescriptor::toStringXML(uint32_t level) const
{
    QString indent0 = xml_indent(level);
    if (!IsValid())
        return indent0 + "<Descriptor error=\"Invalid Descriptor\" />";

    QString indent1 = xml_indent(level + 1);
    QString str;
    str += indent0 + "<Descriptor>\n";
    str += indent1 + QString("<Tag>0x%1</Tag>\n")
        .arg(DescriptorTag(), 2, 16, QChar('0'));
    str += indent1 + "<Description>" +
        DescriptorTagString().toHtmlEscaped() + "</Description>\n";
    str += indent1 + "<Data>";
    uint32_t len = DescriptorLength();
    for (uint32_t i = 0; i < len; ++i)
    {
        if (i && (i % 8) == 0)
            str += "\n" + indent1 + "      ";
        str += QString("0x%1 ").arg(m_bytes.U8(2 + i), 2, 16, QChar('0'));
    }
    str += "\n" + indent1 + "</Data>\n";
    str += indent1 + "<Decoded>" + toString().toHtmlEscaped() + "</Decoded>\n";
    str += indent0 + "</Descriptor>";
    return str;
}

// ---------------------------------------------------------------------------
// RegistrationDescriptor

namespace {

struct IdentifierTable
{
    QMutex                 lock;
    bool                   filled {false};
    QMap<QString, QString> descriptions;
};

IdentifierTable &identifierTable(void)
{
    static IdentifierTable s_table;
    return s_table;
}

const char *kRegistrationAuthority = "https://smpte-ra.org/registered-mpeg-ts-ids";

} // namespace

RegistrationDescriptor::RegistrationDescriptor(const unsigned char *data,
                                               int len)
    : MPEGDescriptor(data, len, DescriptorID::kRegistration)
{
    // The format identifier alone is four bytes.
    if (_data && DescriptorLength() <= 3)
        Invalidate();
}

QString RegistrationDescriptor::FormatIdentifierString(void) const
{
    const unsigned char *id = Bytes().Ptr(2, 4);
    if (!id)
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char *>(id), 4);
}

void RegistrationDescriptor::LoadIdentifierTable(void)
{
    IdentifierTable &table = identifierTable();
    QMutexLocker locker(&table.lock);
    if (table.filled)
        return;

    static const char *kFixed[][2] =
    {
        { "AC-3", "ATSC audio stream A/52" },
        { "AVSV", "China A/V Working Group" },
        { "BDC0", "Broadcast Data Corporation Software Data Service" },
        { "BSSD", "SMPTE 302M-1998 Audio data as specified in (AES3)" },
        { "CAPO", "SMPTE 315M-1999 Camera Positioning Information" },
        { "CUEI", "SCTE 35 2003, Cable Digital Program Insertion Cueing Message" },
        { "DDED", "LGEUS Digital Delivery with encryption and decryption" },
        { "DISH", "EchoStar MPEG streams" },
        { "DRA1", "Chinese EIS SJ/T11368-2006 DRA digital audio" },
        { "DTS1", "DTS Frame size of 512 bytes" },
        { "DTS2", "DTS Frame size of 1024 bytes" },
        { "DTS3", "DTS Frame size of 2048" },
        { "DVDF", "DVD compatible MPEG2-TS" },
        { "ETV1", "CableLabs ETV info is present" },
        { "GA94", "ATSC program ID A/53" },
        { "GWKS", "GuideWorks EPG info" },
        { "HDMV", "Blu-Ray A/V for read-only media (H.264 TS)" },
        { "HDMX", "Matsushita-TS" },
        { "KLVA", "SMPTE RP 217-2001 MXF KLV packets present" },
        { "LU-A", "SMPTE RDD-11 HDSDI HD serial/video data" },
        { "MTRM", "D-VHS compatible MPEG2-TS" },
        { "NMR1", "Nielsen content identifier" },
        { "PAUX", "Philips ES containing low-speed data" },
        { "PMSF", "MPEG-TS stream modified by STB" },
        { "PRMC", "Philips ES containing remote control data" },
        { "SCTE", "SCTE 54 2003 Digital Video Service Multiplex and TS for Cable" },
        { "SEN1", "ATSC Private Information identifies source of stream" },
        { "SESF", "Blu-Ray A/V for ReWritable media (H.264 TS)" },
        { "SPLC", "SMPTE Proposed 312M Splice Point compatible TS" },
        { "SVMD", "SMPTE Proposed Video Metatdata Dictionary for MPEG2-TS" },
        { "SZMI", "ATSC Private Info from Building B" },
        { "TRIV", "ATSC Private Info from Triveni Digital" },
        { "TSBV", "Toshiba self-encoded H.264 TS" },
        { "TSHV", "Sony self-encoded MPEG-TS and private data" },
        { "TSMV", "Sony self-encoded MPEG-TS and private data" },
        { "TVG1", "TV Guide EPG Data" },
        { "TVG2", "TV Guide EPG Data" },
        { "TVG3", "TV Guide EPG Data" },
        { "ULE1", "IETF RFC4326 compatible MPEG2-TS" },
        { "VC-1", "SMPTE Draft RP 227 VC-1 Bitstream Transport Encodings" },
    };
    for (const auto &entry : kFixed)
        table.descriptions.insert(entry[0], entry[1]);
    for (int n = 0; n < 100; ++n)
    {
        table.descriptions.insert(QString("US%1").arg(n, 2, 10, QChar('0')),
                                  "NIMA, Unspecified military application");
    }
    table.filled = true;
}

QString RegistrationDescriptor::IdentifierDescription(const QString &fmt)
{
    LoadIdentifierTable();
    IdentifierTable &table = identifierTable();
    QMutexLocker locker(&table.lock);
    return table.descriptions.value(fmt);
}

QString RegistrationDescriptor::toString(void) const
{
    QString fmt = FormatIdentifierString();
    QString msg = QString("Registration Descriptor: '%1' ").arg(fmt);
    QString description = IdentifierDescription(fmt);
    if (description.isEmpty())
        return msg + "Unknown, see " + kRegistrationAuthority;
    return msg + description;
}

// ---------------------------------------------------------------------------
// ConditionalAccessDescriptor, ISO639LanguageDescriptor, AVCVideoDescriptor

ConditionalAccessDescriptor::ConditionalAccessDescriptor(
    const unsigned char *data, int len)
    : MPEGDescriptor(data, len, DescriptorID::kConditionalAccess)
{
    if (_data && DescriptorLength() < 4)
        Invalidate();
}

QString ConditionalAccessDescriptor::toString(void) const
{
    return QString("Conditional Access: sid(0x%1) pid(0x%2) data_size(%3)")
        .arg(SystemID(), 0, 16).arg(PID(), 0, 16).arg(DataSize());
}

ISO639LanguageDescriptor::ISO639LanguageDescriptor(const unsigned char *data,
                                                   int len)
    : MPEGDescriptor(data, len, DescriptorID::kISO639Language)
{
    if (_data && DescriptorLength() < 4)
        Invalidate();
}

int ISO639LanguageDescriptor::LanguageKey(void) const
{
    const unsigned char *code = Bytes().Ptr(2, 3);
    return code ? iso639_str3_to_key(code) : 0;
}

QString ISO639LanguageDescriptor::LanguageString(void) const
{
    return iso639_key_to_str3(LanguageKey());
}

int ISO639LanguageDescriptor::CanonicalLanguageKey(void) const
{
    return iso639_key_to_canonical_key(LanguageKey());
}

QString ISO639LanguageDescriptor::CanonicalLanguageString(void) const
{
    return iso639_key_to_str3(CanonicalLanguageKey());
}

QString ISO639LanguageDescriptor::toString(void) const
{
    return QString("ISO-639 Language: code(%1) canonical(%2) eng(%3)")
        .arg(LanguageString(), CanonicalLanguageString(),
             iso639_key_toName(CanonicalLanguageKey()));
}

AVCVideoDescriptor::AVCVideoDescriptor(const unsigned char *data, int len)
    : MPEGDescriptor(data, len, DescriptorID::kAVCVideo)
{
    if (_data && DescriptorLength() < 4)
        Invalidate();
}

QString AVCVideoDescriptor::toString(void) const
{
    return QString("AVC Video: IDC prof(%1) IDC level(%2) sets(%3%4%5) "
                   "compat(%6) still(%7) 24hr(%8) FramePacking(%9)")
        .arg(ProfileIDC()).arg(LevelIDC())
        .arg(int(ConstraintSet0())).arg(int(ConstraintSet1()))
        .arg(int(ConstraintSet2())).arg(AVCCompatible())
        .arg(int(AVCStill())).arg(int(AVC24HourPicture()))
        .arg(int(FramePackingSEINotPresent()));
}
