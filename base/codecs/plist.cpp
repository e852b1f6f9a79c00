#include "codecs/plist.h"

#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QDateTime>
#include <QXmlStreamWriter>

#include "logging/zorvlogging.h"

namespace
{
constexpr int kHeaderSize  = 8;
constexpr int kTrailerSize = 26;

// Containers nest no deeper than this; real documents stay far below.
constexpr int kMaxDepth = 256;

// Values the tree may hold per byte of input. Without shared containers a
// document has at most one value per byte, since every value but the root
// costs a reference of at least one byte.
constexpr quint64 kNodesPerByte = 4;

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC, the epoch of
// binary property lists.
constexpr qint64 kPListEpochMSecs = Q_INT64_C(978307200000);

// Dates further out than this many milliseconds are not dates.
constexpr double kMaxDateMSecs = 8.0e15;

const quint8 kMarkerNull    = 0x00;
const quint8 kMarkerFalse   = 0x08;
const quint8 kMarkerTrue    = 0x09;
const quint8 kMarkerInt     = 0x10;
const quint8 kMarkerReal    = 0x20;
const quint8 kMarkerDate    = 0x33;
const quint8 kMarkerData    = 0x40;
const quint8 kMarkerASCII   = 0x50;
const quint8 kMarkerUnicode = 0x60;
const quint8 kMarkerArray   = 0xA0;
const quint8 kMarkerSet     = 0xC0;
const quint8 kMarkerDict    = 0xD0;

const char kPListDTD[] =
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

// XML 1.0 cannot carry most control characters, U+FFFE and U+FFFF, or a
// surrogate without its partner, and the stream writer either drops the
// rest of the text at such a character or breaks the document. Strings
// from a property list may hold any of them: each becomes U+FFFD.
QString XmlText(const QString &text)
{
    QString out = text;
    for (int i = 0; i < out.size(); ++i)
    {
        const ushort c = out.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < out.size() &&
            QChar::isLowSurrogate(out.at(i + 1).unicode()))
        {
            ++i;
            continue;
        }
        const bool allowed = c == 0x09 || c == 0x0A || c == 0x0D ||
                             (c >= 0x20 && c < 0xD800) ||
                             (c >= 0xE000 && c < 0xFFFE);
        if (!allowed)
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}
} // namespace

#define LOC QString("PList: ")

PList::PList(const QByteArray &data)
{
    ParseBinaryPList(data);
}

QVariant PList::GetValue(const QString &key)
{
    if (m_result.userType() != QMetaType::QVariantMap)
        return QVariant();

    const QVariantMap map = m_result.toMap();
    auto it = map.constFind(key);
    return it == map.constEnd() ? QVariant() : it.value();
}

QString PList::ToString(void)
{
    QByteArray res;
    QBuffer buf(&res);
    buf.open(QBuffer::WriteOnly);
    if (!ToXML(&buf))
        return QString();
    return QString::fromUtf8(res);
}

bool PList::ToXML(QIODevice *device)
{
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeDTD(kPListDTD);
    xml.writeStartElement("plist");
    xml.writeAttribute("version", "1.0");
    const bool success = ToXML(m_result, xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    if (!success)
        LOG(VB_GENERAL, LOG_WARNING, LOC + "Invalid result.");
    return success;
}

bool PList::ToXML(const QVariant &data, QXmlStreamWriter &xml)
{
    switch (data.userType())
    {
        case QMetaType::QVariantMap:
            DictToXML(data, xml);
            break;
        case QMetaType::QVariantList:
            ArrayToXML(data, xml);
            break;
        case QMetaType::Double:
            xml.writeTextElement("real", QString::number(data.toDouble(), 'f', 6));
            break;
        case QMetaType::QByteArray:
            xml.writeTextElement("data", QString::fromLatin1(data.toByteArray().toBase64()));
            break;
        case QMetaType::ULongLong:
            xml.writeTextElement("integer", QString::number(data.toULongLong()));
            break;
        case QMetaType::QString:
            xml.writeTextElement("string", XmlText(data.toString()));
            break;
        case QMetaType::QDateTime:
            xml.writeTextElement("date", data.toDateTime().toString("yyyy-MM-dd'T'hh:mm:ss"));
            break;
        case QMetaType::Bool:
            xml.writeEmptyElement(data.toBool() ? "true" : "false");
            break;
        default:
            LOG(VB_GENERAL, LOG_WARNING, LOC + "Unknown type.");
            return false;
    }
    return true;
}

void PList::DictToXML(const QVariant &data, QXmlStreamWriter &xml)
{
    xml.writeStartElement("dict");
    const QVariantMap map = data.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
    {
        xml.writeStartElement("key");
        xml.writeCharacters(XmlText(it.key()));
        xml.writeEndElement();
        ToXML(it.value(), xml);
    }
    xml.writeEndElement();
}

void PList::ArrayToXML(const QVariant &data, QXmlStreamWriter &xml)
{
    xml.writeStartElement("array");
    const QVariantList list = data.toList();
    for (const QVariant &item : list)
        ToXML(item, xml);
    xml.writeEndElement();
}

quint64 PList::BytesLeft(const quint8 *p) const
{
    return (p && p < m_end) ? static_cast<quint64>(m_end - p) : 0;
}

void PList::ParseBinaryPList(const QByteArray &data)
{
    m_result = QVariant();

    const qint64 size = data.size();
    if (size < kHeaderSize + kTrailerSize)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("Binary: size %1, startswith '%2'")
        .arg(size).arg(QString::fromLatin1(data.left(8))));

    if (!data.startsWith("bplist") || data[6] != '0' || data[7] != '0')
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Unrecognised start sequence. Corrupt?");
        return;
    }

    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Parsing binary plist (%1 bytes)")
        .arg(size));

    m_data = reinterpret_cast<const quint8 *>(data.constData());
    m_end  = m_data + size;

    const quint8 *trailer = m_end - kTrailerSize;
    m_offsetSize = trailer[0];
    m_parmSize   = trailer[1];
    m_numObjs    = GetBinaryUInt(trailer + 2, 8);
    m_rootObj    = GetBinaryUInt(trailer + 10, 8);
    const quint64 tableOffset = GetBinaryUInt(trailer + 18, 8) & 0xFFFFFFFFULL;
    m_offsetTable = (tableOffset < static_cast<quint64>(size))
                    ? m_data + tableOffset : nullptr;

    LOG(VB_GENERAL, LOG_DEBUG, LOC +
        QString("numObjs: %1 parmSize: %2 offsetSize: %3 rootObj: %4"
                "offset_tindex: %5").arg(m_numObjs).arg(m_parmSize)
            .arg(m_offsetSize).arg(m_rootObj).arg(tableOffset));

    if (m_numObjs && m_parmSize && m_offsetSize)
    {
        m_nodeBudget = kNodesPerByte * static_cast<quint64>(size) + 1024;
        ParseBinaryNode(m_rootObj, m_result);
        LOG(VB_GENERAL, LOG_INFO, LOC + "Parse complete.");
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Error parsing binary plist. Corrupt?");
    }

    // Nothing of the input is kept: the tree owns copies.
    m_parsed.clear();
    m_parseStack.clear();
    m_nodeBudget = 0;
    m_budgetSpent = false;
    m_data = m_end = m_offsetTable = nullptr;
}

// Every value placed in the tree costs its share of the budget: a
// placeholder for a cycle, a missing object or a cut container as much as
// a real value, and a reused container all its members again. Otherwise a
// few containers of placeholders multiply into millions of values.
bool PList::TakeBudget(quint64 nodes)
{
    if (!m_budgetSpent && nodes <= m_nodeBudget)
    {
        m_nodeBudget -= nodes;
        return true;
    }
    if (!m_budgetSpent)
        LOG(VB_GENERAL, LOG_ERR, LOC + "Too many values. Corrupt?");
    m_budgetSpent = true;
    return false;
}

bool PList::ParseBinaryNode(quint64 num, QVariant &value)
{
    value = QVariant();
    auto cached = m_parsed.constFind(num);
    if (cached != m_parsed.constEnd())
    {
        if (!TakeBudget(cached->nodes))
            return false;
        value = cached->value;
        return true;
    }

    if (!TakeBudget(1))  // this value itself, whatever it turns out to be
        return false;
    const quint64 budgetBefore = m_nodeBudget + 1;

    const quint8 *data = GetBinaryObject(num);
    if (!data)
        return true;

    if (m_parseStack.contains(num))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Object %1 contains itself.").arg(num));
        return true;
    }
    if (m_parseStack.size() >= kMaxDepth)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Objects nested too deeply.");
        return true;
    }
    m_parseStack.push_back(num);

    QVariant result;
    switch (*data & 0xF0)
    {
        case kMarkerNull:
            if (*data == kMarkerFalse)
                result = QVariant(false);
            else if (*data == kMarkerTrue)
                result = QVariant(true);
            break;
        case kMarkerInt:
            result = ParseBinaryUInt(data);
            break;
        case kMarkerReal:
            result = ParseBinaryReal(data);
            break;
        case kMarkerDate & 0xF0:
            result = ParseBinaryDate(data);
            break;
        case kMarkerData:
            result = ParseBinaryData(data);
            break;
        case kMarkerASCII:
            result = ParseBinaryString(data);
            break;
        case kMarkerUnicode:
            result = ParseBinaryUnicode(data);
            break;
        case kMarkerArray:
        case kMarkerSet:
            result = ParseBinaryArray(data);
            break;
        case kMarkerDict:
            result = ParseBinaryDict(data);
            break;
        default:
            break;
    }

    m_parseStack.pop_back();
    m_parsed.insert(num, ParsedObject { result, budgetBefore - m_nodeBudget });
    value = result;
    return true;
}

const quint8 *PList::GetBinaryObject(quint64 num)
{
    if (num >= m_numObjs || !m_offsetTable || !m_offsetSize)
        return nullptr;

    // The entry and the object must both lie inside the data; the index
    // is checked before it is multiplied so nothing can wrap around.
    const quint64 tableLeft = BytesLeft(m_offsetTable);
    if (num >= tableLeft / m_offsetSize)
        return nullptr;
    const quint8 *entry = m_offsetTable + num * m_offsetSize;
    const quint64 offset = GetBinaryUInt(entry, m_offsetSize);

    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("GetBinaryObject num %1, "
        "offsize %2 offset %3").arg(num).arg(m_offsetSize).arg(offset));

    if (offset >= static_cast<quint64>(m_end - m_data))
        return nullptr;
    return m_data + offset;
}

quint64 PList::GetBinaryUInt(const quint8 *p, quint64 size)
{
    switch (size)
    {
        case 1:
            return p[0];
        case 2:
            return (static_cast<quint64>(p[0]) << 8) | p[1];
        case 3:
            return (static_cast<quint64>(p[0]) << 16) |
                   (static_cast<quint64>(p[1]) << 8) | p[2];
        case 4:
            return (static_cast<quint64>(p[0]) << 24) |
                   (static_cast<quint64>(p[1]) << 16) |
                   (static_cast<quint64>(p[2]) << 8) | p[3];
        case 8:
        {
            quint64 v = 0;
            for (int i = 0; i < 8; ++i)
                v = (v << 8) | p[i];
            return v;
        }
        default:
            return 0;
    }
}

// Reads the count that follows a marker and moves past it. Fails when the
// count's own bytes lie beyond the data.
bool PList::GetBinaryCount(const quint8 **data, quint64 &count) const
{
    const quint8 *p = *data;
    count = *p & 0x0F;
    ++p;
    if (count == 0x0F)
    {
        count = 0;
        if (BytesLeft(p) < 1)
            return false;
        if ((*p & 0xF0) == kMarkerInt)
        {
            const quint64 width = 1ULL << (*p & 0x0F);
            if (BytesLeft(p + 1) < width)
                return false;
            count = GetBinaryUInt(p + 1, width);
            p += 1 + width;
        }
    }
    *data = p;
    return true;
}

QVariant PList::ParseBinaryUInt(const quint8 *data)
{
    const quint64 size = 1ULL << (*data & 0x0F);
    quint64 result = 0;
    if (size == 1 || size == 2 || size == 4 || size == 8)
    {
        if (BytesLeft(data + 1) < size)
            return QVariant();
        result = GetBinaryUInt(data + 1, size);
    }
    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("UInt: %1").arg(result));
    return QVariant(static_cast<qulonglong>(result));
}

QVariant PList::ParseBinaryReal(const quint8 *data)
{
    const quint64 size = 1ULL << (*data & 0x0F);
    double result = 0.0;
    if (size == 4 || size == 8)
    {
        if (BytesLeft(data + 1) < size)
            return QVariant();
        const quint64 bits = GetBinaryUInt(data + 1, size);
        if (size == 4)
        {
            const auto b32 = static_cast<quint32>(bits);
            float f = 0.0F;
            memcpy(&f, &b32, sizeof(f));
            result = f;
        }
        else
        {
            memcpy(&result, &bits, sizeof(result));
        }
    }
    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("Real: %1").arg(result, 0, 'f', 6));
    return QVariant(result);
}

QVariant PList::ParseBinaryDate(const quint8 *data)
{
    QDateTime result;
    if (*data != kMarkerDate)
        return QVariant(result);
    if (BytesLeft(data + 1) < 8)
        return QVariant();

    const quint64 bits = GetBinaryUInt(data + 1, 8);
    double seconds = 0.0;
    memcpy(&seconds, &bits, sizeof(seconds));

    const double msecs = std::round(seconds * 1000.0);
    if (std::isfinite(msecs) && std::fabs(msecs) < kMaxDateMSecs)
    {
        result = QDateTime::fromMSecsSinceEpoch(
            kPListEpochMSecs + static_cast<qint64>(msecs), Qt::LocalTime);
    }
    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("Date: %1")
        .arg(result.toString(Qt::ISODate)));
    return QVariant(result);
}

QVariant PList::ParseBinaryData(const quint8 *data)
{
    quint64 count = 0;
    if (!GetBinaryCount(&data, count) || count > BytesLeft(data))
        return QVariant();

    QByteArray result(reinterpret_cast<const char *>(data), static_cast<int>(count));
    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("Data: Size %1 (count %2)")
        .arg(result.size()).arg(count));
    return QVariant(result);
}

QVariant PList::ParseBinaryString(const quint8 *data)
{
    quint64 count = 0;
    if (!GetBinaryCount(&data, count) || count > BytesLeft(data))
        return QVariant();

    const QString result = QString::fromLatin1(reinterpret_cast<const char *>(data),
                                               static_cast<int>(count));
    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("ASCII String: %1").arg(result));
    return QVariant(result);
}

QVariant PList::ParseBinaryUnicode(const quint8 *data)
{
    quint64 count = 0;
    if (!GetBinaryCount(&data, count) || count > BytesLeft(data) / 2)
        return QVariant();

    QString result(static_cast<int>(count), Qt::Uninitialized);
    QChar *out = result.data();
    for (quint64 i = 0; i < count; ++i)
        out[i] = QChar(static_cast<ushort>((data[i * 2] << 8) | data[i * 2 + 1]));

    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("Unicode: %1").arg(result));
    return QVariant(result);
}

QVariant PList::ParseBinaryArray(const quint8 *data)
{
    quint64 count = 0;
    if (!GetBinaryCount(&data, count) || count > BytesLeft(data) / m_parmSize)
        return QVariant();

    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("Array: Size %1").arg(count));

    QVariantList result;
    result.reserve(static_cast<int>(count));
    for (quint64 i = 0; i < count; ++i)
    {
        const quint64 ref = GetBinaryUInt(data + i * m_parmSize, m_parmSize);
        QVariant item;
        if (!ParseBinaryNode(ref, item))
            break;
        result.append(item);
    }
    return QVariant(result);
}

QVariant PList::ParseBinaryDict(const quint8 *data)
{
    quint64 count = 0;
    if (!GetBinaryCount(&data, count) ||
        count > BytesLeft(data) / m_parmSize / 2)
        return QVariant();

    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("Dict: Size %1").arg(count));

    QVariantMap result;
    const quint8 *values = data + count * m_parmSize;
    for (quint64 i = 0; i < count; ++i)
    {
        const quint64 keyRef = GetBinaryUInt(data + i * m_parmSize, m_parmSize);
        const quint64 valRef = GetBinaryUInt(values + i * m_parmSize, m_parmSize);
        QVariant key;
        QVariant value;
        if (!ParseBinaryNode(keyRef, key) || !ParseBinaryNode(valRef, value))
            break;

        switch (key.userType())
        {
            case QMetaType::QString:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Bool:
            case QMetaType::QDateTime:
            case QMetaType::QByteArray:
                break;
            default:
                LOG(VB_GENERAL, LOG_ERR, LOC + "Invalid dictionary key type.");
                return QVariant(result);
        }
        result.insert(key.toString(), value);
    }
    return QVariant(result);
}
