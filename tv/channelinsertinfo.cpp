#include "channelinsertinfo.h"

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"

namespace
{
// Records travel between scanner threads: no two share text storage.
QString ownCopy(const QString &text)
{
    if (text.isNull())
        return QString();
    return QString(text.constData(), text.size());
}

// The stored column is a small signed integer; the session's empty
// sql_mode would clamp a larger id without a word.
const uint32_t kMaxMplexColumn = 32767;
} // namespace

ChannelInsertInfo::ChannelInsertInfo(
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
    const QString &_default_authority)
    : mplex_id(_mplex_id), source_id(_source_id), channel_id(_channel_id),
      callsign(ownCopy(_callsign)), service_name(ownCopy(_service_name)),
      chan_num(ownCopy(_chan_num)),
      service_id(_service_id), atsc_major_channel(_atsc_major_channel),
      atsc_minor_channel(_atsc_minor_channel),
      use_on_air_guide(_use_on_air_guide), hidden(_hidden),
      hidden_in_guide(_hidden_in_guide),
      freqid(ownCopy(_freqid)), icon(ownCopy(_icon)),
      tvformat(ownCopy(_tvformat)), xmltvid(ownCopy(_xmltvid)),
      default_authority(ownCopy(_default_authority)),
      pat_tsid(_pat_tsid), vct_tsid(_vct_tsid), vct_chan_tsid(_vct_chan_tsid),
      sdt_tsid(_sdt_tsid), orig_netid(_orig_netid), netid(_netid),
      si_standard(ownCopy(_si_standard)),
      in_channels_conf(_in_channels_conf), in_pat(_in_pat), in_pmt(_in_pmt),
      in_vct(_in_vct), in_nit(_in_nit), in_sdt(_in_sdt),
      is_encrypted(_is_encrypted), is_data_service(_is_data_service),
      is_audio_service(_is_audio_service), is_opencable(_is_opencable),
      could_be_opencable(_could_be_opencable),
      decryption_status(_decryption_status)
{
}

ChannelInsertInfo &ChannelInsertInfo::operator=(const ChannelInsertInfo &other)
{
    if (this == &other)
        return *this;

    mplex_id           = other.mplex_id;
    source_id          = other.source_id;
    channel_id         = other.channel_id;
    callsign           = ownCopy(other.callsign);
    service_name       = ownCopy(other.service_name);
    chan_num           = ownCopy(other.chan_num);
    service_id         = other.service_id;
    atsc_major_channel = other.atsc_major_channel;
    atsc_minor_channel = other.atsc_minor_channel;
    use_on_air_guide   = other.use_on_air_guide;
    hidden             = other.hidden;
    hidden_in_guide    = other.hidden_in_guide;
    freqid             = ownCopy(other.freqid);
    icon               = ownCopy(other.icon);
    tvformat           = ownCopy(other.tvformat);
    xmltvid            = ownCopy(other.xmltvid);
    default_authority  = ownCopy(other.default_authority);
    pat_tsid           = other.pat_tsid;
    vct_tsid           = other.vct_tsid;
    vct_chan_tsid      = other.vct_chan_tsid;
    sdt_tsid           = other.sdt_tsid;
    orig_netid         = other.orig_netid;
    netid              = other.netid;
    si_standard        = ownCopy(other.si_standard);
    in_channels_conf   = other.in_channels_conf;
    in_pat             = other.in_pat;
    in_pmt             = other.in_pmt;
    in_vct             = other.in_vct;
    in_nit             = other.in_nit;
    in_sdt             = other.in_sdt;
    is_encrypted       = other.is_encrypted;
    is_data_service    = other.is_data_service;
    is_audio_service   = other.is_audio_service;
    is_opencable       = other.is_opencable;
    could_be_opencable = other.could_be_opencable;
    decryption_status  = other.decryption_status;
    return *this;
}

bool ChannelInsertInfo::SaveScan(uint scanid, uint transportid) const
{
    if (mplex_id > kMaxMplexColumn)
    {
        LOG(VB_GENERAL, LOG_ERR, QString("ChannelInsertInfo: multiplex id %1 "
                                         "does not fit the scan table")
            .arg(mplex_id));
        return false;
    }

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "INSERT INTO channelscan_channel "
        " ( transportid,        scanid,                                   "
        "   mplex_id,           source_id,          channel_id,           "
        "   callsign,           service_name,       chan_num,             "
        "   service_id,         atsc_major_channel, atsc_minor_channel,   "
        "   use_on_air_guide,   hidden,             hidden_in_guide,      "
        "   freqid,             icon,               tvformat,             "
        "   xmltvid,            pat_tsid,           vct_tsid,             "
        "   vct_chan_tsid,      sdt_tsid,           orig_netid,           "
        "   netid,              si_standard,        in_channels_conf,     "
        "   in_pat,             in_pmt,             in_vct,               "
        "   in_nit,             in_sdt,             is_encrypted,         "
        "   is_data_service,    is_audio_service,   is_opencable,         "
        "   could_be_opencable, decryption_status,  default_authority     "
        " )                                                               "
        "VALUES "
        " ( :TRANSPORTID,       :SCANID,                                  "
        "   :MPLEX_ID,          :SOURCE_ID,         :CHANNEL_ID,          "
        "   :CALLSIGN,          :SERVICE_NAME,      :CHAN_NUM,            "
        "   :SERVICE_ID,        :ATSC_MAJOR_CHANNEL,:ATSC_MINOR_CHANNEL,  "
        "   :USE_ON_AIR_GUIDE,  :HIDDEN,            :HIDDEN_IN_GUIDE,     "
        "   :FREQID,            :ICON,              :TVFORMAT,            "
        "   :XMLTVID,           :PAT_TSID,          :VCT_TSID,            "
        "   :VCT_CHAN_TSID,     :SDT_TSID,          :ORIG_NETID,          "
        "   :NETID,             :SI_STANDARD,       :IN_CHANNELS_CONF,    "
        "   :IN_PAT,            :IN_PMT,            :IN_VCT,              "
        "   :IN_NIT,            :IN_SDT,            :IS_ENCRYPTED,        "
        "   :IS_DATA_SERVICE,   :IS_AUDIO_SERVICE,  :IS_OPENCABLE,        "
        "   :COULD_BE_OPENCABLE,:DECRYPTION_STATUS, :DEFAULT_AUTHORITY    "
        " );");

    // The texts are bound as they are; NOT NULL columns want empty texts.
    auto text = [](const QString &s) { return s.isNull() ? QString("") : s; };
    query.bindValue(":TRANSPORTID", transportid);
    query.bindValue(":SCANID", scanid);
    query.bindValue(":MPLEX_ID", mplex_id);
    query.bindValue(":SOURCE_ID", source_id);
    query.bindValue(":CHANNEL_ID", channel_id);
    query.bindValue(":CALLSIGN", text(callsign));
    query.bindValue(":SERVICE_NAME", text(service_name));
    query.bindValue(":CHAN_NUM", text(chan_num));
    query.bindValue(":SERVICE_ID", service_id);
    query.bindValue(":ATSC_MAJOR_CHANNEL", atsc_major_channel);
    query.bindValue(":ATSC_MINOR_CHANNEL", atsc_minor_channel);
    query.bindValue(":USE_ON_AIR_GUIDE", use_on_air_guide);
    query.bindValue(":HIDDEN", hidden);
    query.bindValue(":HIDDEN_IN_GUIDE", hidden_in_guide);
    query.bindValue(":FREQID", text(freqid));
    query.bindValue(":ICON", text(icon));
    query.bindValue(":TVFORMAT", text(tvformat));
    query.bindValue(":XMLTVID", text(xmltvid));
    query.bindValue(":PAT_TSID", pat_tsid);
    query.bindValue(":VCT_TSID", vct_tsid);
    query.bindValue(":VCT_CHAN_TSID", vct_chan_tsid);
    query.bindValue(":SDT_TSID", sdt_tsid);
    query.bindValue(":ORIG_NETID", orig_netid);
    query.bindValue(":NETID", netid);
    query.bindValue(":SI_STANDARD", text(si_standard));
    query.bindValue(":IN_CHANNELS_CONF", in_channels_conf);
    query.bindValue(":IN_PAT", in_pat);
    query.bindValue(":IN_PMT", in_pmt);
    query.bindValue(":IN_VCT", in_vct);
    query.bindValue(":IN_NIT", in_nit);
    query.bindValue(":IN_SDT", in_sdt);
    query.bindValue(":IS_ENCRYPTED", is_encrypted);
    query.bindValue(":IS_DATA_SERVICE", is_data_service);
    query.bindValue(":IS_AUDIO_SERVICE", is_audio_service);
    query.bindValue(":IS_OPENCABLE", is_opencable);
    query.bindValue(":COULD_BE_OPENCABLE", could_be_opencable);
    query.bindValue(":DECRYPTION_STATUS", decryption_status);
    query.bindValue(":DEFAULT_AUTHORITY", text(default_authority));

    if (!query.exec())
    {
        ZorvDB::DBError("ChannelInsertInfo SaveScan 1", query);
        return false;
    }
    return true;
}

void ChannelInsertInfo::ImportExtraInfo(const ChannelInsertInfo &other)
{
    auto number = [](uint32_t &mine, uint32_t theirs)
    {
        if (!mine && theirs)
            mine = theirs;
    };
    auto text = [](QString &mine, const QString &theirs)
    {
        if (mine.isEmpty() && !theirs.isEmpty())
            mine = ownCopy(theirs);
    };
    auto flag = [](bool &mine, bool theirs) { mine = mine || theirs; };

    number(mplex_id, other.mplex_id);
    number(source_id, other.source_id);
    number(channel_id, other.channel_id);
    number(service_id, other.service_id);
    number(atsc_major_channel, other.atsc_major_channel);
    number(atsc_minor_channel, other.atsc_minor_channel);
    number(pat_tsid, other.pat_tsid);
    number(vct_tsid, other.vct_tsid);
    number(vct_chan_tsid, other.vct_chan_tsid);
    number(sdt_tsid, other.sdt_tsid);
    number(orig_netid, other.orig_netid);
    number(netid, other.netid);

    text(callsign, other.callsign);
    text(service_name, other.service_name);
    text(freqid, other.freqid);
    text(icon, other.icon);
    text(tvformat, other.tvformat);
    text(xmltvid, other.xmltvid);
    text(default_authority, other.default_authority);

    if (!other.chan_num.isEmpty() && (chan_num.isEmpty() || chan_num == "0"))
        chan_num = ownCopy(other.chan_num);
    if (!other.si_standard.isEmpty() &&
        (si_standard.isEmpty() || si_standard == "mpeg"))
        si_standard = ownCopy(other.si_standard);

    flag(in_channels_conf, other.in_channels_conf);
    flag(in_pat, other.in_pat);
    flag(in_pmt, other.in_pmt);
    flag(in_vct, other.in_vct);
    flag(in_nit, other.in_nit);
    flag(in_sdt, other.in_sdt);
    flag(is_encrypted, other.is_encrypted);
    flag(is_data_service, other.is_data_service);
    flag(is_audio_service, other.is_audio_service);
    flag(is_opencable, other.is_opencable);
    flag(could_be_opencable, other.could_be_opencable);

    if (!decryption_status)
        decryption_status = other.decryption_status;
}

bool ChannelInsertInfo::IsSameChannel(const ChannelInsertInfo &other,
                                      bool relaxed) const
{
    if (atsc_major_channel &&
        atsc_major_channel == other.atsc_major_channel &&
        atsc_minor_channel == other.atsc_minor_channel)
        return true;

    if (orig_netid == other.orig_netid && sdt_tsid == other.sdt_tsid &&
        service_id == other.service_id)
        return true;

    if (!orig_netid && !other.orig_netid &&
        pat_tsid == other.pat_tsid && service_id == other.service_id)
        return true;

    if (relaxed)
    {
        auto loose = [](const QString &s)
        { return s == "mpeg" || s == "dvb" || s.isEmpty(); };
        if ((loose(si_standard) || loose(other.si_standard)) &&
            service_id == other.service_id)
            return true;
    }
    return false;
}
