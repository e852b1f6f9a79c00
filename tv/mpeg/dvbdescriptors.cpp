#include "mpeg/dvbdescriptors.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QCoreApplication>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTextCodec>

#include "mpeg/freesat_huffman.h"
#include "locale/iso639.h"
#include "logging/zorvlogging.h"

// ---------------------------------------------------------------------------
// DVB text

namespace {

const uint16_t kNoChar = 0xffff;

// ISO/IEC 6937 as DVB uses it: one code point per byte, 0xFFFF for the
// thirteen non-spacing diacritic prefixes.
const uint16_t kIso6937Upper[0x60] =
{
    // 0xA0
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A4, 0x2018, 0x201C, 0x00AB, 0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00D7, 0x00B5, 0x00B6, 0x00B7,
    0x00F7, 0x2019, 0x201D, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    // 0xC0
    0x00C0, kNoChar, kNoChar, kNoChar, kNoChar, kNoChar, kNoChar, kNoChar,
    kNoChar, 0x00C9, kNoChar, kNoChar, 0x00CC, kNoChar, kNoChar, kNoChar,
    // 0xD0
    0x2014, 0x00B9, 0x00AE, 0x00A9, 0x2122, 0x266A, 0x00AC, 0x00A6,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x215B, 0x215C, 0x215D, 0x215E,
    // 0xE0
    0x2126, 0x00C6, 0x00D0, 0x00AA, 0x0126, 0x00E5, 0x0132, 0x013F,
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00DE, 0x0166, 0x014A, 0x0149,
    // 0xF0
    0x0138, 0x00E6, 0x0111, 0x00F0, 0x0127, 0x0131, 0x0133, 0x0140,
    0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x0167, 0x014B, 0x00AD,
};

struct Composed
{
    uint8_t  base;
    uint16_t ch;
};

struct PrefixRow
{
    uint8_t                prefix;
    std::vector<Composed>  entries;
};

// The precomposed characters of each diacritic prefix with the base letters
// (and the space) it may precede.
const PrefixRow kPrefixRows[] =
{
    { 0xC1, {
        {'A', 0x00C0}, {'E', 0x00C8}, {'I', 0x00CC}, {'O', 0x00D2},
        {'U', 0x00D9}, {'a', 0x00E0}, {'e', 0x00E8}, {'i', 0x00EC},
        {'o', 0x00F2}, {'u', 0x00F9},
    } },
    { 0xC2, {
        {0x20, 0x00B4}, {'A', 0x00C1}, {'C', 0x0106}, {'E', 0x00C9},
        {'I', 0x00CD}, {'L', 0x0139}, {'N', 0x0143}, {'O', 0x00D3},
        {'R', 0x0154}, {'S', 0x015A}, {'U', 0x00DA}, {'Y', 0x00DD},
        {'Z', 0x0179}, {'a', 0x00E1}, {'c', 0x0107}, {'e', 0x00E9},
        {'i', 0x00ED}, {'l', 0x013A}, {'n', 0x0144}, {'o', 0x00F3},
        {'r', 0x0155}, {'s', 0x015B}, {'u', 0x00FA}, {'y', 0x00FD},
        {'z', 0x017A},
    } },
    { 0xC3, {
        {'A', 0x00C2}, {'C', 0x0108}, {'E', 0x00CA}, {'G', 0x011C},
        {'H', 0x0124}, {'I', 0x00CE}, {'J', 0x0134}, {'O', 0x00D4},
        {'S', 0x015C}, {'U', 0x00DB}, {'W', 0x0174}, {'Y', 0x0176},
        {'a', 0x00E2}, {'c', 0x0109}, {'e', 0x00EA}, {'g', 0x011D},
        {'h', 0x0125}, {'i', 0x00EE}, {'j', 0x0135}, {'o', 0x00F4},
        {'s', 0x015D}, {'u', 0x00FB}, {'w', 0x0175}, {'y', 0x0177},
    } },
    { 0xC4, {
        {'A', 0x00C3}, {'I', 0x0128}, {'N', 0x00D1}, {'O', 0x00D5},
        {'U', 0x0168}, {'a', 0x00E3}, {'i', 0x0129}, {'n', 0x00F1},
        {'o', 0x00F5}, {'u', 0x0169},
    } },
    { 0xC5, {
        {0x20, 0x00AF}, {'A', 0x0100}, {'E', 0x0112}, {'I', 0x012A},
        {'O', 0x014C}, {'U', 0x016A}, {'a', 0x0101}, {'e', 0x0113},
        {'i', 0x012B}, {'o', 0x014D}, {'u', 0x016B},
    } },
    { 0xC6, {
        {0x20, 0x02D8}, {'A', 0x0102}, {'G', 0x011E}, {'U', 0x016C},
        {'a', 0x0103}, {'g', 0x011F}, {'u', 0x016D},
    } },
    { 0xC7, {
        {0x20, 0x02D9}, {'C', 0x010A}, {'E', 0x0116}, {'G', 0x0120},
        {'I', 0x0130}, {'Z', 0x017B}, {'c', 0x010B}, {'e', 0x0117},
        {'g', 0x0121}, {'z', 0x017C},
    } },
    { 0xC8, {
        {0x20, 0x00A8}, {'A', 0x00C4}, {'E', 0x00CB}, {'I', 0x00CF},
        {'O', 0x00D6}, {'U', 0x00DC}, {'Y', 0x0178}, {'a', 0x00E4},
        {'e', 0x00EB}, {'i', 0x00EF}, {'o', 0x00F6}, {'u', 0x00FC},
        {'y', 0x00FF},
    } },
    { 0xCA, {
        {0x20, 0x02DA}, {'A', 0x00C5}, {'U', 0x016E}, {'a', 0x00E5},
        {'u', 0x016F},
    } },
    { 0xCB, {
        {0x20, 0x00B8}, {'C', 0x00C7}, {'G', 0x0122}, {'K', 0x0136},
        {'L', 0x013B}, {'N', 0x0145}, {'R', 0x0156}, {'S', 0x015E},
        {'T', 0x0162}, {'c', 0x00E7}, {'g', 0x0123}, {'k', 0x0137},
        {'l', 0x013C}, {'n', 0x0146}, {'r', 0x0157}, {'s', 0x015F},
        {'t', 0x0163},
    } },
    { 0xCD, {
        {0x20, 0x02DD}, {'O', 0x0150}, {'U', 0x0170}, {'o', 0x0151},
        {'u', 0x0171},
    } },
    { 0xCE, {
        {0x20, 0x02DB}, {'A', 0x0104}, {'E', 0x0118}, {'I', 0x012E},
        {'U', 0x0172}, {'a', 0x0105}, {'e', 0x0119}, {'i', 0x012F},
        {'u', 0x0173},
    } },
    { 0xCF, {
        {0x20, 0x02C7}, {'C', 0x010C}, {'D', 0x010E}, {'E', 0x011A},
        {'L', 0x013D}, {'N', 0x0147}, {'R', 0x0158}, {'S', 0x0160},
        {'T', 0x0164}, {'Z', 0x017D}, {'c', 0x010D}, {'d', 0x010F},
        {'e', 0x011B}, {'l', 0x013E}, {'n', 0x0148}, {'r', 0x0159},
        {'s', 0x0161}, {'t', 0x0165}, {'z', 0x017E},
    } },
};

// The single-byte table and the pair map, laid out for one or two lookups a
// byte; built while the library loads, before any text can be decoded.
struct Iso6937Tables
{
    using Row = std::array<uint16_t, 256>;

    Iso6937Tables(void)
    {
        for (int b = 0; b < 0xA0; ++b)
            single[b] = uint16_t(b);
        for (int b = 0xA0; b < 0x100; ++b)
            single[b] = kIso6937Upper[b - 0xA0];

        none.fill(kNoChar);
        rows.fill(&none);
        for (size_t r = 0; r < sizeof(kPrefixRows) / sizeof(kPrefixRows[0]); ++r)
        {
            prefixRows[r].fill(kNoChar);
            for (const Composed &c : kPrefixRows[r].entries)
                prefixRows[r][c.base] = c.ch;
            rows[kPrefixRows[r].prefix] = &prefixRows[r];
        }
    }

    Row                  single {};
    Row                  none {};
    std::array<Row, 13>  prefixRows {};
    std::array<const Row *, 256> rows {};
};

const Iso6937Tables kIso6937;

QString dvb_decode_iso6937(const unsigned char *buf, unsigned int length)
{
    QString result;
    result.reserve(int(length));
    uint16_t prev = 0x20;
    for (unsigned int i = 0; i < length && buf[i] != 0x00; ++i)
    {
        uint16_t c = kNoChar;
        if (prev == kNoChar)
            c = (*kIso6937.rows[buf[i - 1]])[buf[i]];
        if (c == kNoChar)
            c = kIso6937.single[buf[i]];
        if (c != kNoChar)
            result.append(QChar(c));
        prev = c;
    }
    return result;
}

// The codecs of the character table selectors: 0 is Latin-1, n the ISO
// 8859 part n. A part the platform lacks under its own name is tried under
// the name it is known by, else read as Latin-1 (no standard defines part
// 12), so that no selector loses the text.
struct CodecList
{
    CodecList(void)
    {
        QTextCodec *latin1 = QTextCodec::codecForName("Latin1");
        codecs[0] = latin1;
        for (int n = 1; n < 16; ++n)
        {
            QTextCodec *codec = QTextCodec::codecForName(
                QByteArray("ISO8859-") + QByteArray::number(n));
            if (!codec && n == 11)
                codec = QTextCodec::codecForName("TIS-620");
            codecs[n] = codec ? codec : latin1;
        }
    }

    std::array<QTextCodec *, 16> codecs {};
};

const CodecList &codecList(void)
{
    static const CodecList s_list;
    return s_list;
}

QString decodeWithCodec(int index, const unsigned char *buf, int length)
{
    QTextCodec *codec = codecList().codecs[index];
    if (!codec)
        return QString::fromLatin1(reinterpret_cast<const char *>(buf), length);
    return codec->toUnicode(reinterpret_cast<const char *>(buf), length);
}

QString dvb_decode_table_text(const unsigned char *buf, int length)
{
    if (length <= 0)
        return QString();
    const unsigned char first = buf[0];
    const char *rest = reinterpret_cast<const char *>(buf + 1);
    if (first >= 0x20)
        return dvb_decode_iso6937(buf, unsigned(length));
    if (first >= 0x01 && first <= 0x0b)
        return decodeWithCodec(first + 4, buf + 1, length - 1);
    if (first == 0x10)
    {
        // The two bytes of the table number must be there.
        if (length < 3)
            return QString();
        const int n = buf[1] * 256 + buf[2];
        if (n <= 15)
            return decodeWithCodec(n, buf + 3, length - 3);
        return QString::fromLocal8Bit(reinterpret_cast<const char *>(buf + 3),
                                      length - 3);
    }
    if (first == 0x15)
        return QString::fromUtf8(rest, length - 1);
    return QString::fromLocal8Bit(rest, length - 1);
}

bool isMultiByteSelector(unsigned char first)
{
    return (first >= 0x11 && first <= 0x14) || (first >= 0x16 && first <= 0x1e);
}

} // namespace

QString dvb_decode_text(const unsigned char *src, unsigned int raw_length,
                        const unsigned char *encoding_override,
                        unsigned int encoding_override_length)
{
    if (raw_length == 0 || !src)
        return QString();
    if (src[0] == 0x1f)
        return freesat_huffman_decode(src, raw_length);
    if (isMultiByteSelector(src[0]))
    {
        LOG(VB_SIPARSER, LOG_ERR,
            "dvb_decode_text: Multi-byte coded text is not yet supported.");
        return QString();
    }

    if (!encoding_override)
        encoding_override_length = 0;
    std::vector<unsigned char> dst;
    dst.reserve(size_t(raw_length) + encoding_override_length);
    if (encoding_override_length && src[0] >= 0x20)
        dst.insert(dst.end(), encoding_override,
                   encoding_override + encoding_override_length);

    // Control codes go before any table applies, so UTF-8 loses its bytes
    // 0x80 to 0x9F too.
    for (unsigned int i = 0; i < raw_length; ++i)
    {
        const unsigned char b = src[i];
        if (b >= 0x80 && b <= 0x9f)
        {
            if (b == 0x8a)
                dst.push_back(0x20);
            continue;
        }
        dst.push_back(b);
    }

    if (dst.empty())
        return QString();
    return dvb_decode_table_text(dst.data(), int(dst.size()));
}

QString dvb_decode_short_name(const unsigned char *src, unsigned int raw_length)
{
    if (raw_length > 50)
    {
        LOG(VB_SIPARSER, LOG_WARNING,
            QString("dvb_decode_short_name: name is %1 chars long. "
                    "Unlikely to be a short name.").arg(raw_length));
        return QString();
    }
    if (raw_length == 0 || !src)
        return QString();
    if (isMultiByteSelector(src[0]) || src[0] == 0x1f)
    {
        LOG(VB_SIPARSER, LOG_ERR,
            "dvb_decode_short_name: Multi-byte coded text is not yet supported.");
        return QString();
    }

    std::vector<unsigned char> buf;
    buf.reserve(raw_length);
    for (unsigned int i = 0; i < raw_length; ++i)
    {
        if (src[i] != 0x86)
            continue;
        for (++i; i < raw_length && src[i] != 0x87; ++i)
        {
            const unsigned char b = src[i];
            if (b >= 0x80 && b <= 0x9f)
            {
                if (b == 0x8a)
                    buf.push_back(0x20);
                continue;
            }
            buf.push_back(b);
        }
    }

    if (buf.empty())
        return dvb_decode_text(src, raw_length);
    return dvb_decode_table_text(buf.data(), int(buf.size()));
}

// ---------------------------------------------------------------------------
// Shared helpers

QString dvb_code_rate_string(unsigned int code)
{
    switch (code)
    {
        case 0x1: return "1/2";
        case 0x2: return "2/3";
        case 0x3: return "3/4";
        case 0x4: return "5/6";
        case 0x5: return "7/8";
        case 0x6: return "8/9";
        case 0x7: return "3/5";
        case 0x8: return "4/5";
        case 0x9: return "9/10";
        case 0xf: return "none";
        default:  return "auto";
    }
}

bool ServiceTypeInfo::IsHDTV(void) const
{
    return m_type == 0x11 || m_type == 0x19 || m_type == 0x1c;
}

bool ServiceTypeInfo::IsTelevision(void) const
{
    switch (m_type)
    {
        case 0x01: case 0x16:
        // Operator-private television services.
        case 0x91: case 0x9a: case 0xa4: case 0xa6: case 0x81: case 0x85:
        case 0x86: case 0x89: case 0x8a: case 0x8d: case 0x8f: case 0x90:
        case 0x96:
            return true;
        default:
            return IsHDTV();
    }
}

bool ServiceTypeInfo::IsDigitalRadio(void) const
{
    return m_type == 0x02 || m_type == 0x0a;
}

QString ServiceTypeInfo::toString(void) const
{
    if (IsTelevision())
        return " (TV)";
    if (IsDigitalRadio())
        return " (Radio)";
    if (IsTeletext())
        return " (Teletext)";
    return QString(" (Unknown %1)").arg(m_type, 2, 16, QChar(' '));
}

namespace {

// A byte inside the descriptor, 0 when outside; for the lengths of inner
// fields, which are clipped rather than refused.
uint32_t lengthAt(const ByteReader &bytes, size_t offset)
{
    return bytes.Contains(offset, 1) ? bytes.data()[offset] : 0;
}

// The part of [offset, offset + length) that lies inside the descriptor.
uint32_t clippedLength(const ByteReader &bytes, size_t offset, size_t length)
{
    if (offset >= bytes.size())
        return 0;
    return uint32_t(std::min(length, bytes.size() - offset));
}

const unsigned char *clippedPtr(const ByteReader &bytes, size_t offset)
{
    return offset <= bytes.size() ? bytes.data() + offset : nullptr;
}

QString clippedText(const ByteReader &bytes, size_t offset, size_t length,
                    const unsigned char *encodingOverride = nullptr,
                    unsigned int overrideLength = 0)
{
    const uint32_t len = clippedLength(bytes, offset, length);
    if (!len)
        return QString();
    return dvb_decode_text(bytes.data() + offset, len, encodingOverride,
                           overrideLength);
}

QString clippedLatin1(const ByteReader &bytes, size_t offset, size_t length)
{
    const uint32_t len = clippedLength(bytes, offset, length);
    if (!len)
        return QString();
    return QString::fromLatin1(
        reinterpret_cast<const char *>(bytes.data() + offset), int(len));
}

int languageKeyAt(const ByteReader &bytes, size_t offset)
{
    const unsigned char *code = bytes.Ptr(offset, 3);
    return code ? iso639_str3_to_key(code) : 0;
}

// count BCD digits starting at the high nibble of the byte at offset.
uint64_t bcdDigits(const ByteReader &bytes, size_t offset, unsigned count)
{
    uint64_t value = 0;
    for (unsigned d = 0; d < count; ++d)
    {
        const uint8_t b = bytes.U8(offset + d / 2);
        value = value * 10 + ((d & 1) ? (b & 0xf) : (b >> 4));
    }
    return value;
}

QString tableText(const char *const *texts, size_t count, uint32_t value,
                  const char *otherwise)
{
    return QString(value < count ? texts[value] : otherwise);
}

} // namespace

// ---------------------------------------------------------------------------
// Names and service lists

QString NetworkNameDescriptor::Name(void) const
{
    return clippedText(Bytes(), 2, DescriptorLength());
}

QString NetworkNameDescriptor::toString(void) const
{
    return QString("NetworkNameDescriptor: ") + Name();
}

QString ServiceListDescriptor::toString(void) const
{
    QString str = QString("ServiceListDescriptor: %1 Services\n")
        .arg(ServiceCount());
    for (uint32_t i = 0; i < ServiceCount(); ++i)
    {
        if (i != 0)
            str.append("\n");
        str.append(QString("      Service (%1) Type%2").arg(ServiceID(i))
                   .arg(ServiceTypeInfo(ServiceType(i)).toString()));
    }
    return str;
}

QString BouquetNameDescriptor::BouquetName(void) const
{
    return clippedText(Bytes(), 2, DescriptorLength());
}

QString BouquetNameDescriptor::toString(void) const
{
    return QString("BouquetNameDescriptor: Bouquet Name(%1)").arg(BouquetName());
}

QString ServiceDescriptor::ProviderName(void) const
{
    return clippedText(Bytes(), 4, lengthAt(Bytes(), 3));
}

QString ServiceDescriptor::ServiceName(void) const
{
    const uint32_t p = lengthAt(Bytes(), 3);
    return clippedText(Bytes(), 5 + p, lengthAt(Bytes(), 4 + p));
}

QString ServiceDescriptor::ServiceShortName(void) const
{
    const uint32_t p = lengthAt(Bytes(), 3);
    const uint32_t len = clippedLength(Bytes(), 5 + p, lengthAt(Bytes(), 4 + p));
    if (!len)
        return QString();
    return dvb_decode_short_name(Bytes().data() + 5 + p, len);
}

QString ServiceDescriptor::toString(void) const
{
    return QString("ServiceDescriptor: %1 %2").arg(ServiceName())
        .arg(ServiceTypeInfo(ServiceType()).toString());
}

QString CountryAvailabilityDescriptor::CountryNames(void) const
{
    QStringList names;
    for (uint32_t i = 0; i < CountryCount(); ++i)
    {
        const unsigned char *code = Bytes().Ptr(3 + i * 3, 3);
        if (code)
            names << QString::fromLatin1(reinterpret_cast<const char *>(code), 3);
    }
    return names.join(" ");
}

QString CountryAvailabilityDescriptor::toString(void) const
{
    return QString("CountryAvailabilityDescriptor: Available(%1) in (%2)")
        .arg(int(IsAvailable())).arg(CountryNames());
}

QString LinkageDescriptor::LinkageTypeString(void) const
{
    static const char *const kTexts[] =
    {
        "Reserved(0x00)", "Information Service", "EPG Service",
        "CA Replacement Service", "TS Containing Complete Network/Bouquet SI",
        "Service Replacement Service", "Data Broadcast Service", "RCS Map",
        "Mobile Hand-Over", "System Software Update Service",
        "TS Containing SSU, BAT or NIT", "IP/MAC Notification Service",
        "TS Containing INT, BAT or NIT", "Event Linkage",
    };
    const uint32_t type = LinkageType();
    if (type < sizeof(kTexts) / sizeof(kTexts[0]))
        return kTexts[type];
    if (type < 0x80)
        return QString("Reserved(0x%1)").arg(type, 2, 16, QChar('0'));
    return QString("User Defined(0x%1)").arg(type, 2, 16, QChar('0'));
}

QString LinkageDescriptor::MobileHandOverTypeString(void) const
{
    switch (MobileHandOverType())
    {
        case 1: return "Hand-Over to an Identical Service";
        case 2: return "Hand-Over to a Local Variation";
        case 3: return "Hand-over to an Associated Service";
        default: return "Reserved";
    }
}

QString NVODReferenceDescriptor::toString(void) const
{
    QString str = "NVODReferenceDescriptor ";
    for (uint32_t i = 0; i < Count(); ++i)
    {
        str.append(QString("transport_stream_id(0x%1) original_network_id(0x%2) "
                           "service_id(0x%3) ")
                   .arg(TransportStreamId(i), 0, 16)
                   .arg(OriginalNetworkId(i), 0, 16)
                   .arg(ServiceId(i), 0, 16));
    }
    return str;
}

// ---------------------------------------------------------------------------
// Delivery systems

uint64_t SatelliteDeliverySystemDescriptor::FrequencykHz(void) const
{
    return bcdDigits(Bytes(), 2, 8) * 10;
}

uint32_t SatelliteDeliverySystemDescriptor::OrbitalPosition(void) const
{
    return uint32_t(bcdDigits(Bytes(), 6, 4));
}

QString SatelliteDeliverySystemDescriptor::OrbitalPositionString(void) const
{
    const uint32_t pos = OrbitalPosition();
    return QString("%1.%2 %3").arg(pos / 10).arg(pos % 10)
        .arg(IsEast() ? "East" : "West");
}

QString SatelliteDeliverySystemDescriptor::PolarizationString(void) const
{
    static const char *const kTexts[] = { "h", "v", "l", "r" };
    return tableText(kTexts, 4, Polarization(), "h");
}

QString SatelliteDeliverySystemDescriptor::RollOffString(void) const
{
    static const char *const kTexts[] = { "0.35", "0.25", "0.20", "auto" };
    return tableText(kTexts, 4, RollOff(), "auto");
}

QString SatelliteDeliverySystemDescriptor::ModulationSystemString(void) const
{
    return ModulationSystem() ? "DVB-S2" : "DVB-S";
}

QString SatelliteDeliverySystemDescriptor::ModulationString(void) const
{
    static const char *const kTexts[] = { "qpsk", "qpsk", "8psk", "qam_16" };
    return tableText(kTexts, 4, Modulation(), "qpsk");
}

uint64_t SatelliteDeliverySystemDescriptor::SymbolRateHz(void) const
{
    return bcdDigits(Bytes(), 9, 6) * 1000 + bcdDigits(Bytes(), 12, 1) * 100;
}

QString SatelliteDeliverySystemDescriptor::toString(void) const
{
    QString str = QString("SatelliteDeliverySystemDescriptor: ");
    str.append(QString("Frequency: %1\n").arg(FrequencykHz()));
    str.append(QString("      Mod=%1, SymbR=%2, FECInner=%3, Orbit=%4, Pol=%5")
               .arg(ModulationString()).arg(SymbolRateHz())
               .arg(FECInnerString(), OrbitalPositionString(),
                    PolarizationString()));
    return str;
}

uint64_t CableDeliverySystemDescriptor::FrequencyHz(void) const
{
    return bcdDigits(Bytes(), 2, 8) * 100;
}

QString CableDeliverySystemDescriptor::FECOuterString(void) const
{
    switch (FECOuter())
    {
        case 1: return "None";
        case 2: return "RS(204/188)";
        default: return "unknown";
    }
}

QString CableDeliverySystemDescriptor::ModulationString(void) const
{
    static const char *const kTexts[] =
        { "auto", "qam_16", "qam_32", "qam_64", "qam_128", "qam_256" };
    return tableText(kTexts, 6, Modulation(), "auto");
}

uint64_t CableDeliverySystemDescriptor::SymbolRateHz(void) const
{
    return bcdDigits(Bytes(), 9, 6) * 1000 + bcdDigits(Bytes(), 12, 1) * 100;
}

QString CableDeliverySystemDescriptor::toString(void) const
{
    QString str = QString("CableDeliverySystemDescriptor: ");
    str.append(QString("Frequency: %1\n").arg(FrequencyHz()));
    str.append(QString("      Mod=%1, SymbR=%2, FECInner=%3, FECOuter=%4")
               .arg(ModulationString()).arg(SymbolRateHz())
               .arg(FECInnerString(), FECOuterString()));
    return str;
}

QString TerrestrialDeliverySystemDescriptor::BandwidthString(void) const
{
    static const char *const kTexts[] = { "8", "7", "6", "5" };
    return tableText(kTexts, 4, Bandwidth(), "auto");
}

QString TerrestrialDeliverySystemDescriptor::ConstellationString(void) const
{
    static const char *const kTexts[] = { "qpsk", "qam_16", "qam_64", "auto" };
    return tableText(kTexts, 4, Constellation(), "auto");
}

QString TerrestrialDeliverySystemDescriptor::HierarchyString(void) const
{
    static const char *const kTexts[] = { "n", "1", "2", "4" };
    return tableText(kTexts, 4, Hierarchy(), "a");
}

namespace {
const char *const kTerrestrialCodeRates[] = { "1/2", "2/3", "3/4", "5/6", "7/8" };
} // namespace

QString TerrestrialDeliverySystemDescriptor::CodeRateHPString(void) const
{
    return tableText(kTerrestrialCodeRates, 5, CodeRateHP(), "auto");
}

QString TerrestrialDeliverySystemDescriptor::CodeRateLPString(void) const
{
    return tableText(kTerrestrialCodeRates, 5, CodeRateLP(), "auto");
}

QString TerrestrialDeliverySystemDescriptor::GuardIntervalString(void) const
{
    static const char *const kTexts[] = { "1/32", "1/16", "1/8", "1/4" };
    return tableText(kTexts, 4, GuardInterval(), "auto");
}

QString TerrestrialDeliverySystemDescriptor::TransmissionModeString(void) const
{
    static const char *const kTexts[] = { "2", "8", "4", "auto" };
    return tableText(kTexts, 4, TransmissionMode(), "auto");
}

QString TerrestrialDeliverySystemDescriptor::toString(void) const
{
    QString str = QString("TerrestrialDeliverySystemDescriptor: ");
    str.append(QString("Frequency: %1\n").arg(FrequencyHz()));
    str.append(QString("      BW=%1k, C=%2, HP=%3, LP=%4, GI=%5, TransMode=%6k")
               .arg(BandwidthString(), ConstellationString(),
                    CodeRateHPString(), CodeRateLPString(),
                    GuardIntervalString(), TransmissionModeString()));
    return str;
}

uint64_t FrequencyListDescriptor::Frequency(uint32_t i) const
{
    if (CodingType() == 0x3)
        return Bytes().U32(3 + i * 4);
    return bcdDigits(Bytes(), 3 + i * 4, 8);
}

uint64_t FrequencyListDescriptor::FrequencyHz(uint32_t i) const
{
    return Frequency(i) * (CodingType() == 0x3 ? 10 : 100);
}

QString FrequencyListDescriptor::toString(void) const
{
    QString str = "FrequencyListDescriptor: frequencies: ";
    for (uint32_t i = 0; i < FrequencyCount(); ++i)
        str.append(QString(" %1").arg(FrequencyHz(i)));
    return str;
}

// ---------------------------------------------------------------------------
// Events and components

int ShortEventDescriptor::LanguageKey(void) const
{
    return languageKeyAt(Bytes(), 2);
}

QString ShortEventDescriptor::LanguageString(void) const
{
    return iso639_key_to_str3(LanguageKey());
}

int ShortEventDescriptor::CanonicalLanguageKey(void) const
{
    return iso639_key_to_canonical_key(LanguageKey());
}

QString ShortEventDescriptor::EventName(const unsigned char *encodingOverride,
                                        unsigned int overrideLength) const
{
    return clippedText(Bytes(), 6, lengthAt(Bytes(), 5), encodingOverride,
                       overrideLength);
}

QString ShortEventDescriptor::Text(const unsigned char *encodingOverride,
                                   unsigned int overrideLength) const
{
    const uint32_t n = lengthAt(Bytes(), 5);
    return clippedText(Bytes(), 7 + n, lengthAt(Bytes(), 6 + n),
                       encodingOverride, overrideLength);
}

QString ShortEventDescriptor::toString(void) const
{
    return LanguageString() + " : " + EventName() + " : " + Text();
}

int ExtendedEventDescriptor::LanguageKey(void) const
{
    return languageKeyAt(Bytes(), 3);
}

QString ExtendedEventDescriptor::LanguageString(void) const
{
    return iso639_key_to_str3(LanguageKey());
}

int ExtendedEventDescriptor::CanonicalLanguageKey(void) const
{
    return iso639_key_to_canonical_key(LanguageKey());
}

QString ExtendedEventDescriptor::Text(const unsigned char *encodingOverride,
                                      unsigned int overrideLength) const
{
    const uint32_t items = lengthAt(Bytes(), 6);
    return clippedText(Bytes(), 8 + items, lengthAt(Bytes(), 7 + items),
                       encodingOverride, overrideLength);
}

int ComponentDescriptor::LanguageKey(void) const
{
    return languageKeyAt(Bytes(), 5);
}

QString ComponentDescriptor::LanguageString(void) const
{
    return iso639_key_to_str3(LanguageKey());
}

int ComponentDescriptor::CanonicalLanguageKey(void) const
{
    return iso639_key_to_canonical_key(LanguageKey());
}

uint32_t ComponentDescriptor::SubtitleProperties(void) const
{
    if (StreamContent() != 0x3)
        return 0;
    const uint32_t type = ComponentType();
    if (type == 0x01 || type == 0x03 || (type >= 0x10 && type <= 0x13))
        return kSubtitleNormal;
    if (type >= 0x20 && type <= 0x23)
        return kSubtitleHardHear;
    return 0;
}

uint32_t ComponentDescriptor::AudioProperties(void) const
{
    const uint32_t type = ComponentType();
    switch (StreamContent())
    {
        case 0x2: // MPEG audio
            switch (type)
            {
                case 0x01: return kAudioMono;
                case 0x03: return kAudioStereo;
                case 0x05: return kAudioSurround;
                case 0x40: return kAudioVisualImpair;
                case 0x41: return kAudioHardHear;
                default:   return 0;
            }
        case 0x4: // AC-3
        {
            uint32_t props = 0;
            switch (type & 0x7)
            {
                case 0: props = kAudioMono; break;
                case 2: props = kAudioStereo; break;
                case 3: props = kAudioDolby; break;
                case 4: case 5: props = kAudioSurround; break;
                default: break;
            }
            const uint32_t service = (type >> 3) & 0x7;
            if (service == 2)
                props |= kAudioVisualImpair;
            else if (service == 3)
                props |= kAudioHardHear;
            return props;
        }
        case 0x6: // HE-AAC
            switch (type)
            {
                case 0x01: return kAudioMono;
                case 0x03: case 0x43: return kAudioStereo;
                case 0x05: return kAudioSurround;
                case 0x40: case 0x44: return kAudioVisualImpair;
                case 0x41: case 0x45: return kAudioHardHear;
                default:   return 0;
            }
        default:
            return 0;
    }
}

uint32_t ComponentDescriptor::VideoProperties(void) const
{
    const uint32_t type = ComponentType();
    switch (StreamContent())
    {
        case 0x1: // MPEG-2 video
            if ((type >= 0x02 && type <= 0x04) || (type >= 0x06 && type <= 0x08))
                return kVideoWidescreen;
            if (type == 0x09 || type == 0x0d)
                return kVideoHDTV;
            if ((type >= 0x0a && type <= 0x0c) || (type >= 0x0e && type <= 0x10))
                return kVideoHDTV | kVideoWidescreen;
            return 0;
        case 0x5: // H.264
        {
            uint32_t props = kVideoAVC;
            if (type == 0x03 || type == 0x04 || type == 0x07 || type == 0x08)
                props |= kVideoWidescreen;
            else if (type == 0x0b || type == 0x0c || type == 0x0f || type == 0x10)
                props |= kVideoHDTV | kVideoWidescreen;
            else if (type >= 0x80 && type <= 0x83)
                props |= kVideoHDTV | kVideoWidescreen | kVideoHD1080;
            return props;
        }
        default:
            return 0;
    }
}

QString ComponentDescriptor::toString(void) const
{
    return QString("ComponentDescriptor(stream_content: 0x%1, "
                   "component_type: 0x%2)")
        .arg(StreamContent(), 0, 16).arg(ComponentType(), 0, 16);
}

QString StreamIdentifierDescriptor::toString(void) const
{
    return QString("Stream Identifier Descriptor (0x52): ComponentTag=0x%1")
        .arg(ComponentTag(), 0, 16);
}

QString CAIdentifierDescriptor::toString(void) const
{
    QString str = "CAIdentifierDescriptor ";
    for (uint32_t i = 0; i < CASystemCount(); ++i)
        str.append(QString("ca_system_id(0x%1) ").arg(CASystemId(i), 0, 16));
    return str;
}

int TeletextDescriptor::LanguageKey(uint32_t i) const
{
    return languageKeyAt(Bytes(), 2 + i * 5);
}

QString TeletextDescriptor::LanguageString(uint32_t i) const
{
    return iso639_key_to_str3(LanguageKey(i));
}

int TeletextDescriptor::CanonicalLanguageKey(uint32_t i) const
{
    return iso639_key_to_canonical_key(LanguageKey(i));
}

QString TeletextDescriptor::toString(void) const
{
    const uint32_t count = PageCount();
    QString str = QString("Teletext Descriptor: %1 pages").arg(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (count != 1)
            str.append("\n ");
        str.append(QString(" type(%1) mag(%2) page(%3) lang(%4)")
                   .arg(TeletextType(i))
                   .arg(TeletextMagazineNum(i), 0, 16)
                   .arg(TeletextPageNum(i), 2, 16, QChar('0'))
                   .arg(LanguageString(i)));
    }
    return str;
}

QString LocalTimeOffsetDescriptor::CountryCode(uint32_t i) const
{
    const unsigned char *code = Bytes().Ptr(2 + i * 13, 3);
    if (!code)
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char *>(code), 3);
}

QString LocalTimeOffsetDescriptor::toString(void) const
{
    QString str = "LocalTimeOffsetDescriptor ";
    for (uint32_t i = 0; i < Count(); ++i)
    {
        str.append(QString("country_code(%1) country_region_id(0x%2) "
                           "local_time_offset_with_polarity(%3) "
                           "time_of_change(TODO)")
                   .arg(CountryCode(i))
                   .arg(CountryRegionId(i), 0, 16)
                   .arg(LocalTimeOffsetWithPolarity(i)));
    }
    return str;
}

QString PartialTransportStreamDescriptor::toString(void) const
{
    return QString("PartialTransportStreamDescriptor peak_rate(%1) "
                   "min_overall_smooth_rate(%2) max_overall_smooth_buf(%3)")
        .arg(PeakRate()).arg(SmoothRate()).arg(SmoothBuf());
}

uint32_t DataBroadcastDescriptor::SelectorLength(void) const
{
    return clippedLength(Bytes(), 6, lengthAt(Bytes(), 5));
}

const unsigned char *DataBroadcastDescriptor::Selector(void) const
{
    return clippedPtr(Bytes(), 6);
}

int DataBroadcastDescriptor::LanguageKey(void) const
{
    return languageKeyAt(Bytes(), 6 + SelectorLength());
}

QString DataBroadcastDescriptor::LanguageString(void) const
{
    return iso639_key_to_str3(LanguageKey());
}

uint32_t DataBroadcastDescriptor::TextLength(void) const
{
    const uint32_t s = SelectorLength();
    return clippedLength(Bytes(), 10 + s, lengthAt(Bytes(), 9 + s));
}

QString DataBroadcastDescriptor::Text(void) const
{
    const uint32_t s = SelectorLength();
    return clippedText(Bytes(), 10 + s, lengthAt(Bytes(), 9 + s));
}

QString DataBroadcastDescriptor::toString(void) const
{
    QString str = "DataBroadcastDescriptor: ";
    str.append(QString("data_broadcast_id(%1) ").arg(DataBroadcastId()));
    str.append(QString("component_tag(%1) ").arg(DataComponentTag()));
    str.append("selector(0x ");
    const unsigned char *selector = Selector();
    for (uint32_t i = 0; i < SelectorLength(); ++i)
        str.append(QString("%1 ").arg(selector[i], 0, 16));
    str.append(") ");
    str.append(QString("ISO_639_language_code(%1) ").arg(LanguageString()));
    str.append(QString("text(%1) ").arg(Text()));
    return str;
}

uint32_t AC3Descriptor::Before(unsigned bit) const
{
    uint32_t count = 0;
    for (unsigned b = 7; b > bit; --b)
        count += Bytes().Bits(2, b, 1);
    return count;
}

QString AC3Descriptor::toString(void) const
{
    QString str = "AC3DescriptorDescriptor ";
    if (HasComponentType())
        str.append(QString("component_type(%1) ").arg(ComponentType()));
    if (HasBSID())
        str.append(QString("bsid(0x%1) ").arg(BSID(), 0, 16));
    if (HasMainID())
        str.append(QString("mainid(0x%1) ").arg(MainID(), 0, 16));
    if (HasASVC())
        str.append(QString("asvc(%1) ").arg(ASVC()));
    return str;
}

QString AdaptationFieldDataDescriptor::toString(void) const
{
    return QString("AdaptationFieldDataDescriptor  "
                   "adaptation_field_data_identifier(%1)")
        .arg(AdaptationFieldDataIdentifier());
}

QString DefaultAuthorityDescriptor::Authority(void) const
{
    return clippedLatin1(Bytes(), 2, DescriptorLength());
}

QString DefaultAuthorityDescriptor::toString(void) const
{
    return QString("DefaultAuthorityDescriptor: Authority(%1)").arg(Authority());
}

QString DVBContentIdentifierDescriptor::ContentId(void) const
{
    if (ContentLocation() != 0)
        return QString();
    QString crid = clippedLatin1(Bytes(), 4, lengthAt(Bytes(), 3));
    // The instance part after the last '#' names one showing, not the
    // programme.
    const int hash = crid.lastIndexOf('#');
    if (hash >= 0)
        crid.truncate(hash);
    return crid;
}

QString UKChannelListDescriptor::toString(void) const
{
    QString str = "UKChannelListDescriptor sid->chan_num: ";
    for (uint32_t i = 0; i < ChannelCount(); ++i)
    {
        if (i != 0)
            str.append(", ");
        str.append(QString("%1->%2").arg(ServiceID(i)).arg(ChannelNumber(i)));
    }
    return str;
}

QString OpenTVChannelListDescriptor::toString(void) const
{
    QString str = QString("OpenTVChannelListDescriptor region: %1 "
                          "sid->chan_num(id): ").arg(RegionID());
    for (uint32_t i = 0; i < ChannelCount(); ++i)
    {
        if (i != 0)
            str.append(", ");
        str.append(QString("%1->%2(%3)").arg(ServiceID(i))
                   .arg(ChannelNumber(i)).arg(ChannelID(i)));
    }
    return str;
}

// ---------------------------------------------------------------------------
// Genres

namespace {

struct GenreTable
{
    QMutex                   lock;
    QMap<uint32_t, QString>  texts;
    QAtomicInt               filled {0};
};

// Created when the library loads; filled on first use.
GenreTable g_genres;

struct GenreSource
{
    uint32_t    key;
    const char *text;
};

const GenreSource kGenres[] =
{
    { 0x10, QT_TRANSLATE_NOOP("(Categories)", "Movie") },
    { 0x20, QT_TRANSLATE_NOOP("(Categories)", "News") },
    { 0x21, QT_TRANSLATE_NOOP("(Categories)", "News/weather report") },
    { 0x22, QT_TRANSLATE_NOOP("(Categories)", "News magazine") },
    { 0x23, QT_TRANSLATE_NOOP("(Categories)", "Documentary") },
    { 0x24, QT_TRANSLATE_NOOP("(Categories)", "Intelligent Programs") },
    { 0x30, QT_TRANSLATE_NOOP("(Categories)", "Entertainment") },
    { 0x31, QT_TRANSLATE_NOOP("(Categories)", "Game Show") },
    { 0x32, QT_TRANSLATE_NOOP("(Categories)", "Variety Show") },
    { 0x33, QT_TRANSLATE_NOOP("(Categories)", "Talk Show") },
    { 0x40, QT_TRANSLATE_NOOP("(Categories)", "Sports") },
    { 0x41, QT_TRANSLATE_NOOP("(Categories)",
                              "Special Events (World Cup, World Series, etc)") },
    { 0x42, QT_TRANSLATE_NOOP("(Categories)", "Sports Magazines") },
    { 0x43, QT_TRANSLATE_NOOP("(Categories)", "Football (Soccer)") },
    { 0x44, QT_TRANSLATE_NOOP("(Categories)", "Tennis/Squash") },
    { 0x45, QT_TRANSLATE_NOOP("(Categories)", "Misc. Team Sports") },
    { 0x46, QT_TRANSLATE_NOOP("(Categories)", "Athletics") },
    { 0x47, QT_TRANSLATE_NOOP("(Categories)", "Motor Sport") },
    { 0x48, QT_TRANSLATE_NOOP("(Categories)", "Water Sport") },
    { 0x49, QT_TRANSLATE_NOOP("(Categories)", "Winter Sports") },
    { 0x4A, QT_TRANSLATE_NOOP("(Categories)", "Equestrian") },
    { 0x4B, QT_TRANSLATE_NOOP("(Categories)", "Martial Sports") },
    { 0x50, QT_TRANSLATE_NOOP("(Categories)", "Kids") },
    { 0x51, QT_TRANSLATE_NOOP("(Categories)", "Pre-School Children's Programs") },
    { 0x52, QT_TRANSLATE_NOOP("(Categories)", "Entertainment Programs for 6 to 14") },
    { 0x53, QT_TRANSLATE_NOOP("(Categories)", "Entertainment Programs for 10 to 16") },
    { 0x54, QT_TRANSLATE_NOOP("(Categories)", "Informational/Educational") },
    { 0x55, QT_TRANSLATE_NOOP("(Categories)", "Cartoons/Puppets") },
    { 0x60, QT_TRANSLATE_NOOP("(Categories)", "Music/Ballet/Dance") },
    { 0x61, QT_TRANSLATE_NOOP("(Categories)", "Rock/Pop") },
    { 0x62, QT_TRANSLATE_NOOP("(Categories)", "Classical Music") },
    { 0x63, QT_TRANSLATE_NOOP("(Categories)", "Folk Music") },
    { 0x64, QT_TRANSLATE_NOOP("(Categories)", "Jazz") },
    { 0x65, QT_TRANSLATE_NOOP("(Categories)", "Musical/Opera") },
    { 0x66, QT_TRANSLATE_NOOP("(Categories)", "Ballet") },
    { 0x70, QT_TRANSLATE_NOOP("(Categories)", "Arts/Culture") },
    { 0x71, QT_TRANSLATE_NOOP("(Categories)", "Performing Arts") },
    { 0x72, QT_TRANSLATE_NOOP("(Categories)", "Fine Arts") },
    { 0x73, QT_TRANSLATE_NOOP("(Categories)", "Religion") },
    { 0x74, QT_TRANSLATE_NOOP("(Categories)", "Popular Culture/Traditional Arts") },
    { 0x75, QT_TRANSLATE_NOOP("(Categories)", "Literature") },
    { 0x76, QT_TRANSLATE_NOOP("(Categories)", "Film/Cinema") },
    { 0x77, QT_TRANSLATE_NOOP("(Categories)", "Experimental Film/Video") },
    { 0x78, QT_TRANSLATE_NOOP("(Categories)", "Broadcasting/Press") },
    { 0x79, QT_TRANSLATE_NOOP("(Categories)", "New Media") },
    { 0x7A, QT_TRANSLATE_NOOP("(Categories)", "Arts/Culture Magazines") },
    { 0x7B, QT_TRANSLATE_NOOP("(Categories)", "Fashion") },
    { 0x80, QT_TRANSLATE_NOOP("(Categories)", "Social/Policical/Economics") },
    { 0x81, QT_TRANSLATE_NOOP("(Categories)", "Magazines/Reports/Documentary") },
    { 0x82, QT_TRANSLATE_NOOP("(Categories)", "Economics/Social Advisory") },
    { 0x83, QT_TRANSLATE_NOOP("(Categories)", "Remarkable People") },
    { 0x90, QT_TRANSLATE_NOOP("(Categories)", "Education/Science/Factual") },
    { 0x91, QT_TRANSLATE_NOOP("(Categories)", "Nature/animals/Environment") },
    { 0x92, QT_TRANSLATE_NOOP("(Categories)", "Technology/Natural Sciences") },
    { 0x93, QT_TRANSLATE_NOOP("(Categories)", "Medicine/Physiology/Psychology") },
    { 0x94, QT_TRANSLATE_NOOP("(Categories)", "Foreign Countries/Expeditions") },
    { 0x95, QT_TRANSLATE_NOOP("(Categories)", "Social/Spiritual Sciences") },
    { 0x96, QT_TRANSLATE_NOOP("(Categories)", "Further Education") },
    { 0x97, QT_TRANSLATE_NOOP("(Categories)", "Languages") },
    { 0xA0, QT_TRANSLATE_NOOP("(Categories)", "Leisure/Hobbies") },
    { 0xA1, QT_TRANSLATE_NOOP("(Categories)", "Tourism/Travel") },
    { 0xA2, QT_TRANSLATE_NOOP("(Categories)", "Handicraft") },
    { 0xA3, QT_TRANSLATE_NOOP("(Categories)", "Motoring") },
    { 0xA4, QT_TRANSLATE_NOOP("(Categories)", "Fitness & Health") },
    { 0xA5, QT_TRANSLATE_NOOP("(Categories)", "Cooking") },
    { 0xA6, QT_TRANSLATE_NOOP("(Categories)", "Advertizement/Shopping") },
    { 0xA7, QT_TRANSLATE_NOOP("(Categories)", "Gardening") },
    { 0xB0, QT_TRANSLATE_NOOP("(Categories)", "Original Language") },
    { 0xB1, QT_TRANSLATE_NOOP("(Categories)", "Black & White") },
    { 0xB2, QT_TRANSLATE_NOOP("(Categories)", "\"Unpublished\" Programs") },
    { 0xB3, QT_TRANSLATE_NOOP("(Categories)", "Live Broadcast") },
    { 0xF0, QT_TRANSLATE_NOOP("(Categories)", "Drama") },
};

struct MovieGenreSource
{
    uint32_t    key;
    const char *text;
    const char *comment;
};

const MovieGenreSource kMovieGenres[] =
{
    { 0x11, QT_TRANSLATE_NOOP("(Categories)", "Detective/Thriller"), nullptr },
    { 0x12, QT_TRANSLATE_NOOP("(Categories)", "Adventure/Western/War"), nullptr },
    { 0x13, QT_TRANSLATE_NOOP("(Categories)", "Science Fiction/Fantasy/Horror"), nullptr },
    { 0x14, QT_TRANSLATE_NOOP("(Categories)", "Comedy"), nullptr },
    { 0x15, QT_TRANSLATE_NOOP("(Categories)", "Soap/melodrama/folkloric"), nullptr },
    { 0x16, QT_TRANSLATE_NOOP("(Categories)", "Romance"), nullptr },
    { 0x17, QT_TRANSLATE_NOOP("(Categories)",
                              "Serious/Classical/Religious/Historical Movie/Drama"), nullptr },
    { 0x18, QT_TRANSLATE_NOOP("(Categories)", "Adult"), "Adult Movie" },
};

QString translateCategory(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("(Categories)", text, comment);
}

} // namespace

QMutex &content_genre_table_lock(void)
{
    return g_genres.lock;
}

void content_genre_table_init(void)
{
    QMutexLocker locker(&g_genres.lock);
    if (g_genres.filled.loadAcquire())
        return;

    const QString join = translateCategory("%1 - %2",
                                           "Category with subcategory display");
    const QString movie = translateCategory("Movie");
    for (const GenreSource &genre : kGenres)
    {
        g_genres.texts.insert(genre.key, translateCategory(genre.text));
        if (genre.key == 0x10)
        {
            for (const MovieGenreSource &sub : kMovieGenres)
            {
                g_genres.texts.insert(
                    sub.key, join.arg(movie, translateCategory(sub.text, sub.comment)));
            }
        }
    }
    g_genres.filled.storeRelease(1);
}

ProgramInfo::CategoryType ContentDescriptor::GetCategoryType(uint32_t i) const
{
    switch (Nibble1(i))
    {
        case 0x1: return ProgramInfo::kCategoryMovie;
        case 0x4: return ProgramInfo::kCategorySports;
        default:  return ProgramInfo::kCategoryTVShow;
    }
}

QString ContentDescriptor::GetDescription(uint32_t i) const
{
    if (!g_genres.filled.loadAcquire())
        content_genre_table_init();

    QMutexLocker locker(&g_genres.lock);
    auto it = g_genres.texts.constFind(Nibble(i));
    if (it != g_genres.texts.constEnd())
        return *it;
    // An unknown subcategory falls back to its category.
    it = g_genres.texts.constFind(Nibble1(i) << 4);
    if (it != g_genres.texts.constEnd())
        return *it;
    return QString();
}

QString ContentDescriptor::toString(void) const
{
    QString str = "ContentDescriptor: ";
    for (uint32_t i = 0; i < Count(); ++i)
    {
        str.append(QString("%1 : %2, ").arg(int(GetCategoryType(i)))
                   .arg(GetDescription(i)));
    }
    return str;
}
