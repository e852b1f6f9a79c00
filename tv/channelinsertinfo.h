#ifndef CHANNELINSERTINFO_H
#define CHANNELINSERTINFO_H

// One channel (service) a scan found on a transport, with the ids the
// broadcast tables gave it and the tables it was seen in.

#include <QString>

#include <cstdint>
#include <vector>

#include "zorvtvexp.h"

class ZTV_PUBLIC ChannelInsertInfo
{
  public:
    ChannelInsertInfo(void) = default;
    ChannelInsertInfo(
        uint32_t _mplex_id, uint32_t _source_id, uint32_t _channel_id,
        const QString &_callsign, const QString &_service_name,
        const QString &_chan_num,
        uint32_t _service_id, uint32_t _atsc_major_channel,
        uint32_t _atsc_minor_channel,
        bool _use_on_air_guide, bool _hidden, bool _hidden_in_guide,
        const QString &_freqid, const QString &_icon,
        const QString &_tvformat, const QString &_xmltvid,
        uint32_t _pat_tsid, uint32_t _vct_tsid, uint32_t _vct_chan_tsid,
        uint32_t _sdt_tsid, uint32_t _orig_netid, uint32_t _netid,
        const QString &_si_standard,
        bool _in_channels_conf, bool _in_pat, bool _in_pmt, bool _in_vct,
        bool _in_nit, bool _in_sdt, bool _is_encrypted,
        bool _is_data_service, bool _is_audio_service, bool _is_opencable,
        bool _could_be_opencable,
        int _decryption_status,
        const QString &_default_authority);

    ChannelInsertInfo(const ChannelInsertInfo &other) { *this = other; }
    ChannelInsertInfo &operator=(const ChannelInsertInfo &other);

    // One channelscan_channel row of the scan and transport.
    bool SaveScan(uint scanid, uint transportid) const;

    // Fills this record's gaps from other; set flags stay set.
    void ImportExtraInfo(const ChannelInsertInfo &other);

    bool IsSameChannel(const ChannelInsertInfo &other,
                       bool relaxed = false) const;

  public:
    uint32_t mplex_id           {0};
    uint32_t source_id          {0};
    uint32_t channel_id         {0};
    QString  callsign;
    QString  service_name;
    QString  chan_num;
    uint32_t service_id         {0};
    uint32_t atsc_major_channel {0};
    uint32_t atsc_minor_channel {0};
    bool     use_on_air_guide   {false};
    bool     hidden             {false};
    bool     hidden_in_guide    {false};
    QString  freqid;
    QString  icon;
    QString  tvformat;
    QString  xmltvid;
    QString  default_authority;
    uint32_t pat_tsid           {0};
    uint32_t vct_tsid           {0};
    uint32_t vct_chan_tsid      {0};
    uint32_t sdt_tsid           {0};
    uint32_t orig_netid         {0};
    uint32_t netid              {0};
    QString  si_standard;
    bool     in_channels_conf   {false};
    bool     in_pat             {false};
    bool     in_pmt             {false};
    bool     in_vct             {false};
    bool     in_nit             {false};
    bool     in_sdt             {false};
    bool     is_encrypted       {false};
    bool     is_data_service    {false};
    bool     is_audio_service   {false};
    bool     is_opencable       {false};
    bool     could_be_opencable {false};
    int      decryption_status  {0};
};

using ChannelInsertInfoList = std::vector<ChannelInsertInfo>;

#endif // CHANNELINSERTINFO_H
