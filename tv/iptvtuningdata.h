#ifndef IPTVTUNINGDATA_H
#define IPTVTUNINGDATA_H

// How one IPTV channel is received: the URL of the data stream and up to
// two forward-error-correction streams, each with its bitrate. Besides the
// URLs it derives the key under which all users of one source share a
// stream handler, and the one-line name used in logs and for equality.

#include <QString>
#include <QUrl>

#include "zorvtvexp.h"

class ZTV_PUBLIC IPTVTuningData
{
  public:
    enum FECType
    {
        FECNone      = 0,
        FECRFC2733   = 1,
        FECRFC5109   = 2,
        FECSMPTE2022 = 3,
    };

    IPTVTuningData(void) = default;
    IPTVTuningData(const QString &data_url, uint data_bitrate,
                   FECType fec_type,
                   const QString &fec_url0, uint fec_bitrate0,
                   const QString &fec_url1, uint fec_bitrate1);
    // The FEC type as the channel rows store it ("rfc2733" ...), in any
    // letter case; an unknown text means no FEC and drops both FEC URLs.
    IPTVTuningData(const QString &data_url, uint data_bitrate,
                   const QString &fec_type,
                   const QString &fec_url0, uint fec_bitrate0,
                   const QString &fec_url1, uint fec_bitrate1);
    IPTVTuningData(const IPTVTuningData &other) = default;
    IPTVTuningData &operator=(const IPTVTuningData &other) = default;

    bool operator==(const IPTVTuningData &other) const
    {
        return GetDeviceName() == other.GetDeviceName();
    }
    bool operator!=(const IPTVTuningData &other) const
    {
        return !(*this == other);
    }

    QUrl    GetDataURL(void) const { return m_dataUrl; }
    QUrl    GetFECURL0(void) const { return m_fecUrl0; }
    QUrl    GetFECURL1(void) const { return m_fecUrl1; }
    FECType GetFECType(void) const { return m_fecType; }

    // URL slots: 0 the data stream, 1 and 2 the FEC streams.
    static uint GetURLCount(void) { return 3; }
    QUrl    GetURL(uint i) const;
    uint    GetBitrate(uint i) const;
    // "data" for slot 0; "rfc2733-1" and the like for 1 and 2, an empty
    // text without FEC.
    QString GetFECTypeString(uint i) const;

    // The data URL's full text: every source with its own URL gets its own
    // stream handler, so two tuners of one device told apart by path never
    // share one stream.
    QString GetDeviceKey(void) const;
    QString GetDeviceName(void) const;
    // The device name with passwords and queries masked, for log lines.
    QString GetDeviceNameForLog(void) const;

    bool    IsHLS(void) const;
    bool    IsValid(void) const;

  private:
    QUrl    m_dataUrl;
    FECType m_fecType {FECNone};
    QUrl    m_fecUrl0;
    QUrl    m_fecUrl1;
    uint    m_bitrate[3] {0, 0, 0};
};

#endif // IPTVTUNINGDATA_H
