#ifndef CHANNELUTIL_H
#define CHANNELUTIL_H

// Database helpers for channels and the multiplexes of video sources.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "zorvtvexp.h"

class ChannelInfo;
class ChannelInsertInfo;
class DTVMultiplex;
class IPTVTuningData;
class NetworkInformationTable;

using ChannelInfoList = std::vector<ChannelInfo>;

// Which way a channel change steps through a sorted channel list.
enum ChannelChangeDirection
{
    kChannelDirectionUp       = 0,
    kChannelDirectionDown     = 1,
    kChannelDirectionFavorite = 2,
    // No step: the channel itself.
    kChannelDirectionSame     = 3,
};

// One cached PID of a channel. Table-id words of 65536 and above are
// permanent entries a user made; the others are cached by the system.
class ZTV_PUBLIC pid_cache_item_t
{
  public:
    pid_cache_item_t(void) = default;
    pid_cache_item_t(uint pid, uint tableid) : m_pid(pid), m_tableid(tableid) {}
    uint GetPID(void) const { return m_pid; }
    uint GetStreamID(void) const { return m_tableid & 0x1ff; }
    uint GetComposite(void) const { return m_tableid; }
    bool IsPermanent(void) const { return (m_tableid & 0x10000) != 0; }
    bool IsPCRPID(void) const { return (m_tableid & 0x200) != 0; }
    bool operator==(const pid_cache_item_t &other) const
    {
        return m_pid == other.m_pid && m_tableid == other.m_tableid;
    }

  private:
    uint m_pid     {0};
    uint m_tableid {0};
};
using pid_cache_t = std::vector<pid_cache_item_t>;

class ZTV_PUBLIC ChannelUtil
{
    Q_DECLARE_TR_FUNCTIONS(ChannelUtil)

  public:
    // The characters that may join an ATSC major and minor number.
    static const QString kATSCSeparators;

    // ---- multiplexes ----
    static uint32_t CreateMultiplex(int sourceid, const QString &sistandard,
                                    uint64_t frequency, const QString &modulation,
                                    int transport_id, int network_id);
    static uint32_t CreateMultiplex(int sourceid, const QString &sistandard,
                                    uint64_t frequency, const QString &modulation,
                                    int transport_id, int network_id,
                                    int symbol_rate, signed char bandwidth,
                                    signed char polarity, signed char inversion,
                                    signed char trans_mode,
                                    const QString &inner_FEC,
                                    const QString &constellation,
                                    signed char hierarchy,
                                    const QString &hp_code_rate,
                                    const QString &lp_code_rate,
                                    const QString &guard_interval,
                                    const QString &mod_sys,
                                    const QString &rolloff);
    static uint32_t CreateMultiplex(uint32_t sourceid, const DTVMultiplex &mux,
                                    int transport_id, int network_id);
    static std::vector<uint32_t> CreateMultiplexes(
        int sourceid, const NetworkInformationTable *nit);

    // By channel number: 0 when absent.
    static int GetMplexID(uint32_t sourceid, const QString &channum);
    // The id of the dtv_multiplex row of the source at exactly that
    // frequency; -1 when there is none or the query fails.
    static int GetMplexID(uint32_t sourceid, uint64_t frequency);
    static int GetMplexID(uint32_t sourceid, uint64_t frequency,
                          uint32_t transport_id, uint32_t network_id);
    static int GetMplexID(uint32_t sourceid, uint32_t transport_id,
                          uint32_t network_id);
    // By channel id: 0 when absent.
    static int GetMplexID(uint32_t chanid);
    static int GetBetterMplexID(int current_mplexid, int transport_id,
                                int network_id);
    static bool GetTuningParams(uint32_t mplexid, QString &modulation,
                                uint64_t &frequency, uint32_t &dvb_transportid,
                                uint32_t &dvb_networkid, QString &si_std);

    // ---- channel fields ----
    // column must be a column of the channel table, bare or "channel."-
    // qualified; anything else is refused before a statement is made.
    static QString GetChannelStringField(int chanid, const QString &field);
    static QString GetChanNum(int chanid);
    static QString GetCallsign(int chanid);
    static QString GetServiceName(int chanid);
    static int     GetTimeOffset(int chanid);
    static QString GetChannelValueStr(const QString &channel_field,
                                      uint32_t sourceid,
                                      const QString &channum);
    static QString GetChannelValueStr(const QString &channel_field,
                                      uint32_t cardid,
                                      const QString &input,
                                      const QString &channum);
    static int     GetChannelValueInt(const QString &channel_field,
                                      uint32_t sourceid,
                                      const QString &channum);
    static int     GetChannelValueInt(const QString &channel_field,
                                      uint32_t cardid,
                                      const QString &input,
                                      const QString &channum);
    static bool    SetChannelValue(const QString &field_name, QString value,
                                   uint32_t sourceid, const QString &channum);
    static bool    SetChannelValue(const QString &field_name, QString value,
                                   int chanid);

    static int      GetSourceID(int mplexid);
    static uint32_t GetSourceIDForChannel(uint32_t chanid);
    static int      GetInputID(int sourceid, int cardid);
    static QStringList GetCardTypes(uint32_t chanid);

    // ---- PID cache ----
    static bool GetCachedPids(uint32_t chanid, pid_cache_t &pid_cache);
    static bool SaveCachedPids(uint32_t chanid, const pid_cache_t &pid_cache,
                               bool delete_all = false);

    static bool IsOnSameMultiplex(uint32_t sourceid, const QString &new_channum,
                                  const QString &old_channum);
    static QStringList GetValidRecorderList(uint32_t chanid,
                                            const QString &channum);
    static std::vector<uint32_t> GetConflicting(const QString &channum,
                                                uint32_t sourceid = 0);

    // ---- channel rows ----
    // Both caches fill once and are never refreshed.
    static QString GetDefaultAuthority(uint32_t chanid);
    static QString GetIcon(uint32_t chanid);
    static QString GetUnknownCallsign(void);
    static int     GetChanID(int mplexid, int service_transport_id,
                             int major_channel, int minor_channel,
                             int program_number);
    static int     GetChanID(uint32_t sourceid, const QString &channum);
    static uint32_t FindChannel(uint32_t sourceid, const QString &freqid);
    static int     CreateChanID(uint32_t sourceid, const QString &chan_num);
    static bool    CreateChannel(uint32_t db_mplexid, uint32_t db_sourceid,
                                 uint32_t new_channel_id,
                                 const QString &callsign,
                                 const QString &service_name,
                                 const QString &chan_num,
                                 uint32_t service_id,
                                 uint32_t atsc_major_channel,
                                 uint32_t atsc_minor_channel,
                                 bool use_on_air_guide, bool hidden,
                                 bool hidden_in_guide,
                                 const QString &freqid,
                                 QString icon = QString(),
                                 QString format = "Default",
                                 QString xmltvid = QString(),
                                 QString default_authority = QString());
    static bool    UpdateChannel(uint32_t db_mplexid, uint32_t source_id,
                                 uint32_t channel_id,
                                 const QString &callsign,
                                 const QString &service_name,
                                 const QString &chan_num,
                                 uint32_t service_id,
                                 uint32_t atsc_major_channel,
                                 uint32_t atsc_minor_channel,
                                 bool use_on_air_guide, bool hidden,
                                 bool hidden_in_guide,
                                 QString freqid = QString(),
                                 QString icon = QString(),
                                 QString format = QString(),
                                 QString xmltvid = QString(),
                                 QString default_authority = QString());
    static void    UpdateInsertInfoFromDB(ChannelInsertInfo &chan);
    static bool    CreateIPTVTuningData(uint32_t channel_id,
                                        const IPTVTuningData &tuning);
    static bool    UpdateIPTVTuningData(uint32_t channel_id,
                                        const IPTVTuningData &tuning);
    static IPTVTuningData GetIPTVTuningData(uint32_t chanid);
    static bool    DeleteChannel(uint32_t channel_id);
    static bool    SetVisible(uint32_t channel_id, bool visible);
    static bool    SetServiceVersion(int mplexid, int version);
    static int     GetServiceVersion(int mplexid);
    static bool    GetATSCChannel(uint32_t sourceid, const QString &channum,
                                  uint32_t &major, uint32_t &minor);
    static bool    IsATSCChannel(uint32_t sourceid, const QString &channum);
    static bool    GetChannelData(uint32_t sourceid, const QString &channum,
                                  QString &tvformat, QString &modulation,
                                  QString &freqtable, QString &freqid,
                                  int &finetune, uint64_t &frequency,
                                  QString &dtv_si_std, int &mpeg_prog_num,
                                  uint32_t &atsc_major, uint32_t &atsc_minor,
                                  uint32_t &dvb_transportid,
                                  uint32_t &dvb_networkid,
                                  uint32_t &mplexid, bool &commfree);
    static bool    GetExtendedChannelData(uint32_t sourceid,
                                          const QString &channum,
                                          QString &tvformat,
                                          QString &modulation,
                                          QString &freqtable, QString &freqid,
                                          int &finetune, uint64_t &frequency,
                                          QString &dtv_si_std,
                                          int &mpeg_prog_num,
                                          uint32_t &atsc_major,
                                          uint32_t &atsc_minor,
                                          uint32_t &dvb_transportid,
                                          uint32_t &dvb_networkid,
                                          uint32_t &mplexid, bool &commfree,
                                          bool &use_on_air_guide,
                                          bool &visible, QString &xmltvid,
                                          QString &default_authority,
                                          QString &icon);
    static QString GetVideoFilters(uint32_t sourceid, const QString &channum);
    static int     GetProgramNumber(uint32_t sourceid, const QString &channum);

    // ---- channel lists ----
    // groupBy: empty, or channel columns joined by commas.
    static ChannelInfoList GetChannelsInternal(uint32_t sourceid,
                                               bool visible_only,
                                               bool include_disconnected,
                                               const QString &group_by,
                                               uint32_t channel_groupid);
    static ChannelInfoList GetChannels(uint32_t sourceid, bool visible_only,
                                       const QString &group_by = QString(),
                                       uint32_t channel_groupid = 0);
    static ChannelInfoList GetAllChannels(uint32_t sourceid);
    static std::vector<uint32_t> GetChanIDs(int sourceid = -1);
    static int     GetChannelCount(int sourceid = -1);
    static void    SortChannels(ChannelInfoList &list, const QString &order,
                                bool eliminate_duplicates = false);
    static uint32_t GetNextChannel(const ChannelInfoList &sorted,
                                   uint32_t old_chanid,
                                   uint32_t mplexid_restriction,
                                   ChannelChangeDirection direction,
                                   bool skip_non_visible = true,
                                   bool skip_same_channum_and_callsign = false);
    static bool    IsConflicting(const QString &channum, uint32_t sourceid = 0,
                                 uint32_t excluded_chanid = 0);

  private:
    ChannelUtil(void) = delete;
};

#endif // CHANNELUTIL_H
