#include "cc608reader.h"

CC608Reader::CC608Reader(ZorvPlayer * /*parent*/)
{
}

void CC608Reader::AddTextData(unsigned char *buf, int len, int64_t timecode,
                              char type)
{
    QString text = buf && len > 0
        ? QString::fromLatin1(reinterpret_cast<const char *>(buf), len)
        : QString();
    m_log.Record(QString("AddTextData(%1, %2, %3, %4)")
                     .arg(text).arg(len).arg(timecode).arg(int(type)));
}
