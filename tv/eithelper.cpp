#include "eithelper.h"

void EITHelper::AddEIT(uint32_t atsc_major, uint32_t atsc_minor,
                       const EventInformationTable * /*eit*/)
{
    Received(QString("AddEIT ATSC %1.%2").arg(atsc_major).arg(atsc_minor));
}

void EITHelper::AddETT(uint32_t atsc_major, uint32_t atsc_minor,
                       const ExtendedTextTable * /*ett*/)
{
    Received(QString("AddETT %1.%2").arg(atsc_major).arg(atsc_minor));
}

void EITHelper::AddEIT(const DVBEventInformationTable * /*eit*/)
{
    Received("AddEIT DVB");
}

void EITHelper::AddEIT(const PremiereContentInformationTable * /*cit*/)
{
    Received("AddEIT Premiere");
}

uint32_t EITHelper::GetGPSOffset(void) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return uint32_t(-m_gpsOffset);
}

void EITHelper::SetGPSOffset(uint32_t seconds)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_gpsOffset = -int32_t(seconds);
}

QStringList EITHelper::ReceivedTables(void) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_received;
}

void EITHelper::Received(const QString &what)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_received.append(what);
}
