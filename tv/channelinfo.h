#ifndef CHANNELINFO_H
#define CHANNELINFO_H

// One row of the channel table as a plain value, with the cards that can
// tune it, the channel groups it is in and its source's name.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

#include "zorvtvexp.h"

using InfoMap = QHash<QString, QString>;

class ZTV_PUBLIC ChannelInfo
{
  public:
    enum ChannelFormat
    {
        kChannelShort = 0,
        kChannelLong  = 1,
    };

    ChannelInfo(void) { Init(); }
    ChannelInfo(const QString &_channum, const QString &_callsign,
                uint _chanid, uint _major_chan, uint _minor_chan,
                uint _mplexid, bool _visible, const QString &_name,
                const QString &_icon, uint _sourceid);
    ChannelInfo(const ChannelInfo &other);
    ChannelInfo &operator=(const ChannelInfo &other);

    bool operator==(uint _chanid) const { return chanid == _chanid; }

    // Resets the numbers, flags, lists and the cached source name; the
    // texts stay.
    void Init(void);

    QString GetFormatted(const ChannelFormat &format) const;
    // Looked up once; null while the source is unknown.
    QString GetSourceName(void);
    void    SetSourceName(const QString &name) { m_sourcename = name; }
    void    ToMap(InfoMap &infoMap);

    void LoadCardIds(void);
    void LoadGroupIds(void);

    void AddCardId(uint id);
    bool RemoveCardId(uint id);
    std::vector<uint> GetCardIds(void) const { return m_cardids; }
    void AddGroupId(uint id);
    bool RemoveGroupId(uint id);
    std::vector<uint> GetGroupIds(void) const { return m_groupids; }

  public:
    uint32_t  chanid           {0};
    QString   channum;
    QString   freqid;
    uint32_t  sourceid         {0};
    QString   callsign;
    QString   name;
    QString   icon;
    int       finetune         {0};
    QString   videofilters;
    QString   xmltvid;
    int       recpriority      {0};
    int       contrast         {32768};
    int       brightness       {32768};
    int       colour           {32768};
    int       hue              {32768};
    QString   tvformat;
    bool      visible          {true};
    QString   outputfilters;
    bool      useonairguide    {false};
    uint32_t  mplexid          {0};
    uint32_t  serviceid        {0};
    uint32_t  atsc_major_chan  {0};
    uint32_t  atsc_minor_chan  {0};
    QDateTime last_record;
    QString   default_authority;
    int       commmethod       {-1};
    int       tmoffset         {0};
    int32_t   iptvid           {0};
    // Free text for the caller; copied with the record, never reset.
    QString   old_xmltvid;

  private:
    QString           m_sourcename;
    std::vector<uint> m_groupids;
    std::vector<uint> m_cardids;
};

using ChannelInfoList = std::vector<ChannelInfo>;

#endif // CHANNELINFO_H
