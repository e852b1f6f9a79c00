#include "mpeg/sctedescriptors.h"

#include "mpeg/dvbdescriptors.h"
#include "locale/iso639.h"
#include "system/zorvmiscutil.h"

// ---------------------------------------------------------------------------
// SpliceDescriptor

SpliceDescriptor::SpliceDescriptor(const unsigned char *data, int len)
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

SpliceDescriptor::SpliceDescriptor(const unsigned char *data, int len,
                                   uint32_t tag)
    : SpliceDescriptor(data, len)
{
    if (_data && SpliceDescriptorTag() != tag)
        Invalidate();
}

QString SpliceDescriptor::SpliceDescriptorTagString(void) const
{
    switch (SpliceDescriptorTag())
    {
        case SpliceDescriptorID::kAvail:        return "Avail";
        case SpliceDescriptorID::kDTMF:         return "DTMF";
        case SpliceDescriptorID::kSegmentation: return "Segmentation";
        default:
            return QString("Unknown(%1)").arg(SpliceDescriptorTag());
    }
}

namespace {

// The dump of a typed view over the same bytes; empty when the view refuses
// them or reads outside them while dumping.
template <class View>
QString spliceDumpAs(const unsigned char *data, int len)
{
    View view(data, len);
    if (!view.IsValid())
        return QString();
    QString text = view.toString();
    return view.IsValid() ? text : QString();
}

} // namespace

QString SpliceDescriptor::toString(void) const
{
    if (!IsValid())
        return "Invalid Descriptor";

    const int len = int(size());
    switch (SpliceDescriptorTag())
    {
        case SpliceDescriptorID::kAvail:
            return spliceDumpAs<AvailDescriptor>(_data, len);
        case SpliceDescriptorID::kDTMF:
            return spliceDumpAs<DTMFDescriptor>(_data, len);
        case SpliceDescriptorID::kSegmentation:
            return spliceDumpAs<SegmentationDescriptor>(_data, len);
        default:
            break;
    }

    QString str = QString("%1 Splice Descriptor (0x%2)")
        .arg(SpliceDescriptorTagString())
        .arg(SpliceDescriptorTag(), 0, 16);
    str += QString(" length(%1)").arg(DescriptorLength());
    for (uint32_t i = 0; i < DescriptorLength(); ++i)
        str += QString(" 0x%1").arg(m_bytes.U8(2 + i), 0, 16);
    return str;
}

QString SpliceDescriptor::toStringXML(uint32_t level) const
{
    const QString indent0 = xml_indent(level);
    if (!IsValid())
        return indent0 + "<DESCRIPTOR namespace=\"splice\" error=\"Invalid Descriptor\" />";

    const QString indent1 = xml_indent(level + 1);
    QString str = indent0 + "<DESCRIPTOR namespace=\"splice\">\n";
    str += indent1 + QString("<TAG>0x%1</TAG>\n")
        .arg(SpliceDescriptorTag(), 2, 16, QChar('0'));
    str += indent1 + "<DESCRIPTION>" +
        SpliceDescriptorTagString().toHtmlEscaped() + "</DESCRIPTION>\n";
    str += indent1 + "<DATA>";
    for (uint32_t i = 0; i < DescriptorLength(); ++i)
        str += QString("0x%1 ").arg(m_bytes.U8(2 + i), 2, 16, QChar('0'));
    // Drops the opening indentation and the space after the last byte.
    str = str.trimmed();
    str += "</DATA>\n";
    str += indent1 + "<DECODED>" + toString().toHtmlEscaped() + "</DECODED>";
    str += indent0 + "</DESCRIPTOR>";
    return str;
}

// ---------------------------------------------------------------------------
// Avail, DTMF and segmentation

namespace {

// Tag, length and the identifier.
const uint32_t kSpliceHeaderLength = 4;

} // namespace

AvailDescriptor::AvailDescriptor(const unsigned char *data, int len)
    : SpliceDescriptor(data, len, SpliceDescriptorID::kAvail)
{
    if (_data && DescriptorLength() < kSpliceHeaderLength + 4)
        Invalidate();
}

QString AvailDescriptor::toString(void) const
{
    return QString("Splice Avail: id(%1)").arg(ProviderAvailID());
}

DTMFDescriptor::DTMFDescriptor(const unsigned char *data, int len)
    : SpliceDescriptor(data, len, SpliceDescriptorID::kDTMF)
{
    // Preroll and count.
    if (_data && DescriptorLength() < kSpliceHeaderLength + 2)
        Invalidate();
}

QString DTMFDescriptor::DTMFString(void) const
{
    if (!IsValid())
        return QString();
    uint32_t count = DTMFCount();
    const uint32_t room = DescriptorLength() - (kSpliceHeaderLength + 2);
    if (count > room)
        count = room;
    const unsigned char *chars = Bytes().Ptr(8, count);
    return chars ? QString::fromLatin1(reinterpret_cast<const char *>(chars),
                                       int(count))
                 : QString();
}

bool DTMFDescriptor::IsParsible(const unsigned char *data, int len)
{
    if (!data || len < 8)
        return false;
    if (data[0] != SpliceDescriptorID::kDTMF || data[1] + 2 > len)
        return false;
    if (data[2] != 'C' || data[3] != 'U' || data[4] != 'E' || data[5] != 'I')
        return false;
    return data[1] == 6 + ((data[7] >> 5) & 0x07);
}

QString DTMFDescriptor::toString(void) const
{
    return QString("Splice DTMF: %1").arg(DTMFString());
}

SegmentationDescriptor::SegmentationDescriptor(const unsigned char *data,
                                               int len)
    : SpliceDescriptor(data, len, SpliceDescriptorID::kSegmentation)
{
    if (_data && !Parse())
        Invalidate();
}

bool SegmentationDescriptor::Parse(void)
{
    m_duration = m_upid = m_end = 0;
    // Event id and the cancel indicator.
    const uint32_t size = DescriptorLength() + 2;
    if (size < 11)
        return false;
    if (IsSegmentationEventCancel())
        return true;

    // Flags, then the component loop of a component segmentation.
    if (size < 12)
        return false;
    if (IsProgramSegmentation())
        m_duration = 12;
    else if (size < 13)
        return false;
    else
        m_duration = 13 + 6 * ComponentCount();
    m_upid = m_duration + (HasSegmentationDuration() ? 5 : 0);
    // The UPID type and length must be there to find the UPID's end, and
    // the type id, segment number and segments expected follow it.
    if (m_upid + 2 > size)
        return false;
    m_end = m_upid + 2 + SegmentationUPIDLength();
    return m_end + 3 <= size;
}

QString SegmentationDescriptor::SegmentationEventIdString(void) const
{
    const unsigned char *id = Bytes().Ptr(6, 4);
    return id ? QString::fromLatin1(reinterpret_cast<const char *>(id), 4)
              : QString();
}

QString SegmentationDescriptor::toString(void) const
{
    return QString("Segmentation: id(%1)").arg(SegmentationEventIdString());
}

// ---------------------------------------------------------------------------
// MPEG descriptors of the SCTE standards

QString CueIdentifierDescriptor::CueStreamTypeString(void) const
{
    const uint32_t type = CueStreamType();
    switch (type)
    {
        case kLimited:            return "Limited";
        case kAllCommands:        return "AllCommands";
        case kSegmentation:       return "Segmentation";
        case kTieredSplicing:     return "TieredSplicing";
        case kTieredSegmentation: return "TieredSegmentation";
        default:
            break;
    }
    if (type < 0x80)
        return QString("Reserved(0x%1)").arg(type, 0, 16);
    return QString("User(0x%1)").arg(type, 0, 16);
}

QString CueIdentifierDescriptor::toString(void) const
{
    return QString("Cue Identifier Descriptor (0x8A): StreamType(%1)")
        .arg(CueStreamTypeString());
}

QString RevisionDetectionDescriptor::toString(void) const
{
    return QString("Revision Detection Descriptor (0x93): Version(%1) "
                   "Section(%2) LastSection(%3)")
        .arg(TableVersionNumber()).arg(SectionNumber())
        .arg(LastSectionNumber());
}

SCTEComponentNameDescriptor::SCTEComponentNameDescriptor(
    const unsigned char *data, int len)
    : MPEGDescriptor(data, len, DescriptorID::kSCTEComponentName)
{
    // The string count.
    if (_data && DescriptorLength() < 1)
        Invalidate();
}

int SCTEComponentNameDescriptor::StringOffset(uint32_t i) const
{
    if (!IsValid() || i >= StringCount())
        return -1;
    const size_t size = DescriptorLength() + 2;
    size_t off = 3;
    for (uint32_t k = 0; ; ++k)
    {
        // Language code and name length, then the name.
        if (off + 4 > size)
            return -1;
        const size_t next = off + 4 + Bytes().U8(off + 3);
        if (next > size)
            return -1;
        if (k == i)
            return int(off);
        off = next;
    }
}

int SCTEComponentNameDescriptor::LanguageKey(uint32_t i) const
{
    const int off = StringOffset(i);
    return (off < 0) ? 0 : iso639_str3_to_key(Bytes().Ptr(size_t(off), 3));
}

QString SCTEComponentNameDescriptor::LanguageString(uint32_t i) const
{
    return (StringOffset(i) < 0) ? QString("")
                                 : iso639_key_to_str3(LanguageKey(i));
}

uint32_t SCTEComponentNameDescriptor::NameLength(uint32_t i) const
{
    const int off = StringOffset(i);
    return (off < 0) ? 0 : Bytes().U8(size_t(off) + 3);
}

QString SCTEComponentNameDescriptor::Name(uint32_t i) const
{
    const int off = StringOffset(i);
    if (off < 0)
        return QString("");
    const uint32_t length = Bytes().U8(size_t(off) + 3);
    return dvb_decode_text(Bytes().Ptr(size_t(off) + 4, length), length);
}

QString SCTEComponentNameDescriptor::toString(void) const
{
    QString str = QString("ComponentNameDescriptor: StringCount(%1)")
        .arg(StringCount());
    for (uint32_t i = 0; i < StringCount(); ++i)
    {
        // Strings past the descriptor's end are not shown.
        if (StringOffset(i) < 0)
            break;
        str += QString(" Language(%1) Name(%2)")
            .arg(LanguageString(i), Name(i));
    }
    return str;
}
