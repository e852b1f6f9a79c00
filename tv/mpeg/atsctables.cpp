#include "mpeg/atsctables.h"

#include "system/zorvmiscutil.h"

namespace {

QString Hex(uint32_t value, int digits)
{
    return QString("%1").arg(value, digits, 16, QChar('0'));
}

QString Num(uint64_t value)
{
    return QString::number(value);
}

const char *TrueFalse(bool value)
{
    return value ? "true" : "false";
}

// Walks a loop of count entries, each fixed bytes long followed by a
// descriptor loop whose length is the 16-bit field at lenOffset under
// lenMask. ptrs gets the start of every whole entry and then the position
// behind the last one; returns false when an entry runs past end.
bool ScanEntryLoop(const ByteReader &sec, uint32_t pos, uint32_t count,
                   uint32_t end, uint32_t fixed, uint32_t lenOffset,
                   uint32_t lenMask, std::vector<uint32_t> &ptrs)
{
    ptrs.clear();
    bool whole = true;
    for (uint32_t k = 0; k < count; ++k)
    {
        if (pos + fixed > end ||
            pos + fixed + (sec.U16(pos + lenOffset) & lenMask) > end)
        {
            whole = false;
            break;
        }
        ptrs.push_back(pos);
        pos += fixed + (sec.U16(pos + lenOffset) & lenMask);
    }
    ptrs.push_back(pos);
    return whole;
}

// Length of the descriptor loop behind the entry loop, cut back to end.
uint32_t TrailingLoopLength(const ByteReader &sec,
                            const std::vector<uint32_t> &ptrs, bool truncated,
                            uint32_t end, uint32_t lenMask, bool &malformed)
{
    // Behind a cut-off loop there is no global descriptors field to read.
    if (truncated || ptrs.empty())
        return 0;
    const uint32_t pos = ptrs.back();
    if (pos + 2 > end)
    {
        malformed = true;
        return 0;
    }
    uint32_t len = sec.U16(pos) & lenMask;
    if (pos + 2 + len > end)
    {
        malformed = true;
        len = end - pos - 2;
    }
    return len;
}

const unsigned char *TrailingLoop(const ByteReader &sec,
                                  const std::vector<uint32_t> &ptrs,
                                  bool truncated, uint32_t end, uint32_t len)
{
    if (truncated || ptrs.empty() || ptrs.back() + 2 > end)
        return nullptr;
    return sec.Ptr(ptrs.back() + 2, len);
}

// Dumps of the descriptors of one loop, each between lead and "\n".
QString DescriptorLines(const DescriptorList &list, const QString &lead)
{
    QString str;
    for (const unsigned char *desc : list)
        str += lead + MPEGDescriptor(desc, 300).toString() + "\n";
    return str;
}

QString DescriptorsXML(const DescriptorList &list, uint32_t level)
{
    QString str;
    for (const unsigned char *desc : list)
        str += MPEGDescriptor(desc, 300).toStringXML(level) + "\n";
    return str;
}

} // namespace

// ---------------------------------------------------------------------------
// MasterGuideTable

MasterGuideTable::MasterGuideTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::MGT == TableID());
    Parse();
}

MasterGuideTable::MasterGuideTable(const MasterGuideTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::MGT == TableID());
    Parse();
}

void MasterGuideTable::Parse(void)
{
    const ByteReader sec = SectionReader();
    const uint32_t end = BodyEnd();
    const uint32_t count = end >= 11 ? sec.U16(9) : 0;
    m_truncated = !ScanEntryLoop(sec, 11, count, end, 11, 9, 0x0fff, m_ptrs);
    if (m_truncated)
        m_malformed = true;
}

uint32_t MasterGuideTable::Field16(uint32_t i, uint32_t offset) const
{
    if (i >= EntryCount())
    {
        m_malformed = true;
        return 0;
    }
    return SectionReader().U16(m_ptrs[i] + offset);
}

uint32_t MasterGuideTable::TableVersion(uint32_t i) const
{
    return (Field16(i, 3) & 0xff) & 0x1f;
}

uint32_t MasterGuideTable::TableDescriptorsBytes(uint32_t i) const
{
    return (Field16(i, 5) << 16) | Field16(i, 7);
}

const unsigned char *MasterGuideTable::TableDescriptors(uint32_t i) const
{
    if (i >= EntryCount())
        return nullptr;
    return SectionReader().Ptr(m_ptrs[i] + 11, TableDescriptorsLength(i));
}

uint32_t MasterGuideTable::GlobalDescriptorsLength(void) const
{
    return TrailingLoopLength(SectionReader(), m_ptrs, m_truncated, BodyEnd(),
                              0x0fff, m_malformed);
}

const unsigned char *MasterGuideTable::GlobalDescriptors(void) const
{
    const uint32_t len = GlobalDescriptorsLength();
    return TrailingLoop(SectionReader(), m_ptrs, m_truncated, BodyEnd(), len);
}

int MasterGuideTable::TableClass(uint32_t i) const
{
    const uint32_t type = TableType(i);
    if (type <= 0x05)
        return int(type);
    if (type <= 0x1ff)
        return 6;
    if (type <= 0x2ff)
        return 7;
    if (type <= 0x3ff)
        return 9;
    if (type >= 0x1400 && type <= 0x14ff)
        return 8;
    return -1;
}

QString MasterGuideTable::TableClassString(uint32_t i) const
{
    static const char *kClassNames[11] =
    {
        "UNKNOWN",
        "Terrestrial VCT with current()",
        "Terrestrial VCT with !current()",
        "Cable VCT with current()",
        "Cable VCT with !current()",
        "Channel ETT",
        "DCCSCT",
        "EIT + 0x100",
        "Event ETT + 0x200",
        "DCCT + 0x1400",
        "RTT + 0x300",
    };
    return kClassNames[TableClass(i) + 1];
}

QString MasterGuideTable::toString(void) const
{
    QString str = QString("Master Guide Section\n%1      table_count(%2)\n")
        .arg(PSIPTable::toString(), Num(TableCount()));

    for (uint32_t i = 0; i < TableCount(); ++i)
    {
        str += QString("  Table #%1 ").arg(i, 2);
        str += QString("pid(0x%1) ver(%2) ")
            .arg(TablePID(i), 0, 16).arg(TableVersion(i), 2);
        str += QString("size(%1) desc_len(%2) type: %4 %3 \n")
            .arg(QString("%1").arg(TableDescriptorsBytes(i), 4),
                 Num(TableDescriptorsLength(i)), TableClassString(i),
                 Num(TableType(i)));
        if (TableDescriptorsLength(i))
        {
            str += DescriptorLines(
                MPEGDescriptor::Parse(TableDescriptors(i),
                                      TableDescriptorsLength(i)), "  ");
        }
    }

    if (GlobalDescriptorsLength())
    {
        DescriptorList list = MPEGDescriptor::Parse(GlobalDescriptors(),
                                                    GlobalDescriptorsLength());
        str += QString("  global descriptors length(%1) ")
            .arg(GlobalDescriptorsLength());
        str += QString("count: %1\n").arg(list.size());
        str += DescriptorLines(list, "    ");
    }
    return str;
}

QString MasterGuideTable::toStringXML(uint32_t level) const
{
    const QString indent0 = xml_indent(level);
    const QString indent1 = xml_indent(level + 1);
    const QString indent2 = xml_indent(level + 2);

    QString str = QString("%1<MasterGuideSection table_count=\"%2\" "
                          "global_descriptors_length=\"%3\"\n%4%5>\n")
        .arg(indent0, Num(TableCount()), Num(GlobalDescriptorsLength()),
             indent1, XMLValues(level + 1));

    str += DescriptorsXML(MPEGDescriptor::Parse(GlobalDescriptors(),
                                                GlobalDescriptorsLength()),
                          level + 1);

    for (uint32_t i = 0; i < TableCount(); ++i)
    {
        str += QString("%1<Table pid=\"0x%2\" version=\"%3\"\n"
                       "%4type=\"0x%5\" type_desc=\"%6\"\n"
                       "%7number_bytes=\"%8\" table_descriptors_length=\"%9\"")
            .arg(indent1, Hex(TablePID(i), 4), Num(TableVersion(i)),
                 indent1, Hex(TableType(i), 4), TableClassString(i),
                 indent2, Num(TableDescriptorsBytes(i)),
                 Num(TableDescriptorsLength(i)));
        DescriptorList list = MPEGDescriptor::Parse(TableDescriptors(i),
                                                    TableDescriptorsLength(i));
        if (list.empty())
        {
            str += " />\n";
            continue;
        }
        str += ">\n";
        str += DescriptorsXML(list, level + 2);
        str += indent1 + "</Table>\n";
    }
    str += "</MasterGuideSection>";
    return str;
}

// ---------------------------------------------------------------------------
// VirtualChannelTable

VirtualChannelTable::VirtualChannelTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::TVCT == TableID() || TableID::CVCT == TableID());
    Parse();
}

VirtualChannelTable::VirtualChannelTable(const VirtualChannelTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::TVCT == TableID() || TableID::CVCT == TableID());
    Parse();
}

void VirtualChannelTable::Parse(void)
{
    const ByteReader sec = SectionReader();
    const uint32_t end = BodyEnd();
    const uint32_t count = end >= 10 ? sec.U8(9) : 0;
    m_truncated = !ScanEntryLoop(sec, 10, count, end, 32, 30, 0x3ff, m_ptrs);
    if (m_truncated)
        m_malformed = true;
}

uint32_t VirtualChannelTable::Field8(uint32_t i, uint32_t offset) const
{
    if (i >= ChannelCount())
    {
        m_malformed = true;
        return 0;
    }
    return SectionReader().U8(m_ptrs[i] + offset);
}

uint32_t VirtualChannelTable::Field16(uint32_t i, uint32_t offset) const
{
    if (i >= ChannelCount())
    {
        m_malformed = true;
        return 0;
    }
    return SectionReader().U16(m_ptrs[i] + offset);
}

uint32_t VirtualChannelTable::Field24(uint32_t i, uint32_t offset) const
{
    if (i >= ChannelCount())
    {
        m_malformed = true;
        return 0;
    }
    return SectionReader().U24(m_ptrs[i] + offset);
}

QString VirtualChannelTable::ShortChannelName(uint32_t i) const
{
    QString str;
    if (i >= ChannelCount())
        return str;
    // A zero code unit is skipped, not taken as the end of the name.
    for (uint32_t k = 0; k < 7; ++k)
    {
        const uint32_t unit = Field16(i, k * 2);
        if (unit)
            str.append(QChar(ushort(unit)));
    }
    return str;
}

const unsigned char *VirtualChannelTable::Descriptors(uint32_t i) const
{
    if (i >= ChannelCount())
        return nullptr;
    return SectionReader().Ptr(m_ptrs[i] + 32, DescriptorsLength(i));
}

uint32_t VirtualChannelTable::GlobalDescriptorsLength(void) const
{
    return TrailingLoopLength(SectionReader(), m_ptrs, m_truncated, BodyEnd(),
                              0x3ff, m_malformed);
}

const unsigned char *VirtualChannelTable::GlobalDescriptors(void) const
{
    const uint32_t len = GlobalDescriptorsLength();
    return TrailingLoop(SectionReader(), m_ptrs, m_truncated, BodyEnd(), len);
}

QString VirtualChannelTable::ModulationModeString(uint32_t i) const
{
    static const char *kModes[6] =
    {
        "[Reserved]", "Analog", "SCTE mode 1", "SCTE mode 2", "ATSC 8-VSB",
        "ATSC 16-VSB",
    };
    const uint32_t mode = ModulationMode(i);
    if (mode < 6)
        return kModes[mode];
    return QString("Unknown 0x%1").arg(mode, 2, 16, QChar('0'));
}

QString VirtualChannelTable::ServiceTypeString(uint32_t i) const
{
    static const char *kTypes[5] =
    {
        "[Reserved]", "Analog", "ATSC TV", "ATSC Audio", "ATSC Data",
    };
    const uint32_t type = ServiceType(i);
    if (type < 5)
        return kTypes[type];
    return QString("Unknown 0x%1").arg(type, 2, 16, QChar('0'));
}

int VirtualChannelTable::Find(int major, int minor) const
{
    if (major > 0)
    {
        for (uint32_t i = 0; i < ChannelCount(); ++i)
        {
            if (int(MajorChannel(i)) == major && int(MinorChannel(i)) == minor)
                return int(i);
        }
    }
    else if (minor > 0)
    {
        for (uint32_t i = 0; i < ChannelCount(); ++i)
        {
            if (int(MinorChannel(i)) == minor)
                return int(i);
        }
    }
    return -1;
}

QString VirtualChannelTable::GetExtendedChannelName(uint32_t i) const
{
    if (i >= ChannelCount() || !DescriptorsLength(i))
        return QString();
    DescriptorList list = MPEGDescriptor::Parse(Descriptors(i),
                                                DescriptorsLength(i));
    const unsigned char *desc =
        MPEGDescriptor::Find(list, DescriptorID::kExtendedChannelName);
    if (!desc)
        return QString();
    ExtendedChannelNameDescriptor name(desc, 300);
    return name.IsValid() ? name.LongChannelNameString() : QString();
}

QString VirtualChannelTable::ChannelDescriptorsString(uint32_t i) const
{
    if (!DescriptorsLength(i))
        return QString();
    DescriptorList list = MPEGDescriptor::Parse(Descriptors(i),
                                                DescriptorsLength(i));
    QString str = QString("    descriptors length(%1) ").arg(DescriptorsLength(i));
    str += QString("count:%1\n").arg(list.size());
    str += DescriptorLines(list, "    ");
    return str;
}

QString VirtualChannelTable::toString(void) const
{
    const bool cable = TableID() != TableID::TVCT;
    QString str = QString("%1 Virtual Channel Section\n%2      "
                          "channel_count(%3) tsid(0x%4)")
        .arg(cable ? "Cable" : "Terrestrial", PSIPTable::toString(),
             Num(ChannelCount()), Hex(TransportStreamID(), 4));
    if (cable)
        str += QString(" mapid(0x%1)").arg(TableIDExtension(), 0, 16);
    str += "\n";

    for (uint32_t i = 0; i < ChannelCount(); ++i)
        str += ChannelString(i);

    if (GlobalDescriptorsLength())
    {
        DescriptorList list = MPEGDescriptor::Parse(GlobalDescriptors(),
                                                    GlobalDescriptorsLength());
        str += QString("global descriptors length(%1) ")
            .arg(GlobalDescriptorsLength());
        str += QString("count: %1\n").arg(list.size());
        str += DescriptorLines(list, " ");
    }
    return str;
}

QString VirtualChannelTable::toStringXML(uint32_t level) const
{
    const bool cable = TableID() != TableID::TVCT;
    const QString indent0 = xml_indent(level);
    const QString indent1 = xml_indent(level + 1);
    const QString element = QString("%1VirtualChannelSection")
        .arg(cable ? "Cable" : "Terrestrial");
    const QString mapid = cable ?
        QString(" mapid=\"0x%1\"").arg(Hex(TableIDExtension(), 4)) : QString();

    QString str = QString("%1<%2 tsid=\"0x%3\" channel_count=\"%4\"\n"
                          "%5global_descriptors_length=\"%6\"%7\n%8%9>\n")
        .arg(indent0, element, Hex(TransportStreamID(), 4),
             Num(ChannelCount()), indent1, Num(GlobalDescriptorsLength()),
             mapid, indent1, XMLValues(level + 1));

    str += DescriptorsXML(MPEGDescriptor::Parse(GlobalDescriptors(),
                                                GlobalDescriptorsLength()),
                          level + 1);
    for (uint32_t i = 0; i < ChannelCount(); ++i)
        str += ChannelStringXML(level + 1, i) + "\n";
    str += indent0 + "</" + element + ">";
    return str;
}

QString VirtualChannelTable::ChannelStringXML(uint32_t level, uint32_t i) const
{
    const QString indent0 = xml_indent(level);
    QString str = QString("%1<Channel %2\n%3descriptors_length=\"%4\">\n")
        .arg(indent0, XMLChannelValues(level + 1, i), xml_indent(level + 1),
             Num(DescriptorsLength(i)));
    str += DescriptorsXML(MPEGDescriptor::Parse(Descriptors(i),
                                                DescriptorsLength(i)),
                          level + 1);
    str += indent0 + "</Channel>";
    return str;
}

QString VirtualChannelTable::XMLChannelValues(uint32_t level, uint32_t i) const
{
    const QString indent = "\n" + xml_indent(level);
    QString str = QString("short_channel_name=\"%1\" ")
        .arg(ShortChannelName(i).toHtmlEscaped());
    str += indent;
    str += QString("modulation=\"0x%1\" modulation_desc=\"%2\" ")
        .arg(Hex(ModulationMode(i), 2), ModulationModeString(i));
    str += QString("channel_tsid=\"0x%1\"").arg(Hex(ChannelTransportStreamID(i), 4));
    str += indent;
    str += QString("program_number=\"%1\" ").arg(ProgramNumber(i));
    str += QString("etm_location=\"%1\" ").arg(ETMlocation(i));
    str += QString("access_controlled=\"%1\"").arg(TrueFalse(IsAccessControlled(i)));
    str += indent;
    str += QString("hidden=\"%1\" ").arg(TrueFalse(IsHidden(i)));
    str += QString("hide_guide=\"%1\"").arg(TrueFalse(IsHiddenInGuide(i)));
    str += indent;
    str += QString("service_type=\"0x%1\" service_type_desc=\"%2\"")
        .arg(Hex(ServiceType(i), 2), ServiceTypeString(i));
    str += indent;
    str += QString("source_id=\"0x%1\"").arg(Hex(SourceID(i), 4));
    return str;
}

namespace {

// Parts 3 to 8 of a channel line, the same for both kinds of table.
QString ChannelMiddle(const VirtualChannelTable &vct, uint32_t i)
{
    QString str = QString("mod(%1) ").arg(vct.ModulationModeString(i));
    str += QString("cTSID(0x%1)\n").arg(Hex(vct.ChannelTransportStreamID(i), 4));
    str += QString("    pnum(%1) ").arg(vct.ProgramNumber(i));
    str += QString("ETM_loc(%1) ").arg(vct.ETMlocation(i));
    str += QString("access_ctrl(%1) ").arg(int(vct.IsAccessControlled(i)));
    str += QString("hidden(%1) ").arg(int(vct.IsHidden(i)));
    str += QString("hide_guide(%1) ").arg(int(vct.IsHiddenInGuide(i)));
    str += QString("service_type(%1)\n").arg(vct.ServiceTypeString(i));
    return str;
}

} // namespace

// ---------------------------------------------------------------------------
// TerrestrialVirtualChannelTable, CableVirtualChannelTable

TerrestrialVirtualChannelTable::TerrestrialVirtualChannelTable(
    const PSIPTable &table)
    : VirtualChannelTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::TVCT == TableID());
}

TerrestrialVirtualChannelTable::TerrestrialVirtualChannelTable(
    const TerrestrialVirtualChannelTable &table)
    : VirtualChannelTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::TVCT == TableID());
}

QString TerrestrialVirtualChannelTable::ChannelString(uint32_t i) const
{
    QString str = QString("  Channel #%1 ").arg(i);
    str += QString("name(%1) %2-%3 ")
        .arg(ShortChannelName(i), Num(MajorChannel(i)), Num(MinorChannel(i)));
    str += ChannelMiddle(*this, i);
    str += QString("    source_id(%1)\n").arg(SourceID(i));
    str += ChannelDescriptorsString(i);
    return str;
}

QString TerrestrialVirtualChannelTable::XMLChannelValues(uint32_t level,
                                                         uint32_t i) const
{
    return QString("major_channel=\"%1\" minor_channel=\"%2\" ")
        .arg(MajorChannel(i)).arg(MinorChannel(i)) +
        VirtualChannelTable::XMLChannelValues(level, i);
}

CableVirtualChannelTable::CableVirtualChannelTable(const PSIPTable &table)
    : VirtualChannelTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::CVCT == TableID());
}

CableVirtualChannelTable::CableVirtualChannelTable(
    const CableVirtualChannelTable &table)
    : VirtualChannelTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::CVCT == TableID());
}

uint32_t CableVirtualChannelTable::SCTEOnePartChannel(uint32_t i) const
{
    if (!SCTEIsChannelNumberOnePart(i))
        return 0;
    return ((MajorChannel(i) & 0x0f) << 10) | MinorChannel(i);
}

QString CableVirtualChannelTable::ChannelString(uint32_t i) const
{
    QString str = QString("  Channel #%1 ").arg(i);
    str += QString("name(%1)").arg(ShortChannelName(i));
    if (SCTEIsChannelNumberTwoPart(i))
        str += QString(" %1-%2 ").arg(MajorChannel(i)).arg(MinorChannel(i));
    else
        str += QString(" %1 ").arg(SCTEOnePartChannel(i));
    str += ChannelMiddle(*this, i);
    str += QString("    source_id(%1) ").arg(SourceID(i));
    str += QString("path_select(%1) ").arg(int(IsPathSelect(i)));
    str += QString("out_of_band(%1)\n").arg(int(IsOutOfBand(i)));
    str += ChannelDescriptorsString(i);
    return str;
}

QString CableVirtualChannelTable::XMLChannelValues(uint32_t level,
                                                   uint32_t i) const
{
    QString str;
    if (SCTEIsChannelNumberTwoPart(i))
    {
        str = QString("major_channel=\"%1\" minor_channel=\"%2\" ")
            .arg(MajorChannel(i)).arg(MinorChannel(i));
    }
    else
    {
        str = QString("channel_number=\"%1\" ").arg(SCTEOnePartChannel(i));
    }
    str += VirtualChannelTable::XMLChannelValues(level, i);
    str += QString(" path_select=\"%1\" out_of_band=\"%2\"")
        .arg(TrueFalse(IsPathSelect(i)), TrueFalse(IsOutOfBand(i)));
    return str;
}

// ---------------------------------------------------------------------------
// Tables that are recognised only

RatingRegionTable::RatingRegionTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::RRT == TableID());
}

RatingRegionTable::RatingRegionTable(const RatingRegionTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::RRT == TableID());
}

DirectedChannelChangeTable::DirectedChannelChangeTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::DCCT == TableID());
}

DirectedChannelChangeTable::DirectedChannelChangeTable(
    const DirectedChannelChangeTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::DCCT == TableID());
}

DirectedChannelChangeSelectionCodeTable::DirectedChannelChangeSelectionCodeTable(
    const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::DCCSCT == TableID());
}

DirectedChannelChangeSelectionCodeTable::DirectedChannelChangeSelectionCodeTable(
    const DirectedChannelChangeSelectionCodeTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::DCCSCT == TableID());
}

AggregateEventInformationTable::AggregateEventInformationTable(
    const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::AEIT == TableID());
}

AggregateEventInformationTable::AggregateEventInformationTable(
    const AggregateEventInformationTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::AEIT == TableID());
}

AggregateExtendedTextTable::AggregateExtendedTextTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::AETT == TableID());
}

AggregateExtendedTextTable::AggregateExtendedTextTable(
    const AggregateExtendedTextTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::AETT == TableID());
}

// ---------------------------------------------------------------------------
// EventInformationTable

EventInformationTable::EventInformationTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::EIT == TableID());
    Parse();
}

EventInformationTable::EventInformationTable(const EventInformationTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::EIT == TableID());
    Parse();
}

void EventInformationTable::Parse(void)
{
    m_ptrs.clear();
    const ByteReader sec = SectionReader();
    const uint32_t end = BodyEnd();
    const uint32_t count = end >= 10 ? sec.U8(9) : 0;
    uint32_t pos = 10;
    for (uint32_t k = 0; k < count; ++k)
    {
        // Fixed fields and title length, the title and the descriptors
        // length, then the descriptors.
        if (pos + 10 > end || pos + 12 + sec.U8(pos + 9) > end)
        {
            m_malformed = true;
            break;
        }
        const uint32_t titleLength = sec.U8(pos + 9);
        const uint32_t next = pos + 12 + titleLength +
            (sec.U16(pos + 10 + titleLength) & 0x0fff);
        if (next > end)
        {
            m_malformed = true;
            break;
        }
        m_ptrs.push_back(pos);
        pos = next;
    }
    m_ptrs.push_back(pos);
}

uint32_t EventInformationTable::Field8(uint32_t i, uint32_t offset) const
{
    if (i >= EventCount())
    {
        m_malformed = true;
        return 0;
    }
    return SectionReader().U8(m_ptrs[i] + offset);
}

uint32_t EventInformationTable::Field16(uint32_t i, uint32_t offset) const
{
    if (i >= EventCount())
    {
        m_malformed = true;
        return 0;
    }
    return SectionReader().U16(m_ptrs[i] + offset);
}

uint32_t EventInformationTable::StartTimeRaw(uint32_t i) const
{
    return (Field16(i, 2) << 16) | Field16(i, 4);
}

QDateTime EventInformationTable::StartTimeGPS(uint32_t i) const
{
    return QDateTime::fromSecsSinceEpoch(qint64(StartTimeRaw(i)) + kGPSEpochUnix,
                                         Qt::UTC);
}

uint32_t EventInformationTable::LengthInSeconds(uint32_t i) const
{
    return ((Field8(i, 6) & 0x0f) << 16) | Field16(i, 7);
}

MultipleStringStructure EventInformationTable::title(uint32_t i) const
{
    if (i >= EventCount())
        return MultipleStringStructure(nullptr, 0);
    const uint32_t length = TitleLength(i);
    return MultipleStringStructure(SectionReader().Ptr(m_ptrs[i] + 10, length),
                                   length);
}

uint32_t EventInformationTable::DescriptorsLength(uint32_t i) const
{
    return Field16(i, 10 + TitleLength(i)) & 0x0fff;
}

const unsigned char *EventInformationTable::Descriptors(uint32_t i) const
{
    if (i >= EventCount())
        return nullptr;
    return SectionReader().Ptr(m_ptrs[i] + 12 + TitleLength(i),
                               DescriptorsLength(i));
}

QString EventInformationTable::toString(void) const
{
    // The PID is in the header of the transport packet the section began in.
    const uint32_t pid =
        ByteReader(data(), BufferExtent()).U16(1) & 0x1fff;

    QString str = "Event Information Table\n";
    str += PSIPTable::toString();
    str += QString("      pid(0x%1) sourceID(%2) eventCount(%3)\n")
        .arg(pid, 0, 16).arg(SourceID()).arg(EventCount());
    for (uint32_t i = 0; i < EventCount(); ++i)
    {
        str += QString(" Event #%1 ID(%2) start_time(%3) length(%4 sec)\n")
            .arg(QString("%1").arg(i, 2), Num(EventID(i)),
                 StartTimeGPS(i).toString(Qt::ISODate), Num(LengthInSeconds(i)));
        str += QString("           ETM_loc(%1) Title(%2)\n")
            .arg(Num(ETMLocation(i)), title(i).toString());
        if (DescriptorsLength(i))
        {
            str += DescriptorLines(
                MPEGDescriptor::Parse(Descriptors(i), DescriptorsLength(i)),
                QString());
        }
    }
    return str;
}

// ---------------------------------------------------------------------------
// ExtendedTextTable

ExtendedTextTable::ExtendedTextTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::ETT == TableID());
}

ExtendedTextTable::ExtendedTextTable(const ExtendedTextTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::ETT == TableID());
}

MultipleStringStructure ExtendedTextTable::ExtendedTextMessage(void) const
{
    const uint32_t end = BodyEnd();
    if (end <= 13)
        return MultipleStringStructure(nullptr, 0);
    return MultipleStringStructure(SectionReader().Ptr(13, end - 13), end - 13);
}

QString ExtendedTextTable::toString(void) const
{
    return QString("Extended Text Table -- sourceID(%1) eventID(%2) "
                   "ettID(%3) isChannelETM(%4) isEventETM(%5)\n%6")
        .arg(Num(SourceID()), Num(EventID()), Num(ExtendedTextTableID()),
             Num(IsChannelETM()), Num(IsEventETM()),
             ExtendedTextMessage().toString());
}

// ---------------------------------------------------------------------------
// SystemTimeTable

SystemTimeTable::SystemTimeTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::STT == TableID());
}

SystemTimeTable::SystemTimeTable(const SystemTimeTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::STT == TableID());
}

QDateTime SystemTimeTable::SystemTimeGPS(void) const
{
    return QDateTime::fromSecsSinceEpoch(qint64(GPSUnix()), Qt::UTC);
}

QString SystemTimeTable::toString(void) const
{
    QString str = QString("System Time Section GPSTime(%1) GPS2UTC_Offset(%2) ")
        .arg(SystemTimeGPS().toString(Qt::ISODate)).arg(GPSOffset());
    str += QString("DS(%3) Day(%4) Hour(%5)\n")
        .arg(int(InDaylightSavingsTime()))
        .arg(DayDaylightSavingsStarts())
        .arg(HourDaylightSavingsStarts());
    return str;
}

QString SystemTimeTable::toStringXML(uint32_t level) const
{
    const QString indent1 = xml_indent(level + 1);
    return QString("%1<SystemTimeSection system_time=\"%2\" "
                   "system_time_iso=\"%3\"\n%4in_dst=\"%5\" "
                   "dst_start_day=\"%6\" dst_start_hour=\"%7\"\n%8%9 />")
        .arg(xml_indent(level), Num(GPSRaw()),
             SystemTimeGPS().toString(Qt::ISODate), indent1,
             TrueFalse(InDaylightSavingsTime()),
             Num(DayDaylightSavingsStarts()), Num(HourDaylightSavingsStarts()),
             indent1, XMLValues(level + 1));
}
