#include "mpeg/dvbtables.h"

#include <algorithm>
#include <memory>

#include <QDate>
#include <QTime>

#include "mpeg/dvbdescriptors.h"
#include "dates/zorvdate.h"

// ---------------------------------------------------------------------------
// DVB time

namespace {

// Digits above 9 are not refused; they simply enter the sum.
uint32_t bcdValue(unsigned char b)
{
    return (b >> 4) * 10 + (b & 0xf);
}

uint32_t mjdOf(const unsigned char *data)
{
    return (uint32_t(data[0]) << 8) | data[1];
}

uint32_t secondsOfDay(const unsigned char *data)
{
    return bcdValue(data[0]) * 3600 + bcdValue(data[1]) * 60 + bcdValue(data[2]);
}

const uint32_t kUnixEpochMJD = 40587;

} // namespace

QDateTime dvbdate2qt(const unsigned char *data)
{
    if (!data)
        return QDateTime();
    const uint32_t mjd = mjdOf(data);
    if (mjd >= kUnixEpochMJD)
    {
        const uint32_t secs = (mjd - kUnixEpochMJD) * 86400 + secondsOfDay(data + 2);
        return ZorvDate::fromTime_t(secs);
    }

    // Dates before 1970 through the EN 300 468 formula, in single precision
    // as it is defined; each step is stored to a float so it is rounded
    // before it is truncated.
    const float m = float(mjd);
    volatile float t = (m - 15078.2f);
    t = t * 0.0027378509f;
    const int yp = int(t);
    t = float(yp) * 365.25f;
    const int yDays = int(t);
    t = m - 14956.1f;
    t = t - float(yDays);
    t = t * 0.032679632f;
    const int mp = int(t);
    t = float(mp) * 30.6001f;
    const int mDays = int(t);
    t = m - 14956.0f;
    t = t - float(yDays);
    t = t - float(mDays);
    const int day = int(t);
    const int k = (mp == 14 || mp == 15) ? 1 : 0;

    const QDate date(yp + k + 1900, mp - 1 - 12 * k, day);
    const QTime time(int(bcdValue(data[2])), int(bcdValue(data[3])),
                     int(bcdValue(data[4])));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

uint32_t dvbdate2unix(const unsigned char *data)
{
    if (!data)
        return 0;
    const uint32_t mjd = mjdOf(data);
    if (mjd < kUnixEpochMJD)
        return 0;
    return (mjd - kUnixEpochMJD) * 86400 + secondsOfDay(data + 2);
}

uint32_t dvbdate2key(const unsigned char *data)
{
    if (!data)
        return 0;
    const uint32_t secs = secondsOfDay(data + 2);
    return ((mjdOf(data) << 16) | (secs >> 1)) ^ ((secs & 1) << 31);
}

// ---------------------------------------------------------------------------
// Entry loops

uint32_t DVBEntryTable::Entry(uint32_t i) const
{
    if (i < EntryCount())
        return m_ptrs[i];
    m_malformed = true;
    return 0;
}

uint32_t DVBEntryTable::ClampedLength(uint32_t offset, uint32_t start,
                                      uint32_t limit) const
{
    uint32_t len = SectionReader().U16(offset) & 0x0fff;
    const uint32_t room = limit > start ? limit - start : 0;
    if (len > room)
    {
        m_malformed = true;
        len = room;
    }
    return len;
}

void DVBEntryTable::ParseEntries(uint32_t first, uint32_t end,
                                 uint32_t fixedPart, uint32_t lengthOffset) const
{
    m_ptrs.clear();
    m_ptrs.push_back(first);
    uint32_t pos = first;
    // Every accepted entry moves on by at least its fixed part, so the loop
    // ends within the section.
    while (pos + fixedPart <= end)
    {
        pos += fixedPart + ClampedLength(pos + lengthOffset, pos + fixedPart,
                                         BodyEnd());
        m_ptrs.push_back(pos);
    }
}

QString DVBEntryTable::DescriptorLines(const unsigned char *data, uint32_t len,
                                       const char *indent)
{
    QString str;
    for (const unsigned char *desc : MPEGDescriptor::Parse(data, len))
        str.append(QString(indent) + MPEGDescriptor(desc, 300).toString() + "\n");
    return str;
}

// ---------------------------------------------------------------------------
// Transport lists (network and bouquet)

uint32_t DVBTransportListTable::FirstDescriptorsLength(void) const
{
    return ClampedLength(8, 10, BodyEnd());
}

const unsigned char *DVBTransportListTable::FirstDescriptors(void) const
{
    return SectionReader().Ptr(10, FirstDescriptorsLength());
}

uint32_t DVBTransportListTable::TransportStreamDataLength(void) const
{
    return ClampedLength(m_tsc, m_tsc + 2, BodyEnd());
}

uint32_t DVBTransportListTable::TransportDescriptorsLength(uint32_t i) const
{
    const uint32_t pos = Entry(i);
    return ClampedLength(pos + 4, pos + 6, BodyEnd());
}

const unsigned char *DVBTransportListTable::TransportDescriptors(uint32_t i) const
{
    return SectionReader().Ptr(Entry(i) + 6, TransportDescriptorsLength(i));
}

void DVBTransportListTable::Parse(void) const
{
    m_tsc = 10 + FirstDescriptorsLength();
    const uint32_t first = m_tsc + 2;
    ParseEntries(first, first + TransportStreamDataLength(), 6, 4);
}

QString DVBTransportListTable::DescriptorAndTransportLines(const char *title) const
{
    QString str;
    if (FirstDescriptorsLength() != 0)
    {
        str.append(QString("%1 descriptors length: %2\n")
                   .arg(title).arg(FirstDescriptorsLength()));
        str.append(DescriptorLines(FirstDescriptors(), FirstDescriptorsLength(), "  "));
    }
    for (uint32_t i = 0; i < TransportStreamCount(); ++i)
    {
        str.append(QString("  Transport #%1 TSID(0x%2) ")
                   .arg(i, 2, 10, QChar(' ')).arg(TSID(i), 0, 16));
        str.append(QString("original_network_id(0x%2) desc_len(%3)\n")
                   .arg(OriginalNetworkID(i), 0, 16)
                   .arg(TransportDescriptorsLength(i)));
        if (TransportDescriptorsLength(i) != 0)
        {
            str.append(QString("  Transport descriptors length: %1\n")
                       .arg(TransportDescriptorsLength(i)));
            str.append(DescriptorLines(TransportDescriptors(i),
                                       TransportDescriptorsLength(i), "    "));
        }
    }
    return str;
}

// ---------------------------------------------------------------------------
// Network information

NetworkInformationTable::NetworkInformationTable(const PSIPTable &table)
    : DVBTransportListTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::NIT == TableID() || TableID::NITo == TableID());
    Parse();
}

NetworkInformationTable::NetworkInformationTable(
    const NetworkInformationTable &table)
    : DVBTransportListTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::NIT == TableID() || TableID::NITo == TableID());
    Parse();
}

QString NetworkInformationTable::NetworkName(void) const
{
    if (!m_cachedNetworkName.isNull())
        return m_cachedNetworkName;

    DescriptorList list = MPEGDescriptor::Parse(NetworkDescriptors(),
                                                NetworkDescriptorsLength());
    const unsigned char *desc = MPEGDescriptor::Find(list,
                                                     DescriptorID::kNetworkName);
    if (desc)
    {
        m_cachedNetworkName = NetworkNameDescriptor(desc, 300).Name();
        // An empty name is still a name; it is not looked up again.
        if (m_cachedNetworkName.isNull())
            m_cachedNetworkName = QString("");
    }
    else
    {
        m_cachedNetworkName = QString("Net ID 0x%1").arg(NetworkID(), 0, 16);
    }
    return m_cachedNetworkName;
}

QString NetworkInformationTable::toString(void) const
{
    QString str = QString("NIT: NetID(%1) tranports(%2)\n")
        .arg(NetworkID()).arg(TransportStreamCount());
    str.append(QString("Section (%1) Last Section (%2) IsCurrent (%3)\n")
               .arg(Section()).arg(LastSection()).arg(int(IsCurrent())));
    return str + DescriptorAndTransportLines("Network");
}

// ---------------------------------------------------------------------------
// Bouquet association

BouquetAssociationTable::BouquetAssociationTable(const PSIPTable &table)
    : DVBTransportListTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::BAT == TableID());
    Parse();
}

BouquetAssociationTable::BouquetAssociationTable(
    const BouquetAssociationTable &table)
    : DVBTransportListTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::BAT == TableID());
    Parse();
}

QString BouquetAssociationTable::toString(void) const
{
    QString str = QString("BAT: BouquetID(0x%1) transports(%2)\n")
        .arg(BouquetID(), 0, 16).arg(TransportStreamCount());
    return str + DescriptorAndTransportLines("Bouquet");
}

// ---------------------------------------------------------------------------
// Service description

ServiceDescriptionTable::ServiceDescriptionTable(const PSIPTable &table)
    : DVBEntryTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::SDT == TableID() || TableID::SDTo == TableID());
    Parse();
}

ServiceDescriptionTable::ServiceDescriptionTable(
    const ServiceDescriptionTable &table)
    : DVBEntryTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::SDT == TableID() || TableID::SDTo == TableID());
    Parse();
}

uint32_t ServiceDescriptionTable::ServiceDescriptorsLength(uint32_t i) const
{
    const uint32_t pos = Entry(i);
    return ClampedLength(pos + 3, pos + 5, BodyEnd());
}

const unsigned char *ServiceDescriptionTable::ServiceDescriptors(uint32_t i) const
{
    return SectionReader().Ptr(Entry(i) + 5, ServiceDescriptorsLength(i));
}

ServiceDescriptor *ServiceDescriptionTable::GetServiceDescriptor(uint32_t i) const
{
    DescriptorList list = MPEGDescriptor::Parse(ServiceDescriptors(i),
                                                ServiceDescriptorsLength(i));
    const unsigned char *desc = MPEGDescriptor::Find(list, DescriptorID::kService);
    return desc ? new ServiceDescriptor(desc, 300) : nullptr;
}

bool ServiceDescriptionTable::Mutate(void)
{
    if (!VerifyCRC())
        return false;
    SetTableID(TableID() == TableID::SDTo ? TableID::SDT : TableID::SDTo);
    SetCRC(CalcCRC());
    return true;
}

void ServiceDescriptionTable::Parse(void) const
{
    ParseEntries(11, BodyEnd(), 5, 3);
}

QString ServiceDescriptionTable::toString(void) const
{
    QString str = QString("SDT: TSID(0x%1) original_network_id(0x%2) "
                          "services(%3)\n")
        .arg(TSID(), 0, 16).arg(OriginalNetworkID(), 0, 16)
        .arg(ServiceCount());
    for (uint32_t i = 0; i < ServiceCount(); ++i)
    {
        str.append(QString("  Service #%1 SID(0x%2) ")
                   .arg(i, 2, 10, QChar(' ')).arg(ServiceID(i), 0, 16));
        str.append(QString("eit_schd(%1) eit_pf(%2) encrypted(%3)\n")
                   .arg(HasEITSchedule(i) ? "t" : "f")
                   .arg(HasEITPresentFollowing(i) ? "t" : "f")
                   .arg(IsEncrypted(i) ? "t" : "f"));
        if (ServiceDescriptorsLength(i) != 0)
        {
            str.append(QString("  Service descriptors length: %1\n")
                       .arg(ServiceDescriptorsLength(i)));
            str.append(DescriptorLines(ServiceDescriptors(i),
                                       ServiceDescriptorsLength(i), "    "));
        }
    }
    return str;
}

// ---------------------------------------------------------------------------
// Event information

DVBEventInformationTable::DVBEventInformationTable(const PSIPTable &table)
    : DVBEntryTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(IsEIT(TableID()));
    Parse();
}

DVBEventInformationTable::DVBEventInformationTable(
    const DVBEventInformationTable &table)
    : DVBEntryTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(IsEIT(TableID()));
    Parse();
}

bool DVBEventInformationTable::IsEIT(uint32_t tableID)
{
    return (tableID >= 0x4e && tableID <= 0x6f) ||
           (tableID >= 0x80 && tableID <= 0xfe);
}

uint32_t DVBEventInformationTable::DescriptorsLength(uint32_t i) const
{
    const uint32_t pos = Entry(i);
    return ClampedLength(pos + 10, pos + 12, BodyEnd());
}

const unsigned char *DVBEventInformationTable::Descriptors(uint32_t i) const
{
    return SectionReader().Ptr(Entry(i) + 12, DescriptorsLength(i));
}

uint32_t DVBEventInformationTable::DurationInSeconds(uint32_t i) const
{
    const unsigned char *d = Duration(i);
    return d ? secondsOfDay(d) : 0;
}

void DVBEventInformationTable::Parse(void) const
{
    ParseEntries(14, BodyEnd(), 12, 10);
}

// ---------------------------------------------------------------------------
// Time and date

TimeDateTable::TimeDateTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::TDT == TableID());
}
