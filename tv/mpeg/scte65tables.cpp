#include "mpeg/scte65tables.h"

#include "locale/iso639.h"
#include "mpeg/mpegdescriptors.h"
#include "system/zorvmiscutil.h"

namespace {

const char *TrueFalse(bool value)
{
    return value ? "true" : "false";
}

QString Reserved(uint32_t value)
{
    return QString("Reserved(%1)").arg(value);
}

QString DescriptorsXML(const unsigned char *data, uint32_t len, uint32_t level)
{
    QString str;
    if (!data)
        return str;
    for (const unsigned char *desc : MPEGDescriptor::Parse(data, len))
        str += MPEGDescriptor(desc, 300).toStringXML(level) + "\n";
    return str;
}

// Steps over count descriptors from pos, never past end. Returns false for
// a descriptor that does not fit; a count reaching past end just stops.
bool SkipDescriptors(const ByteReader &sec, uint32_t &pos, uint32_t count,
                     uint32_t end)
{
    for (uint32_t k = 0; k < count && pos < end; ++k)
    {
        if (pos + 2 > end)
            return false;
        const uint32_t size = 2 + sec.U8(pos + 1);
        if (pos + size > end)
            return false;
        pos += size;
    }
    return true;
}

QDateTime FromUnix(qint64 secs)
{
    // Local time of the host, as every date-time of these dumps.
    return QDateTime::fromSecsSinceEpoch(secs);
}

} // namespace

// ---------------------------------------------------------------------------
// Records of the network information table

QString CarrierDefinitionSubtable::toString(void) const
{
    return QString("CarrierDefinitionSubtable number_of_carriers(%1)")
               .arg(NumberOfCarriers()) +
           QString(" descriptors(%1)").arg(DescriptorsCount());
}

QString CarrierDefinitionSubtable::toStringXML(uint32_t level) const
{
    const QString nl = "\n" + xml_indent(level + 1);
    QString str = xml_indent(level) +
        QString("<CarrierDefinition descriptors_count=\"%2\" ")
            .arg(DescriptorsCount()) +
        QString("number_of_carriers=\"%1\"").arg(NumberOfCarriers());
    str += nl + QString("spacing_unit=\"%1\" spacing_unit_hz=\"%2\"")
                    .arg(SpacingUnit()).arg(SpacingUnitHz());
    str += nl + QString("frequency_spacing=\"%1\" frequency_spacing_hz=\"%2\"")
                    .arg(FrequencySpacing()).arg(FrequencySpacingHz());
    str += nl + QString("frequency_unit=\"%1\" frequency_unit_hz=\"%2\"")
                    .arg(FrequencyUnit()).arg(FrequencyUnitHz());
    str += nl + QString("first_carrier_frequency=\"%1\" "
                        "first_carrier_frequency_hz=\"%2\">\n")
                    .arg(FirstCarrierFrequency())
                    .arg(FirstCarrierFrequencyHz());
    str += DescriptorsXML(Descriptors(), DescriptorsLength(), level + 1);
    str += xml_indent(level) + "</CarrierDefinition>";
    return str;
}

QString ModulationModeSubtable::TransmissionSystemString(void) const
{
    static const char *kNames[] = {
        "Unknown", "Annex A (8 Mhz Global QAM)", "Annex B (6 Mhz US QAM)",
        "ITU 1211 (QPSK Satelite)", "ATSC", "DigiCipher II"};
    const uint32_t v = TransmissionSystem();
    return v < 6 ? QString(kNames[v]) : Reserved(v);
}

QString ModulationModeSubtable::InnerCodingModeString(void) const
{
    static const char *kNames[16] = {
        "5/11", "1/2", nullptr, "3/5", nullptr, "2/3", nullptr, "3/4",
        "4/5", "5/6", nullptr, "7/8", nullptr, nullptr, nullptr, "None"};
    const uint32_t v = InnerCodingMode();
    return kNames[v & 0xf] ? QString(kNames[v & 0xf]) : Reserved(v);
}

QString ModulationModeSubtable::ModulationFormatString(void) const
{
    static const char *kNames[] = {
        "Unknown", "QPSK", "BPSK", "OQPSK", "8-VSB", "16-VSB", "QAM-16",
        "QAM-32", "QAM-64", "QAM-80", "QAM-96", "QAM-112", "QAM-128",
        "QAM-160", "QAM-192", "QAM-224", "QAM-256", "QAM-320", "QAM-384",
        "QAM-448", "QAM-512", "QAM-640", "QAM-768", "QAM-896", "QAM-1024"};
    const uint32_t v = ModulationFormat();
    return v < 25 ? QString(kNames[v]) : Reserved(v);
}

QString ModulationModeSubtable::toStringXML(uint32_t level) const
{
    const QString nl = "\n" + xml_indent(level + 1);
    QString str = xml_indent(level) +
        QString("<ModulationMode descriptors_count=\"%2\"").arg(DescriptorsCount());
    str += nl + QString("transmission_system=\"%1\" transmission_system_desc=\"%2\"")
                    .arg(TransmissionSystem()).arg(TransmissionSystemString());
    str += nl + QString("inner_coding_mode=\"%1\" inner_coding_mode_desc=\"%2\"")
                    .arg(InnerCodingMode()).arg(InnerCodingModeString());
    str += nl + QString("split_bitstream_mode=\"%1\" ")
                    .arg(TrueFalse(SplitBitstreamMode())) +
           QString("symbol_rate=\"%1\"").arg(SymbolRate());
    const DescriptorList list = Descriptors()
        ? MPEGDescriptor::Parse(Descriptors(), DescriptorsLength())
        : DescriptorList();
    if (list.empty())
        return str + " />";
    str += ">\n";
    for (const unsigned char *desc : list)
        str += MPEGDescriptor(desc, 300).toStringXML(level + 1) + "\n";
    return str + xml_indent(level) + "</ModulationMode>";
}

// ---------------------------------------------------------------------------
// SCTENetworkInformationTable

SCTENetworkInformationTable::SCTENetworkInformationTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::NITscte == TableID());
    Parse();
}

SCTENetworkInformationTable::SCTENetworkInformationTable(
    const SCTENetworkInformationTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::NITscte == TableID());
    Parse();
}

bool SCTENetworkInformationTable::Parse(void)
{
    m_ptrs.clear();
    const uint32_t subtype = TableSubtype();
    if (subtype != 1 && subtype != 2)
        return false;
    const ByteReader sec = Fields();
    const uint32_t end = uint32_t(sec.size());
    const uint32_t fixed = subtype == 1 ? 6 : 7;
    uint32_t pos = 7;
    if (pos > end)
        return false;
    for (uint32_t i = 0; i < NumberOfRecords(); ++i)
    {
        if (pos + fixed > end)
            break; // the count claims more records than the section holds
        const uint32_t start = pos;
        const uint32_t count = sec.U8(pos + fixed - 1);
        pos += fixed;
        if (!SkipDescriptors(sec, pos, count, end))
        {
            m_ptrs.clear();
            return false;
        }
        m_ptrs.push_back(start);
    }
    m_ptrs.push_back(pos);
    return true;
}

CarrierDefinitionSubtable SCTENetworkInformationTable::CarrierDefinition(
    uint32_t i) const
{
    if (i >= RecordCount())
        return CarrierDefinitionSubtable(nullptr, nullptr);
    const unsigned char *base = Fields().data();
    return CarrierDefinitionSubtable(base + m_ptrs[i], base + m_ptrs[i + 1]);
}

ModulationModeSubtable SCTENetworkInformationTable::ModulationMode(
    uint32_t i) const
{
    if (i >= RecordCount())
        return ModulationModeSubtable(nullptr, nullptr);
    const unsigned char *base = Fields().data();
    return ModulationModeSubtable(base + m_ptrs[i], base + m_ptrs[i + 1]);
}

uint32_t SCTENetworkInformationTable::DescriptorsLength(void) const
{
    if (m_ptrs.empty() || m_ptrs.back() > BodyEnd())
        return 0;
    return BodyEnd() - m_ptrs.back();
}

const unsigned char *SCTENetworkInformationTable::Descriptors(void) const
{
    if (m_ptrs.empty())
        return nullptr;
    return Fields().Ptr(m_ptrs.back(), DescriptorsLength());
}

QString SCTENetworkInformationTable::toString(void) const
{
    QString str = QString("Network Information Section (SCTE) crc(0x%1)\n")
                      .arg(CRC(), 8, 16, QChar('0'));
    str += QString("first_index(%1) number_of_records(%2) table_subtype(%3)\n")
               .arg(FirstIndex()).arg(NumberOfRecords()).arg(TableSubtype());
    for (uint32_t i = 0; i < RecordCount(); ++i)
    {
        if (TableSubtype() == 1)
            str += CarrierDefinition(i).toString() + "\n";
        else
            str += ModulationMode(i).toString() + "\n";
    }
    return str;
}

QString SCTENetworkInformationTable::toStringXML(uint32_t level) const
{
    const QString nl = "\n" + xml_indent(level + 1);
    QString str = xml_indent(level) +
        "<SCTENetworkInformationSection psip=\"scte\" " +
        QString("transmission_medium=\"%1\" ").arg(TransmissionMedium()) +
        QString("first_index=\"%1\" ").arg(FirstIndex());
    str += nl + QString("number_of_records=\"%1\" ").arg(NumberOfRecords()) +
           QString("table_subtype=\"%1\"").arg(TableSubtype());
    str += nl + XMLValues(level + 1) + ">\n";
    for (uint32_t i = 0; i < RecordCount(); ++i)
    {
        if (TableSubtype() == 1)
            str += CarrierDefinition(i).toStringXML(level + 1) + "\n";
        else
            str += ModulationMode(i).toStringXML(level + 1) + "\n";
    }
    str += DescriptorsXML(Descriptors(), DescriptorsLength(), level + 1);
    return str + xml_indent(level) + "</SCTENetworkInformationSection>";
}

// ---------------------------------------------------------------------------
// NetworkTextTable

NetworkTextTable::NetworkTextTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::NTT == TableID());
    Parse();
}

NetworkTextTable::NetworkTextTable(const NetworkTextTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::NTT == TableID());
    Parse();
}

int NetworkTextTable::LanguageKey(void) const
{
    const unsigned char *code = Fields().Ptr(4, 3);
    return code ? iso639_str3_to_key(code) : 0;
}

QString NetworkTextTable::LanguageString(void) const
{
    return iso639_key_to_str3(LanguageKey());
}

int NetworkTextTable::CanonicalLanguageKey(void) const
{
    return iso639_key_to_canonical_key(LanguageKey());
}

QString NetworkTextTable::CanonicalLanguageString(void) const
{
    return iso639_key_to_str3(CanonicalLanguageKey());
}

QString NetworkTextTable::toString(void) const
{
    return QString("Network Text Section crc(0x%1)\n")
        .arg(CRC(), 8, 16, QChar('0'));
}

QString NetworkTextTable::toStringXML(uint32_t level) const
{
    return xml_indent(level) + "<NetworkTextSection " +
           QString("iso_639_language_code=\"%1\" ").arg(LanguageString()) +
           QString("transmission_medium=\"%1\" ").arg(TransmissionMedium()) +
           QString("table_subtype=\"%1\"").arg(TableSubtype()) + " />";
}

// ---------------------------------------------------------------------------
// SCTESystemTimeTable

SCTESystemTimeTable::SCTESystemTimeTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::STTscte == TableID());
}

SCTESystemTimeTable::SCTESystemTimeTable(const SCTESystemTimeTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::STTscte == TableID());
}

QDateTime SCTESystemTimeTable::SystemTimeGPS(void) const
{
    return FromUnix(qint64(GPSUnix()));
}

QDateTime SCTESystemTimeTable::SystemTimeUTC(void) const
{
    return FromUnix(qint64(UTCUnix()));
}

QString SCTESystemTimeTable::toString(void) const
{
    return QString("SystemTimeSection (SCTE) raw(%1) GPS_UTC_Offset(%2) utc(%3_")
        .arg(SystemTimeRaw()).arg(GPSUTCOffset())
        .arg(SystemTimeUTC().toString(Qt::ISODate));
}

QString SCTESystemTimeTable::toStringXML(uint32_t level) const
{
    QString str = QString("%1<SCTESystemTimeSection system_time=\"%2\" "
                          "gps_utc_offset=\"%3\"\n%4utc_time_desc=\"%5\" "
                          "psip=\"scte\"")
        .arg(xml_indent(level)).arg(SystemTimeRaw()).arg(GPSUTCOffset())
        .arg(xml_indent(level + 1), SystemTimeUTC().toString(Qt::ISODate));
    if (DescriptorsLength() == 0)
        return str + " />";
    str += ">\n";
    str += DescriptorsXML(Descriptors(), DescriptorsLength(), level + 1);
    return str + xml_indent(level) + "</SCTESystemTimeSection>";
}

// ---------------------------------------------------------------------------
// Header-only tables

SCTEUnreadTable::SCTEUnreadTable(const PSIPTable &table, uint32_t tableID,
                                 const char *text, const char *xml)
    : PSIPTable(table), m_text(text), m_xml(xml)
{
    if (pesdata())
        PSIP_REQUIRE(tableID == TableID());
}

ProgramInformationMessageTable::ProgramInformationMessageTable(const PSIPTable &table)
    : SCTEUnreadTable(table, TableID::PIM, "Program Information Message\n",
                      "<ProgramInformationMessage />")
{
}

ProgramNameMessageTable::ProgramNameMessageTable(const PSIPTable &table)
    : SCTEUnreadTable(table, TableID::PNM, "Program Name Message\n",
                      "<ProgramNameMessage />")
{
}

AggregateDataEventTable::AggregateDataEventTable(const PSIPTable &table)
    : SCTEUnreadTable(table, TableID::ADET, "Aggregate Data Event Section\n",
                      "<AggregateDataEventSection />")
{
}

// ---------------------------------------------------------------------------
// Sub-tables of the short-form virtual channel table

QString DefinedChannelsMapSubtable::toStringXML(uint32_t level) const
{
    QString str = xml_indent(level) + "<DefinedChannelsMap " +
        QString("first_virtual_channel=\"%1\" ").arg(FirstVirtualChannel()) +
        QString("dcm_data_length=\"%1\">\n").arg(DCMDataLength());
    for (uint32_t i = 0; i < DCMDataLength() && m_sec.Contains(10 + i); ++i)
    {
        str += xml_indent(level + 1) +
            QString("<Range range_defined=\"%1\"%2 channels_count=\"%3\" />\n")
                .arg(TrueFalse(RangeDefined(i)))
                .arg(RangeDefined(i) ? " " : "")
                .arg(ChannelsCount(i));
    }
    return str + xml_indent(level) + "</DefinedChannelsMap>";
}

QString InverseChannelMapSubtable::toStringXML(uint32_t level) const
{
    QString str = xml_indent(level) + "<InverseChannelMap " +
        QString("first_map_index=\"%1\" ").arg(FirstMapIndex()) +
        QString("record_count=\"%1\">\n").arg(RecordCount());
    for (uint32_t i = 0; i < RecordCount() && m_sec.Contains(10 + 4 * i, 4); ++i)
    {
        str += xml_indent(level + 1) +
            QString("<Map source_id=\"%1\" virtual_channel_number=\"%2\" />\n")
                .arg(SourceID(i)).arg(VirtualChannelNumber(i));
    }
    return str + xml_indent(level) + "</InverseChannelMap>";
}

QDateTime VirtualChannelMapSubtable::ActivationTimeUTC(uint32_t offset) const
{
    return FromUnix(qint64(ActivationTimeRaw()) + offset + 315964800);
}

QString VirtualChannelMapSubtable::VideoStandardString(uint32_t i) const
{
    static const char *kNames[] = {"NTSC", "PAL-625", "PAL-525", "SECAM", "MAC"};
    const uint32_t v = VideoStandard(i);
    return v < 5 ? QString(kNames[v]) : Reserved(v);
}

uint32_t VirtualChannelMapSubtable::DescriptorsLength(uint32_t i) const
{
    if (i >= RecordCount() || m_ptrs[i + 1] < m_ptrs[i] + 10)
        return 0;
    return m_ptrs[i + 1] - m_ptrs[i] - 10;
}

const unsigned char *VirtualChannelMapSubtable::Descriptors(uint32_t i) const
{
    if (i >= RecordCount() || !DescriptorsIncluded())
        return nullptr;
    return m_sec.Ptr(m_ptrs[i] + 10, DescriptorsLength(i));
}

QString VirtualChannelMapSubtable::toStringXML(uint32_t level) const
{
    QString str = xml_indent(level) + "<DefinedChannelsMap " +
        QString("number_of_vc_records=\"%1\"").arg(NumberOfVCRecords());
    str += "\n" + xml_indent(level + 1) +
        QString("descriptors_included=\"%1\" ").arg(TrueFalse(DescriptorsIncluded())) +
        QString("splice=\"%1\" ").arg(TrueFalse(Splice()));
    str += "\n" + xml_indent(level + 1) +
        QString("activation_time=\"%1\" actication_time_desc=\"%2\"")
            .arg(ActivationTimeRaw())
            .arg(ActivationTimeUTC(0).toString(Qt::ISODate)) + ">\n";

    const QString nl2 = "\n" + xml_indent(level + 2);
    for (uint32_t i = 0; i < RecordCount(); ++i)
    {
        str += xml_indent(level + 1) + "<Channel " +
            QString("virtual_channel_number=\"%1\" ").arg(VirtualChannelNumber(i));
        str += nl2 +
            QString("application_virtual_channel=\"%1\" ")
                .arg(TrueFalse(ApplicationVirtualChannel(i))) +
            QString("path_select=\"%1\" ").arg(PathSelect(i));
        str += nl2 + QString("transport_type=\"%1\" transport_type_desc=\"%2\" ")
                         .arg(TransportType(i)).arg(TransportTypeString(i));
        str += nl2 + QString("channel_type=\"%1\" channel_type_desc=\"%2\" ")
                         .arg(ChannelType(i)).arg(ChannelTypeString(i));
        if (ApplicationVirtualChannel(i))
            str += QString("application_id=\"%1\" ").arg(ApplicationID(i));
        else
            str += QString("source_id=\"%1\" ").arg(SourceID(i));
        str += nl2;
        if (TransportType(i) == 1)
        {
            str += QString("cds_reference=\"%1\" ").arg(CDSReference(i)) +
                   QString("scrampled=\"%1\" ").arg(Scrambled(i));
            str += nl2 +
                QString("video_standard=\"%1\" video_standard_desc=\"%2\" ")
                    .arg(VideoStandard(i)).arg(VideoStandardString(i));
        }
        else
        {
            str += QString("cds_reference=\"%1\" ").arg(CDSReference(i)) +
                   QString("program_number=\"%1\" ").arg(ProgramNumber(i)) +
                   QString("mms_reference=\"%1\" ").arg(MMSReference(i));
        }
        if (!DescriptorsIncluded())
        {
            str += "/>\n";
            continue;
        }
        str += nl2 + QString("descriptors_count=\"%1\"").arg(DescriptorsCount(i)) +
               ">\n";
        str += DescriptorsXML(Descriptors(i), DescriptorsLength(i), level + 2);
        str += xml_indent(level + 1) + "</Channel>" + "\n";
    }
    return str + xml_indent(level) + "</DefinedChannelsMap>";
}

// ---------------------------------------------------------------------------
// ShortVirtualChannelTable

ShortVirtualChannelTable::ShortVirtualChannelTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::SVCTscte == TableID());
    Parse();
}

ShortVirtualChannelTable::ShortVirtualChannelTable(
    const ShortVirtualChannelTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::SVCTscte == TableID());
    Parse();
}

QString ShortVirtualChannelTable::TableSubtypeString(void) const
{
    switch (TableSubtype())
    {
        case 0: return "Virtual Channel Map";
        case 1: return "Defined Channels Map";
        case 2: return "Inverse Channel Map";
        default: return Reserved(TableSubtype());
    }
}

bool ShortVirtualChannelTable::Parse(void)
{
    m_ptrs.clear();
    const ByteReader sec = Fields();
    const uint32_t end = uint32_t(sec.size());
    const uint32_t subtype = TableSubtype();
    if (subtype == 1 || subtype == 2)
    {
        const uint32_t size = subtype == 1 ? DefinedChannelsMap().Size()
                                           : InverseChannelMap().Size();
        if (7 + size > end)
            return false; // the sub-table runs past the section
        m_ptrs.push_back(7 + size);
        return true;
    }
    if (subtype != 0 || end < 14)
        return false;

    uint32_t pos = 14;
    const uint32_t count = sec.U8(13);
    const bool withDescriptors = sec.Bits(7, 5, 1) != 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t fixed = withDescriptors ? 10 : 9;
        if (pos + fixed > end)
            break; // the count claims more records than the section holds
        const uint32_t start = pos;
        pos += fixed;
        if (withDescriptors &&
            !SkipDescriptors(sec, pos, sec.U8(start + 9), end))
        {
            m_ptrs.clear();
            return false;
        }
        m_ptrs.push_back(start);
    }
    m_ptrs.push_back(pos);
    return true;
}

uint32_t ShortVirtualChannelTable::DescriptorsLength(void) const
{
    if (m_ptrs.empty() || m_ptrs.back() > BodyEnd())
        return 0;
    return BodyEnd() - m_ptrs.back();
}

const unsigned char *ShortVirtualChannelTable::Descriptors(void) const
{
    if (m_ptrs.empty())
        return nullptr;
    return Fields().Ptr(m_ptrs.back(), DescriptorsLength());
}

QString ShortVirtualChannelTable::toString(void) const
{
    return QString("Short Virtual Channel Section ID(%1) crc(0x%2)\n")
        .arg(ID()).arg(CRC(), 8, 16, QChar('0'));
}

QString ShortVirtualChannelTable::toStringXML(uint32_t level) const
{
    QString str = xml_indent(level) +
        QString("<ShortVirtualChannelSection vct_id=\"%1\" ").arg(ID()) +
        QString("transmission_medium=\"%1\" ").arg(TransmissionMedium());
    str += "\n" + xml_indent(level + 1) +
        QString("table_subtype=\"%1\" table_subtype_desc=\"%2\"")
            .arg(TableSubtype()).arg(TableSubtypeString());
    str += "\n" + xml_indent(level + 1) + XMLValues(level + 1) + ">\n";
    // A table whose index failed has no sub-table to show.
    if (!m_ptrs.empty())
    {
        if (TableSubtype() == 1)
            str += DefinedChannelsMap().toStringXML(level + 1) + "\n";
        else if (TableSubtype() == 0)
            str += VirtualChannelMap().toStringXML(level + 1) + "\n";
        else if (TableSubtype() == 2)
            str += InverseChannelMap().toStringXML(level + 1) + "\n";
    }
    str += DescriptorsXML(Descriptors(), DescriptorsLength(), level + 1);
    return str + xml_indent(level) + "</ShortVirtualChannelSection>";
}
