#include "cc708decoder.h"

CC708Decoder::CC708Decoder(CC708Reader *reader) : m_reader(reader)
{
}

void CC708Decoder::AddBytePair(uint type, uint byte1, uint byte2)
{
    m_log.Record(QString("AddBytePair(%1, 0x%2, 0x%3)")
                     .arg(type).arg(byte1 & 0xff, 2, 16, QChar('0'))
                     .arg(byte2 & 0xff, 2, 16, QChar('0')));
}

void CC708Decoder::EndPacket(void)
{
    // A packet is parsed only for a reader.
    if (!m_reader)
        return;
    m_log.Record("EndPacket");
}

void CC708Decoder::ServicesSeen(uint seconds, bool seen[64]) const
{
    m_log.Record(QString("ServicesSeen(%1)").arg(seconds));
    seen[0] = false;
    for (size_t i = 1; i < m_seen.size(); ++i)
        seen[i] = m_seen[i];
}

void CC708Decoder::ScriptServicesSeen(const std::array<bool, 64> &seen)
{
    m_seen = seen;
}
