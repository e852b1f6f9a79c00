// What frontends ask the recorder controller while they show live TV:
// programmes on other channels and at other times, a channel's names and
// their correction, and how far the recorder has got.

#include "tvrec.h"

#include "cardutil.h"
#include "channelutil.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "recorders/channelbase.h"
#include "recorders/recorderbase.h"
#include "ringbuffer.h"
#include "tvrec_p.h"

#define LOC QString("TVRec[%1]: ").arg(m_cardId)

namespace
{

// A database time as the ISO text the frontends send and read.
QString TimeText(const QVariant &v)
{
    const QDateTime dt = v.toDateTime();
    return dt.isValid() ? iso_time(dt) : v.toString();
}

} // namespace

void TVRec::GetNextProgram(BrowseDirections direction,
                           QString &title, QString &subtitle, QString &desc,
                           QString &category, QString &starttime,
                           QString &endtime, QString &callsign,
                           QString &iconpath, QString &channum, uint &chanid,
                           QString &seriesid, QString &programid)
{
    // Constants picked by the direction, never text of the caller.
    const char *compare = "<=";
    const char *sortorder = "desc";
    uint chanid_ = 0;

    if (m_channel && chanid)
    {
        chanid_ = chanid;
        switch (direction)
        {
            case kBrowseUp:
                chanid_ = m_channel->GetNextChannel(chanid, kChannelDirectionUp);
                break;
            case kBrowseDown:
                chanid_ = m_channel->GetNextChannel(chanid, kChannelDirectionDown);
                break;
            case kBrowseFavorite:
                chanid_ = m_channel->GetNextChannel(chanid,
                                                    kChannelDirectionFavorite);
                break;
            case kBrowseLeft:
                compare = "<";
                break;
            case kBrowseRight:
                compare = ">";
                sortorder = "asc";
                break;
            case kBrowseSame:
                break;
        }
    }

    if (m_channel && !chanid_)
    {
        ChannelChangeDirection dir = kChannelDirectionSame;
        switch (direction)
        {
            case kBrowseSame:
                dir = kChannelDirectionSame;
                break;
            case kBrowseUp:
                dir = kChannelDirectionUp;
                break;
            case kBrowseDown:
                dir = kChannelDirectionDown;
                break;
            case kBrowseFavorite:
                dir = kChannelDirectionFavorite;
                break;
            case kBrowseLeft:
                compare = "<";
                break;
            case kBrowseRight:
                compare = ">";
                sortorder = "asc";
                break;
        }
        chanid_ = m_channel->GetNextChannel(channum, dir);
    }

    // The browse time comes as ISO text; a text that is no time finds no
    // programme.
    const QDateTime browseTime = ZorvDate::fromString(starttime);

    title.clear();
    subtitle.clear();
    desc.clear();
    category.clear();
    starttime.clear();
    endtime.clear();
    callsign.clear();
    iconpath.clear();
    channum.clear();
    seriesid.clear();
    programid.clear();
    chanid = 0;

    // Without a channel there is nothing to browse from.
    if (!chanid_)
        return;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString(
        "SELECT title, subtitle, description, category, starttime, endtime, "
        "       callsign, icon, channum, seriesid, programid "
        "FROM program, channel "
        "WHERE program.chanid = channel.chanid AND "
        "      channel.chanid = :CHANID AND "
        "      starttime %1 :STARTTIME "
        "ORDER BY starttime %2 "
        "LIMIT 1").arg(compare, sortorder));
    query.bindValue(":CHANID", chanid_);
    query.bindValue(":STARTTIME", browseTime);

    if (!query.exec())
    {
        ZorvDB::DBError("GetNextProgram -- get program info", query);
    }
    else if (query.next())
    {
        title = query.value(0).toString();
        subtitle = query.value(1).toString();
        desc = query.value(2).toString();
        category = query.value(3).toString();
        starttime = TimeText(query.value(4));
        endtime = TimeText(query.value(5));
        callsign = query.value(6).toString();
        iconpath = query.value(7).toString();
        channum = query.value(8).toString();
        seriesid = query.value(9).toString();
        programid = query.value(10).toString();
        chanid = chanid_;
        return;
    }

    // No programme: at least the channel.
    query.prepare("SELECT channum, callsign, icon "
                  "FROM channel "
                  "WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid_);
    if (!query.exec())
    {
        ZorvDB::DBError("GetNextProgram -- get channel info", query);
        return;
    }
    if (query.next())
    {
        chanid = chanid_;
        channum = query.value(0).toString();
        callsign = query.value(1).toString();
        iconpath = query.value(2).toString();
    }
}

bool TVRec::GetChannelInfo(uint &chanid, uint &sourceid, QString &callsign,
                           QString &channum, QString &channame,
                           QString &xmltvid) const
{
    callsign.clear();
    channum.clear();
    channame.clear();
    xmltvid.clear();

    if ((!chanid || !sourceid) && !m_channel)
        return false;

    if (!chanid)
        chanid = static_cast<uint>(std::max(m_channel->GetChanID(), 0));
    if (!sourceid)
        sourceid = m_channel->GetCurrentSourceID();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT callsign, channum, name, xmltvid "
                  "FROM channel "
                  "WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec())
    {
        ZorvDB::DBError("GetChannelInfo", query);
        return false;
    }
    if (!query.next())
        return false;

    callsign = query.value(0).toString();
    channum = query.value(1).toString();
    channame = query.value(2).toString();
    xmltvid = query.value(3).toString();
    return true;
}

bool TVRec::SetChannelInfo(uint chanid, uint sourceid,
                           const QString &oldchannum, const QString &callsign,
                           const QString &channum, const QString &channame,
                           const QString &xmltvid)
{
    if (!chanid || !sourceid || channum.isEmpty())
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE channel "
                  "SET callsign = :CALLSIGN, "
                  "    channum  = :CHANNUM, "
                  "    name     = :CHANNAME, "
                  "    xmltvid  = :XMLTVID "
                  "WHERE chanid   = :CHANID AND "
                  "      sourceid = :SOURCEID");
    query.bindValue(":CALLSIGN", callsign);
    query.bindValue(":CHANNUM", channum);
    query.bindValue(":CHANNAME", channame);
    query.bindValue(":XMLTVID", xmltvid);
    query.bindValue(":CHANID", chanid);
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec())
    {
        ZorvDB::DBError("SetChannelInfo", query);
        return false;
    }

    if (m_channel)
        m_channel->Renumber(sourceid, oldchannum, channum);

    return true;
}

float TVRec::GetFramerate(void)
{
    HandOverMutexLocker lock(&m_stateLock);
    return m_recorder ? static_cast<float>(m_recorder->GetFrameRate()) : -1.0F;
}

long long TVRec::GetFramesWritten(void)
{
    HandOverMutexLocker lock(&m_stateLock);
    return m_recorder ? m_recorder->GetFramesWritten() : -1;
}

long long TVRec::GetFilePosition(void)
{
    HandOverMutexLocker lock(&m_stateLock);
    return m_ringBuffer ? m_ringBuffer->GetWritePosition() : -1;
}

long long TVRec::GetKeyframePosition(uint64_t desired)
{
    HandOverMutexLocker lock(&m_stateLock);
    return m_recorder ? m_recorder->GetKeyframePosition(desired) : -1;
}

bool TVRec::GetKeyframePositions(long long start, long long end,
                                 QMap<uint64_t, uint64_t> &map)
{
    HandOverMutexLocker lock(&m_stateLock);
    return m_recorder ? m_recorder->GetKeyframePositions(start, end, map)
                      : false;
}

bool TVRec::GetKeyframeDurations(long long start, long long end,
                                 QMap<uint64_t, uint64_t> &map)
{
    HandOverMutexLocker lock(&m_stateLock);
    return m_recorder ? m_recorder->GetKeyframeDurations(start, end, map)
                      : false;
}

long long TVRec::GetMaxBitrate(void) const
{
    const QString &type = m_generalOptions.cardType;
    if (type == "HDPVR")
        return 20200000LL;   // the card's maximum
    if (!CardUtil::IsEncoder(type))
        return 22200000LL;   // the most a broadcast multiplex carries
    return 10080000LL;       // the most an MPEG-2 encoder card writes
}
