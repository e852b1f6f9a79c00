#include "cc608decoder.h"

CC608Decoder::CC608Decoder(CC608Reader *reader) : m_reader(reader)
{
}

void CC608Decoder::FormatCCField(int tc, int field, int data)
{
    // Without a reader there is nobody to hand captions to.
    if (!m_reader)
        return;
    m_log.Record(QString("FormatCCField(%1, %2, 0x%3)")
                     .arg(tc).arg(field).arg(data & 0xffff, 4, 16, QChar('0')));
}

void CC608Decoder::FormatCCPair(int tc, int field0, int field1)
{
    if (!m_reader)
        return;
    m_log.Record(QString("FormatCCPair(%1, %2, %3)")
                     .arg(tc).arg(field0).arg(field1));
}

QString CC608Decoder::GetXDS(const QString &key) const
{
    m_log.Record(QString("GetXDS(%1)").arg(key));
    return m_xds.value(key);
}

void CC608Decoder::ServicesSeen(uint seconds, bool seen[4]) const
{
    m_log.Record(QString("ServicesSeen(%1)").arg(seconds));
    for (size_t i = 0; i < m_seen.size(); ++i)
        seen[i] = m_seen[i];
}

void CC608Decoder::DecodeVPS(const unsigned char * /*buf*/)
{
    m_log.Record("DecodeVPS");
}

void CC608Decoder::DecodeWSS(const unsigned char * /*buf*/)
{
    m_log.Record("DecodeWSS");
}

void CC608Decoder::ScriptXDS(const QString &key, const QString &value)
{
    m_xds[key] = value;
}

void CC608Decoder::ScriptServicesSeen(const std::array<bool, 4> &seen)
{
    m_seen = seen;
}
