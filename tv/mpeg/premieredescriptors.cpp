#include "mpeg/premieredescriptors.h"

#include "mpeg/dvbtables.h"

PremiereContentTransmissionDescriptor::PremiereContentTransmissionDescriptor(
    const unsigned char *data, int len)
    : MPEGDescriptor(data, len, DescriptorID::kPremiereContentTransmission)
{
    if (_data && !ParseTransmissions())
        Invalidate();
}

bool PremiereContentTransmissionDescriptor::ParseTransmissions(void)
{
    m_transmissionCount = 0;
    m_dateLoop.clear();
    m_timeLoop.clear();
    if (!_data)
        return false;

    // Groups end at the end of the descriptor. A time cut short by it, or
    // by its group's loop length, is not taken: its bytes would belong to
    // the next group.
    const uint32_t end = DescriptorLength() + 2;
    uint32_t p = 8;
    while (p + 6 <= end)
    {
        const uint32_t loopLength = _data[p + 2];
        for (uint32_t index = 0;
             index + 3 <= loopLength && p + 3 + index + 3 <= end; index += 3)
        {
            m_dateLoop.push_back(_data + p);
            m_timeLoop.push_back(_data + p + 3 + index);
            m_transmissionCount++;
        }
        p += loopLength + 3;
    }
    return true;
}

QDateTime PremiereContentTransmissionDescriptor::StartTimeUTC(uint32_t i) const
{
    if (i >= m_transmissionCount)
        return QDateTime();
    const unsigned char dvbTime[5] = {
        m_dateLoop[i][0], m_dateLoop[i][1],
        m_timeLoop[i][0], m_timeLoop[i][1], m_timeLoop[i][2] };
    return dvbdate2qt(dvbTime);
}
