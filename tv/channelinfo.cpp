#include "channelinfo.h"

#include <QObject>

#include <algorithm>

#include "channelgroup.h"
#include "sourceutil.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"

namespace
{
// A channel row's multiplex 32767 means "none".
uint32_t realMplex(uint32_t mplexid)
{
    return mplexid == 32767 ? 0 : mplexid;
}

void addOnce(std::vector<uint> &list, uint id)
{
    if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

bool removeId(std::vector<uint> &list, uint id)
{
    auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}
} // namespace

ChannelInfo::ChannelInfo(const QString &_channum, const QString &_callsign,
                         uint _chanid, uint _major_chan, uint _minor_chan,
                         uint _mplexid, bool _visible, const QString &_name,
                         const QString &_icon, uint _sourceid)
{
    Init();
    chanid          = _chanid;
    channum         = _channum;
    callsign        = _callsign;
    atsc_major_chan = _major_chan;
    atsc_minor_chan = _minor_chan;
    mplexid         = realMplex(_mplexid);
    visible         = _visible;
    name            = _name;
    icon            = _icon;
    sourceid        = _sourceid;
}

ChannelInfo::ChannelInfo(const ChannelInfo &other)
{
    *this = other;
}

ChannelInfo &ChannelInfo::operator=(const ChannelInfo &other)
{
    if (this == &other)
        return *this;

    chanid            = other.chanid;
    channum           = other.channum;
    freqid            = other.freqid;
    sourceid          = other.sourceid;
    callsign          = other.callsign;
    name              = other.name;
    icon              = other.icon;
    finetune          = other.finetune;
    videofilters      = other.videofilters;
    xmltvid           = other.xmltvid;
    recpriority       = other.recpriority;
    contrast          = other.contrast;
    brightness        = other.brightness;
    colour            = other.colour;
    hue               = other.hue;
    tvformat          = other.tvformat;
    visible           = other.visible;
    outputfilters     = other.outputfilters;
    useonairguide     = other.useonairguide;
    mplexid           = realMplex(other.mplexid);
    serviceid         = other.serviceid;
    atsc_major_chan   = other.atsc_major_chan;
    atsc_minor_chan   = other.atsc_minor_chan;
    last_record       = other.last_record;
    default_authority = other.default_authority;
    commmethod        = other.commmethod;
    tmoffset          = other.tmoffset;
    iptvid            = other.iptvid;
    old_xmltvid       = other.old_xmltvid;
    m_sourcename      = other.m_sourcename;
    m_groupids        = other.m_groupids;
    m_cardids         = other.m_cardids;
    return *this;
}

void ChannelInfo::Init(void)
{
    chanid          = 0;
    sourceid        = 0;
    finetune        = 0;
    recpriority     = 0;
    contrast        = 32768;
    brightness      = 32768;
    colour          = 32768;
    hue             = 32768;
    visible         = true;
    useonairguide   = false;
    mplexid         = 0;
    serviceid       = 0;
    atsc_major_chan = 0;
    atsc_minor_chan = 0;
    last_record     = QDateTime();
    commmethod      = -1;
    tmoffset        = 0;
    iptvid          = 0;
    m_groupids.clear();
    m_cardids.clear();
    m_sourcename = QString();
}

QString ChannelInfo::GetFormatted(const ChannelFormat &format) const
{
    QString tmp;
    if (format & kChannelLong)
        tmp = gCoreContext->GetSetting("LongChannelFormat", "<num> <name>");
    else
        tmp = gCoreContext->GetSetting("ChannelFormat", "<num> <sign>");

    if (tmp.isEmpty())
        return QString("");

    tmp.replace("<num>", channum);
    tmp.replace("<sign>", callsign);
    tmp.replace("<name>", name);
    return tmp;
}

QString ChannelInfo::GetSourceName(void)
{
    if (sourceid && m_sourcename.isNull())
        m_sourcename = SourceUtil::GetSourceName(sourceid);
    return m_sourcename;
}

void ChannelInfo::ToMap(InfoMap &infoMap)
{
    infoMap["callsign"]           = callsign;
    infoMap["channeliconpath"]    = icon;
    infoMap["channelname"]        = name;
    infoMap["channelid"]          = QString::number(chanid);
    infoMap["channelsourcename"]  = GetSourceName();
    infoMap["channelrecpriority"] = QString::number(recpriority);
    infoMap["channelnumber"]      = channum;
    infoMap["majorchan"]          = QString::number(atsc_major_chan);
    infoMap["minorchan"]          = QString::number(atsc_minor_chan);
    infoMap["mplexid"]            = QString::number(mplexid);
    infoMap["channelvisible"]     = visible ? QObject::tr("Yes")
                                            : QObject::tr("No");
    if (!m_groupids.empty())
        infoMap["channelgroupname"] =
            ChannelGroup::GetChannelGroupName(int(m_groupids.front()));
}

void ChannelInfo::LoadCardIds(void)
{
    if (!chanid || !m_cardids.empty())
        return;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT capturecard.cardid "
                  "FROM channel "
                  "JOIN cardinput ON cardinput.sourceid = channel.sourceid "
                  "JOIN capturecard ON capturecard.cardid = cardinput.cardid "
                  "WHERE channel.chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec())
    {
        ZorvDB::DBError("ChannelInfo::GetCardIds()", query);
        return;
    }
    while (query.next())
        AddCardId(query.value(0).toUInt());
}

void ChannelInfo::LoadGroupIds(void)
{
    if (!chanid || !m_groupids.empty())
        return;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT grpid FROM channelgroup WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec())
    {
        ZorvDB::DBError("ChannelInfo::GetGroupIds()", query);
        return;
    }
    if (!query.next())
    {
        // Not in any group: marked with 0, so it is not read again.
        AddGroupId(0);
        return;
    }
    do
        AddGroupId(query.value(0).toUInt());
    while (query.next());
}

void ChannelInfo::AddCardId(uint id)
{
    addOnce(m_cardids, id);
}

bool ChannelInfo::RemoveCardId(uint id)
{
    return removeId(m_cardids, id);
}

void ChannelInfo::AddGroupId(uint id)
{
    addOnce(m_groupids, id);
}

bool ChannelInfo::RemoveGroupId(uint id)
{
    return removeId(m_groupids, id);
}
