#include "iptvtuningdata.h"

IPTVTuningData::IPTVTuningData(const QString &data_url, uint data_bitrate,
                               FECType fec_type,
                               const QString &fec_url0, uint fec_bitrate0,
                               const QString &fec_url1, uint fec_bitrate1)
    : m_dataUrl(data_url), m_fecType(fec_type),
      m_fecUrl0(fec_url0), m_fecUrl1(fec_url1),
      m_bitrate{data_bitrate, fec_bitrate0, fec_bitrate1}
{
}

uint IPTVTuningData::GetBitrate(uint i) const
{
    return i < 3 ? m_bitrate[i] : 0;
}

QString IPTVTuningData::GetFECTypeString(uint i) const
{
    if (i == 0)
        return "data";
    if (i > 2)
        return QString();
    switch (m_fecType)
    {
        case kRFC2733:   return QString("rfc2733-%1").arg(i);
        case kRFC5109:   return QString("rfc5109-%1").arg(i);
        case kSMPTE2022: return QString("smpte2022-%1").arg(i);
        case kNone:
        default:         return QString();
    }
}

QString IPTVTuningData::GetDeviceName(void) const
{
    return QString("[data]%1[fectype]%2[fec0]%3[fec1]%4")
        .arg(m_dataUrl.toString(), GetFECTypeString(1),
             m_fecUrl0.toString(), m_fecUrl1.toString());
}
