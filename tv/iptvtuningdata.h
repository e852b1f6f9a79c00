#ifndef IPTVTUNINGDATA_H
#define IPTVTUNINGDATA_H

// The URLs through which one IPTV channel is received: the data stream and
// up to two forward-error-correction streams, each with its bitrate.

#include <QString>
#include <QUrl>

#include "zorvtvexp.h"

class ZTV_PUBLIC IPTVTuningData
{
  public:
    enum FECType
    {
        kNone      = 0,
        kRFC2733   = 1,
        kRFC5109   = 2,
        kSMPTE2022 = 3,
    };

    IPTVTuningData(void) = default;
    IPTVTuningData(const QString &data_url, uint data_bitrate,
                   FECType fec_type,
                   const QString &fec_url0, uint fec_bitrate0,
                   const QString &fec_url1, uint fec_bitrate1);
    IPTVTuningData(const IPTVTuningData &other) = default;
    IPTVTuningData &operator=(const IPTVTuningData &other) = default;

    QUrl    GetDataURL(void) const { return m_dataUrl; }
    QUrl    GetFECURL0(void) const { return m_fecUrl0; }
    QUrl    GetFECURL1(void) const { return m_fecUrl1; }
    FECType GetFECType(void) const { return m_fecType; }
    // Index 0 the data stream, 1 and 2 the FEC streams; 0 for any other.
    uint    GetBitrate(uint i) const;
    // "data" for 0; "rfc2733-1" and the like for 1 and 2, null without FEC.
    QString GetFECTypeString(uint i) const;
    QString GetDeviceName(void) const;

  private:
    QUrl    m_dataUrl;
    FECType m_fecType {kNone};
    QUrl    m_fecUrl0;
    QUrl    m_fecUrl1;
    uint    m_bitrate[3] {0, 0, 0};
};

#endif // IPTVTUNINGDATA_H
