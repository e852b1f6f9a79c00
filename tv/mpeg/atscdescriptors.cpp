#include "mpeg/atscdescriptors.h"

#include <algorithm>

#include "mpeg/atsc_huffman.h"
#include "locale/iso639.h"

namespace {

// Index key of sub-entry j of entry i; sub-entry 0xff is the entry itself.
inline uint32_t IndexKey(uint32_t i, int j)
{
    return (i << 8) | (uint32_t(j) & 0xff);
}

// Segment 0xff would share the key of its string's start.
constexpr uint32_t kMaxSegments = 254;

} // namespace

// ---------------------------------------------------------------------------
// MultipleStringStructure

MultipleStringStructure::MultipleStringStructure(const unsigned char *data,
                                                 uint32_t budget)
    : m_bytes(data, budget)
{
    Parse();
}

void MultipleStringStructure::Parse(void)
{
    m_offsets.clear();
    m_segments.clear();
    if (!m_bytes.Contains(0))
        return;

    const uint32_t strings = m_bytes.U8(0);
    uint32_t pos = 1;
    for (uint32_t i = 0; i < strings; ++i)
    {
        // Language code and segment count.
        if (!m_bytes.Contains(pos, 4))
            break;
        m_offsets.insert(IndexKey(i, -1), pos);
        const uint32_t declared = m_bytes.U8(pos + 3);
        uint32_t segment = pos + 4;
        m_offsets.insert(IndexKey(i, 0), segment);

        uint32_t kept = 0;
        bool crossed = false;
        for (uint32_t j = 0; j < declared; ++j)
        {
            if (!m_bytes.Contains(segment, 3) ||
                !m_bytes.Contains(segment + 3, m_bytes.U8(segment + 2)))
            {
                crossed = true;
                break;
            }
            segment += 3 + m_bytes.U8(segment + 2);
            if (j < kMaxSegments)
            {
                m_offsets.insert(IndexKey(i, int(j + 1)), segment);
                kept = j + 1;
            }
        }
        m_segments.push_back(kept);
        // A segment that crosses the end ends the structure.
        if (crossed)
            break;
        pos = segment;
    }
}

int MultipleStringStructure::Offset(uint32_t i, int j) const
{
    auto it = m_offsets.constFind(IndexKey(i, j));
    return it == m_offsets.constEnd() ? -1 : int(*it);
}

int MultipleStringStructure::LanguageKey(uint32_t i) const
{
    if (i >= StringCount())
        return 0;
    const unsigned char *code = m_bytes.Ptr(uint32_t(Offset(i, -1)), 3);
    return code ? iso639_str3_to_key(code) : 0;
}

QString MultipleStringStructure::LanguageString(uint32_t i) const
{
    return iso639_key_to_str3(LanguageKey(i));
}

int MultipleStringStructure::CanonicalLanguageKey(uint32_t i) const
{
    return iso639_key_to_canonical_key(LanguageKey(i));
}

uint32_t MultipleStringStructure::CompressionType(uint32_t i, uint32_t j) const
{
    if (j >= SegmentCount(i))
        return 0;
    return m_bytes.U8(uint32_t(Offset(i, int(j))));
}

uint32_t MultipleStringStructure::SegmentMode(uint32_t i, uint32_t j) const
{
    if (j >= SegmentCount(i))
        return 0;
    return m_bytes.U8(uint32_t(Offset(i, int(j))) + 1);
}

uint32_t MultipleStringStructure::SegmentByteCount(uint32_t i, uint32_t j) const
{
    if (j >= SegmentCount(i))
        return 0;
    return m_bytes.U8(uint32_t(Offset(i, int(j))) + 2);
}

QString MultipleStringStructure::CompressionTypeString(uint32_t i,
                                                       uint32_t j) const
{
    const uint32_t ct = CompressionType(i, j);
    if (ct == 0)
        return "no compression";
    if (ct == 1)
        return "Huffman Coding using C.4, C.5";
    if (ct == 2)
        return "Huffman Coding using C.6, C.7";
    if (ct < 0xaf)
        return "reserved";
    return "compression not used by ATSC in North America, unknown";
}

QString MultipleStringStructure::SegmentText(uint32_t i, uint32_t j) const
{
    const uint32_t length = SegmentByteCount(i, j);
    if (!length)
        return QString("");

    const uint32_t ct = CompressionType(i, j);
    const unsigned char *buf = m_bytes.Ptr(uint32_t(Offset(i, int(j))) + 3,
                                           length);
    if (ct == 0)
        return DecodeUncompressed(buf, length, SegmentMode(i, j));
    if (ct == 1 || ct == 2)
        return atsc_decode_huffman(buf, length, ct);
    return QString("MSS unknown text compression %1").arg(ct);
}

QString MultipleStringStructure::StringText(uint32_t i) const
{
    QString str("");
    const uint32_t count = SegmentCount(i);
    for (uint32_t j = 0; j < count; ++j)
        str += SegmentText(i, j);
    return str;
}

uint32_t MultipleStringStructure::BestMatchIndex(
    LanguagePreferenceMap &prefs) const
{
    const uint32_t count = StringCount();
    uint32_t bestIndex = 0;
    uint32_t bestRank = 0xffffffff;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto it = prefs.constFind(uint32_t(CanonicalLanguageKey(i)));
        if (it != prefs.constEnd() && *it < bestRank)
        {
            bestIndex = i;
            bestRank = *it;
        }
    }
    if (bestRank != 0xffffffff || !count)
        return bestIndex;

    // Nothing ranked: the first language goes behind every ranked one.
    uint32_t largest = 0;
    for (uint32_t rank : prefs)
        largest = std::max(largest, rank);
    const uint32_t rank = largest < 0xffffffff ? largest + 1 : largest;
    prefs.insert(uint32_t(CanonicalLanguageKey(0)), rank);
    return 0;
}

QString MultipleStringStructure::GetBestMatch(LanguagePreferenceMap &prefs) const
{
    if (!StringCount())
        return QString();
    return StringText(BestMatchIndex(prefs));
}

QString MultipleStringStructure::toString(void) const
{
    if (StringCount() == 1 && SegmentCount(0) == 1)
    {
        QString str = "lang(" + LanguageString(0) + ") ";
        if (SegmentByteCount(0, 0))
            str += SegmentText(0, 0);
        return str;
    }

    QString str = QString("MultipleStringStructure    count(%1)")
        .arg(StringCount());
    for (uint32_t i = 0; i < StringCount(); ++i)
    {
        // Texts from the wire go in one pass, so a '%' in them stays text.
        str += QString(" String #%1 lang(%2:%3)")
            .arg(QString::number(i), LanguageString(i),
                 QString::number(LanguageKey(i)));
        if (SegmentCount(i) > 1)
            str += QString("  segment count(%1)").arg(SegmentCount(i));
        for (uint32_t j = 0; j < SegmentCount(i); ++j)
        {
            str += QString("  Segment #%1  ct(%2) str(%3)")
                .arg(QString::number(j), QString::number(CompressionType(i, j)),
                     SegmentText(i, j));
        }
    }
    return str;
}

QString MultipleStringStructure::DecodeUncompressed(const unsigned char *buf,
                                                    uint32_t length,
                                                    uint32_t mode)
{
    const bool page = mode <= 0x06 || (mode >= 0x09 && mode <= 0x0e) ||
                      mode == 0x10 || (mode >= 0x20 && mode <= 0x27) ||
                      (mode >= 0x30 && mode <= 0x33);
    if (page)
    {
        if (!buf)
            return QString("");
        // The mode picks the Unicode page, each byte a character of it.
        QString str(int(length), QChar(0));
        for (uint32_t k = 0; k < length; ++k)
            str[int(k)] = QChar(ushort((mode << 8) | buf[k]));
        return str;
    }
    if (mode == 0x3e)
        return "TODO SCSU encoding";
    if (mode == 0x3f)
    {
        if (!buf)
            return QString("");
        QString str(int(length / 2), QChar(0));
        for (uint32_t k = 0; k + 1 < length; k += 2)
            str[int(k / 2)] = QChar(ushort((buf[k] << 8) | buf[k + 1]));
        return str;
    }
    if (mode == 0x40 || mode == 0x41)
        return "TODO Tawain Characters";
    if (mode == 0x48)
        return "TODO South Korean Characters";
    return QString("unknown character encoding mode(%1)").arg(mode);
}

// ---------------------------------------------------------------------------
// AudioStreamDescriptor

QString AudioStreamDescriptor::SampleRateCodeString(void) const
{
    static const char *kRates[8] =
    {
        "48kHz", "44.1kHz", "32kHz", "Reserved", "48kHz or 44.1kHz",
        "48kHz or 32kHz", "44.1kHz or 32kHz", "48kHz or 44.1kHz or 32kHz",
    };
    return kRates[SampleRateCode() & 0x7];
}

QString AudioStreamDescriptor::BitRateCodeString(void) const
{
    static const int kRates[19] =
    {
        32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384,
        448, 512, 576, 640,
    };
    const uint32_t code = BitRateCode();
    if (code <= 18)
        return QString("=%1kbps").arg(kRates[code]);
    if (code >= 32 && code <= 50)
        return QString("<=%1kbps").arg(kRates[code - 32]);
    return "Unknown Bit Rate Code";
}

QString AudioStreamDescriptor::SurroundModeString(void) const
{
    static const char *kModes[4] =
    {
        "Not indicated", "Not Dolby surround encoded",
        "Dolby surround encoded", "Reserved",
    };
    return kModes[SurroundMode() & 0x3];
}

QString AudioStreamDescriptor::ChannelsString(void) const
{
    static const char *kChannels[16] =
    {
        "1 + 1", "1/0", "2/0", "3/0", "2/1", "3/1", "2/2 ", "3/2", "1",
        "<= 2", "<= 3", "<= 4", "<= 5", "<= 6", "Reserved", "Reserved",
    };
    return kChannels[Channels() & 0xf];
}

QString AudioStreamDescriptor::toString(void) const
{
    QString str = "Audio Stream Descriptor ";
    str += QString(" full_srv(%1) sample_rate(%2) bit_rate(%3, %4)\n")
        .arg(QString::number(int(FullService())), SampleRateCodeString(),
             BitRateCodeString(), QString::number(BitRateCode()));
    str += QString("      bsid(%1) bs_mode(%2) channels(%3) Dolby(%4)\n")
        .arg(QString::number(BSID()), QString::number(BSMode()),
             ChannelsString(), SurroundModeString());
    if (BSMode() > 1)
        str += QString("      associated_service(0x%1) ").arg(AServiceFlags(), 0, 16);
    else
        str += QString("      mainID(%1) ").arg(MainID());
    if (TextLength())
    {
        str += QString("isLatin-1(%1) ").arg(IsTextLatin1() ? "true" : "false");
        str += QString("text_length(%1) ").arg(TextLength());
        str += QString("text(%1)").arg(Text());
    }
    return str;
}

// ---------------------------------------------------------------------------
// CaptionServiceDescriptor

CaptionServiceDescriptor::CaptionServiceDescriptor(const unsigned char *data,
                                                   int len)
    : MPEGDescriptor(data, len, DescriptorID::kCaptionService)
{
    if (_data)
        Parse();
}

void CaptionServiceDescriptor::Parse(void)
{
    m_services.clear();
    const uint32_t count = Bytes().Bits(2, 0, 0x1f);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = 3 + i * 6;
        if (!Bytes().Contains(offset, 6))
            break;
        m_services.push_back(offset);
    }
}

int CaptionServiceDescriptor::LanguageKey(uint32_t i) const
{
    if (i >= m_services.size())
        return 0;
    const unsigned char *code = Bytes().Ptr(m_services[i], 3);
    return code ? iso639_str3_to_key(code) : 0;
}

QString CaptionServiceDescriptor::LanguageString(uint32_t i) const
{
    return iso639_key_to_str3(LanguageKey(i));
}

int CaptionServiceDescriptor::CanonicalLanguageKey(uint32_t i) const
{
    return iso639_key_to_canonical_key(LanguageKey(i));
}

QString CaptionServiceDescriptor::toString(void) const
{
    QString str = "Caption Service Descriptor  ";
    str += QString("services(%2)").arg(ServicesCount());
    for (uint32_t i = 0; i < ServicesCount(); ++i)
    {
        str += QString("\n     lang(%1) type(%2) ")
            .arg(LanguageString(i), QString::number(int(IsDigitalCC(i))));
        str += QString("easy_reader(%1) wide(%2) ")
            .arg(int(IsEasyReader(i))).arg(int(IsWideAspectRatio(i)));
        if (IsDigitalCC(i))
            str += QString("service_num(%1)").arg(CaptionServiceNumber(i));
        else
            str += QString("line_21_field(%1)").arg(Line21Field(i));
    }
    return str;
}

// ---------------------------------------------------------------------------
// ContentAdvisoryDescriptor

ContentAdvisoryDescriptor::ContentAdvisoryDescriptor(const unsigned char *data,
                                                     int len)
    : MPEGDescriptor(data, len, DescriptorID::kContentAdvisory)
{
    if (_data)
        Parse();
}

void ContentAdvisoryDescriptor::Parse(void)
{
    m_offsets.clear();
    m_regions = 0;
    const ByteReader &bytes = Bytes();
    const uint32_t count = bytes.Bits(2, 0, 0x3f);
    uint32_t pos = 3;
    for (uint32_t i = 0; i < count; ++i)
    {
        // rating_region and rated_dimensions, the dimensions, then the
        // description length and the description.
        if (!bytes.Contains(pos, 2))
            break;
        const uint32_t dimensions = bytes.U8(pos + 1);
        const uint32_t lengthPos = pos + 2 + 2 * dimensions;
        if (!bytes.Contains(lengthPos, 1) ||
            !bytes.Contains(lengthPos + 1, bytes.U8(lengthPos)))
        {
            break;
        }
        m_offsets.insert(IndexKey(i, -1), pos);
        for (uint32_t j = 0; j < dimensions && j < 0xff; ++j)
            m_offsets.insert(IndexKey(i, int(j)), pos + 2 + 2 * j);
        ++m_regions;
        pos = lengthPos + 1 + bytes.U8(lengthPos);
    }
}

const unsigned char *ContentAdvisoryDescriptor::Offset(uint32_t i, int j) const
{
    auto it = m_offsets.constFind(IndexKey(i, j));
    if (it == m_offsets.constEnd())
        return nullptr;
    return Bytes().data() + *it;
}

uint32_t ContentAdvisoryDescriptor::RatedDimensions(uint32_t i) const
{
    auto it = m_offsets.constFind(IndexKey(i, -1));
    return it == m_offsets.constEnd() ? 0 : Bytes().U8(*it + 1);
}

uint32_t ContentAdvisoryDescriptor::RatingDescriptionLength(uint32_t i) const
{
    auto it = m_offsets.constFind(IndexKey(i, -1));
    if (it == m_offsets.constEnd())
        return 0;
    return Bytes().U8(*it + 2 + 2 * RatedDimensions(i));
}

// ---------------------------------------------------------------------------
// ExtendedChannelNameDescriptor, ComponentNameDescriptor

MultipleStringStructure ExtendedChannelNameDescriptor::LongChannelName(void) const
{
    if (!_data)
        return MultipleStringStructure(nullptr, 0);
    return MultipleStringStructure(_data + 2, DescriptorLength());
}

QString ExtendedChannelNameDescriptor::LongChannelNameString(void) const
{
    QString str("");
    MultipleStringStructure mstr = LongChannelName();
    for (uint32_t i = 0; i < mstr.StringCount(); ++i)
        str += mstr.StringText(i);
    return str;
}

QString ExtendedChannelNameDescriptor::toString(void) const
{
    return QString("ExtendedChannelNameDescriptor: '%1'")
        .arg(LongChannelNameString());
}

MultipleStringStructure ComponentNameDescriptor::ComponentNameStrings(void) const
{
    if (!_data)
        return MultipleStringStructure(nullptr, 0);
    return MultipleStringStructure(_data + 2, DescriptorLength());
}

QString ComponentNameDescriptor::toString(void) const
{
    return QString("Component Name Descriptor %1")
        .arg(ComponentNameStrings().toString());
}
