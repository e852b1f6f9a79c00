#include "iptvtuningdata.h"

#include "network/urlmask.h"

IPTVTuningData::IPTVTuningData(const QString &data_url, uint data_bitrate,
                               FECType fec_type,
                               const QString &fec_url0, uint fec_bitrate0,
                               const QString &fec_url1, uint fec_bitrate1)
    : m_dataUrl(data_url), m_fecType(fec_type),
      m_fecUrl0(fec_url0), m_fecUrl1(fec_url1),
      m_bitrate{data_bitrate, fec_bitrate0, fec_bitrate1}
{
}

IPTVTuningData::IPTVTuningData(const QString &data_url, uint data_bitrate,
                               const QString &fec_type,
                               const QString &fec_url0, uint fec_bitrate0,
                               const QString &fec_url1, uint fec_bitrate1)
    : m_dataUrl(data_url),
      m_fecUrl0(fec_url0), m_fecUrl1(fec_url1),
      m_bitrate{data_bitrate, fec_bitrate0, fec_bitrate1}
{
    const QString type = fec_type.toLower();
    if (type == "rfc2733")
        m_fecType = FECRFC2733;
    else if (type == "rfc5109")
        m_fecType = FECRFC5109;
    else if (type == "smpte2022")
        m_fecType = FECSMPTE2022;
    else
    {
        m_fecUrl0.clear();
        m_fecUrl1.clear();
    }
}

QUrl IPTVTuningData::GetURL(uint i) const
{
    switch (i)
    {
        case 0:  return m_dataUrl;
        case 1:  return m_fecUrl0;
        case 2:  return m_fecUrl1;
        default: return QUrl();
    }
}

uint IPTVTuningData::GetBitrate(uint i) const
{
    return i < 3 ? m_bitrate[i] : 0;
}

QString IPTVTuningData::GetFECTypeString(uint i) const
{
    if (i == 0)
        return "data";
    switch (m_fecType)
    {
        case FECRFC2733:   return QString("rfc2733-%1").arg(i);
        case FECRFC5109:   return QString("rfc5109-%1").arg(i);
        case FECSMPTE2022: return QString("smpte2022-%1").arg(i);
        case FECNone:
        default:           return QString("");
    }
}

QString IPTVTuningData::GetDeviceKey(void) const
{
    return m_dataUrl.toString();
}

QString IPTVTuningData::GetDeviceName(void) const
{
    return QString("[data]%1[fectype]%2[fec0]%3[fec1]%4")
        .arg(m_dataUrl.toString(), GetFECTypeString(1),
             m_fecUrl0.toString(), m_fecUrl1.toString());
}

QString IPTVTuningData::GetDeviceNameForLog(void) const
{
    return QString("[data]%1[fectype]%2[fec0]%3[fec1]%4")
        .arg(MaskUrlSecrets(m_dataUrl.toString()), GetFECTypeString(1),
             MaskUrlSecrets(m_fecUrl0.toString()),
             MaskUrlSecrets(m_fecUrl1.toString()));
}

bool IPTVTuningData::IsHLS(void) const
{
    return m_dataUrl.scheme().startsWith("http") && m_dataUrl.isValid();
}

bool IPTVTuningData::IsValid(void) const
{
    return IsHLS() || m_dataUrl.port() != -1;
}
