// Channel and input commands of the recorder controller: changes that go
// through the tuning queue, the channel-number completion a frontend runs
// after each digit, favourites, and the picture attributes of the channel.

#include "tvrec.h"

#include <array>

#include "channelgroup.h"
#include "channelutil.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "inputinfo.h"
#include "logging/zorvlogging.h"
#include "recorders/channelbase.h"
#include "recorders/recorderbase.h"

#define LOC QString("TVRec[%1]: ").arg(m_cardId)

namespace
{

// What may stand between the major and minor part of a channel number,
// tried in this order.
const std::array<const char *, 5> kSpacers = {"", "_", "-", "#", "."};

// 51 with "-" gives 5-1.
QString insert_spacer(const QString &chan, const QString &spacer)
{
    if (chan.length() < 2 || spacer.isEmpty())
        return chan;
    return chan.left(chan.length() - 1) + spacer + chan.right(1);
}

// The channel works in 0 to 65535, frontends in 0 to 100.
int ScaleAttribute(int value)
{
    return (value < 0) ? -1 : value / 655;
}

// A pattern for LIKE that matches text literally at the start.
QString LiteralPrefixPattern(const QString &text)
{
    QString out;
    out.reserve(text.size() + 1);
    for (const QChar c : text)
    {
        if (c == '!' || c == '%' || c == '_')
            out += '!';
        out += c;
    }
    return out + '%';
}

struct PrefixMatch
{
    uint    chanid;
    QString channum;
    uint    cardid;
    QString spacer;
};

} // namespace

void TVRec::SetChannel(const QString &name, uint requestType)
{
    QMutexLocker channelLock(&m_channelLock);
    HandOverMutexLocker stateLock(&m_stateLock);
    LOG(VB_CHANNEL, LOG_INFO, LOC + QString("SetChannel(%1) -- begin").arg(name));

    if (requestType & kFlagDetectKind)
    {
        WaitForEventThreadSleep();
        requestType = m_lastTuningRequest.flags & (kFlagRec | kFlagNoRec);
    }

    ClearFlags(kFlagRingBufferReady);

    // A guide-data retune queued earlier must not undo the viewer's change.
    for (auto it = m_tuningRequests.begin(); it != m_tuningRequests.end();)
    {
        if (it->flags & kFlagEITScan)
            it = m_tuningRequests.erase(it);
        else
            ++it;
    }

    m_tuningRequests.emplace_back(requestType, name, QString());

    WaitForEventThreadSleep();
    if (requestType & kFlagRec)
        WaitForRingBufferReady();

    LOG(VB_CHANNEL, LOG_INFO, LOC + QString("SetChannel(%1) -- end").arg(name));
}

void TVRec::ChangeChannel(ChannelChangeDirection dir)
{
    SetChannel(QString("NextChannel %1").arg(static_cast<int>(dir)),
               kFlagDetectKind);
}

QString TVRec::SetInput(QString input, uint requestType)
{
    HandOverMutexLocker lock(&m_stateLock);
    const QString origIn = input;
    LOG(VB_RECORD, LOG_INFO, LOC + "SetInput(" + input + ") -- begin");

    if (!m_channel)
    {
        LOG(VB_RECORD, LOG_INFO, LOC + "SetInput() -- end  no channel class");
        return QString();
    }

    if (input == "SwitchToNextInput")
        input = m_channel->GetNextInput();

    if (input == m_channel->GetCurrentInput())
    {
        LOG(VB_RECORD, LOG_INFO, LOC + "SetInput(" + origIn + ":" + input +
                                     ") -- end  nothing to do");
        return input;
    }

    const QString name = m_channel->GetNextInputStartChan();

    if (requestType & kFlagDetectKind)
    {
        WaitForEventThreadSleep();
        requestType = m_lastTuningRequest.flags & (kFlagRec | kFlagNoRec);
    }
    ClearFlags(kFlagRingBufferReady);
    m_tuningRequests.emplace_back(requestType, name, input);

    WaitForEventThreadSleep();
    if (requestType & kFlagRec)
        WaitForRingBufferReady();

    LOG(VB_RECORD, LOG_INFO, LOC + "SetInput(" + origIn + ":" + input +
                                 ") -- end");
    return GetInput();
}

QString TVRec::GetInput(void) const
{
    return m_channel ? m_channel->GetCurrentInput() : QString();
}

uint TVRec::GetSourceID(void) const
{
    return m_channel ? m_channel->GetCurrentSourceID() : 0;
}

std::vector<InputInfo> TVRec::GetFreeInputs(
    const std::vector<uint> &excluded_cardids) const
{
    if (!m_channel)
        return {};
    return m_channel->GetFreeInputs(excluded_cardids);
}

bool TVRec::CheckChannel(const QString &name) const
{
    if (!m_channel)
        return false;
    QString inputName;
    return m_channel->CheckChannel(name, inputName);
}

bool TVRec::CheckChannelPrefix(const QString &prefix,
                               uint &is_complete_valid_channel_on_rec,
                               bool &is_extra_char_useful,
                               QString &needed_spacer) const
{
    std::vector<PrefixMatch> matches;

    MSqlQuery query(MSqlQuery::InitCon());
    for (const char *cardCompare : {"=", "<>"})
    {
        // The comparison is one of two constants, never caller text.
        query.prepare(QString(
            "SELECT channel.chanid, channel.channum, capturecard.cardid "
            "FROM channel, capturecard, cardinput "
            "WHERE channel.channum LIKE :CHANNUM ESCAPE '!' AND "
            "      channel.sourceid = cardinput.sourceid AND "
            "      cardinput.cardid = capturecard.cardid AND "
            "      capturecard.cardid %1 :CARDID").arg(cardCompare));

        // A single character has no place for a spacer.
        const size_t spacers = (prefix.length() < 2) ? 1 : kSpacers.size();
        for (size_t i = 0; i < spacers; ++i)
        {
            const QString spacer = kSpacers[i];
            query.bindValue(":CHANNUM",
                            LiteralPrefixPattern(insert_spacer(prefix, spacer)));
            query.bindValue(":CARDID", m_cardId);
            if (!query.exec())
            {
                ZorvDB::DBError("checkchannel -- locate channum", query);
                continue;
            }
            while (query.next())
            {
                matches.push_back({query.value(0).toUInt(),
                                   query.value(1).toString(),
                                   query.value(2).toUInt(), spacer});
            }
        }
    }

    is_extra_char_useful = false;
    is_complete_valid_channel_on_rec = 0;
    needed_spacer.clear();

    if (matches.empty())
        return false;

    auto complete = [&prefix](const PrefixMatch &m)
    {
        return m.channum == insert_spacer(prefix, m.spacer);
    };

    if (matches.size() == 1)
    {
        const PrefixMatch &m = matches.front();
        needed_spacer = m.spacer;
        const bool notComplete = !complete(m);
        is_complete_valid_channel_on_rec = notComplete ? 0 : m.cardid;
        is_extra_char_useful = notComplete;
        return true;
    }

    for (const PrefixMatch &m : matches)
    {
        if (!complete(m))
        {
            is_extra_char_useful = true;
            break;
        }
    }

    // An exact number on this card wins; else the last exact one found.
    for (const PrefixMatch &m : matches)
    {
        if (m.channum == prefix)
        {
            is_complete_valid_channel_on_rec = m.cardid;
            if (m.cardid == m_cardId)
                break;
        }
    }
    if (is_complete_valid_channel_on_rec)
        return true;

    bool allSpaced = true;
    for (const PrefixMatch &m : matches)
        allSpaced = allSpaced && !m.spacer.isEmpty();
    if (allSpaced)
        needed_spacer = matches.front().spacer;

    if (!is_extra_char_useful)
    {
        for (const PrefixMatch &m : matches)
        {
            if (complete(m))
            {
                needed_spacer = m.spacer;
                is_complete_valid_channel_on_rec = m.cardid;
                break;
            }
        }
    }

    return true;
}

bool TVRec::ShouldSwitchToAnotherCard(const QString &chanid) const
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.isConnected())
        return false;

    query.prepare("SELECT channum, callsign FROM channel "
                  "WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec() || !query.next())
    {
        ZorvDB::DBError("ShouldSwitchToAnotherCard", query);
        return false;
    }
    const QString channelname = query.value(0).toString();
    const QString callsign = query.value(1).toString();

    query.prepare("SELECT channel.channum "
                  "FROM channel, cardinput "
                  "WHERE (channel.chanid = :CHANID OR "
                  "       (channel.channum = :CHANNUM AND "
                  "        channel.callsign = :CALLSIGN)) AND "
                  "      channel.sourceid = cardinput.sourceid AND "
                  "      cardinput.cardid = :CARDID");
    query.bindValue(":CHANID", chanid);
    query.bindValue(":CHANNUM", channelname);
    query.bindValue(":CALLSIGN", callsign);
    query.bindValue(":CARDID", m_cardId);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("ShouldSwitchToAnotherCard", query);
    }
    else if (query.size() > 0)
    {
        LOG(VB_RECORD, LOG_INFO, LOC + QString(
                "Found channel (%1) on current card(%2).")
            .arg(channelname).arg(m_cardId));
        return false;
    }

    query.prepare("SELECT channel.channum, cardinput.cardid "
                  "FROM channel, cardinput "
                  "WHERE (channel.chanid = :CHANID OR "
                  "       (channel.channum = :CHANNUM AND "
                  "        channel.callsign = :CALLSIGN)) AND "
                  "      channel.sourceid = cardinput.sourceid AND "
                  "      cardinput.cardid <> :CARDID");
    query.bindValue(":CHANID", chanid);
    query.bindValue(":CHANNUM", channelname);
    query.bindValue(":CALLSIGN", callsign);
    query.bindValue(":CARDID", m_cardId);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("ShouldSwitchToAnotherCard", query);
    }
    else if (query.next())
    {
        LOG(VB_RECORD, LOG_INFO, LOC + QString(
                "Found channel (%1) on different card(%2).")
            .arg(query.value(0).toString(), query.value(1).toString()));
        return true;
    }

    LOG(VB_RECORD, LOG_ERR, LOC + QString("Did not find channel(%1) on any card.")
                                      .arg(channelname));
    return false;
}

void TVRec::ToggleChannelFavorite(const QString &changroupname)
{
    HandOverMutexLocker lock(&m_stateLock);

    if (!m_channel)
        return;

    const QString channum = m_channel->GetCurrentName();
    const int chanid = ChannelUtil::GetChanID(m_channel->GetCurrentSourceID(),
                                              channum);
    if (chanid < 1)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString(
                "Channel: '%1' was not found in the database.\n"
                "\t\tMost likely, your DefaultTVChannel setting is wrong.\n"
                "\t\tCould not toggle favorite.").arg(channum));
        return;
    }

    const int changrpid = ChannelGroup::GetChannelGroupId(changroupname);
    if (changrpid < 1)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + QString(
                "ToggleChannelFavorite: Invalid channel group name %1,")
            .arg(changroupname));
        return;
    }

    if (!ChannelGroup::ToggleChannel(static_cast<uint>(chanid), changrpid, 1))
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "Unable to toggle channel favorite.");
        return;
    }

    LOG(VB_RECORD, LOG_INFO, LOC + QString(
            "Toggled channel favorite.channum %1, chan group %2")
        .arg(channum, changroupname));
}

bool TVRec::SetVideoFiltersForChannel(uint sourceid, const QString &channum)
{
    if (!m_recorder)
        return false;

    const QString videoFilters = ChannelUtil::GetVideoFilters(sourceid, channum);
    if (videoFilters.isEmpty())
        return false;

    m_recorder->SetVideoFilters(videoFilters);
    return true;
}

bool TVRec::QueueEITChannelChange(const QString &name)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + QString("QueueEITChannelChange(%1) -- begin")
                                        .arg(name));

    // The guide scanner never waits for a viewer's command, nor holds one
    // up: a busy controller simply refuses.
    bool ok = false;
    if (m_channelLock.tryLock())
    {
        if (m_stateLock.tryLock())
        {
            if (m_tuningRequests.empty())
            {
                m_tuningRequests.emplace_back(kFlagEITScan, name, QString());
                ok = true;
            }
            m_stateLock.unlock();
        }
        m_channelLock.unlock();
    }

    LOG(VB_CHANNEL, LOG_INFO, LOC + QString("QueueEITChannelChange(%1) -- end --> %2")
                                        .arg(name).arg(ok ? 1 : 0));
    return ok;
}

int TVRec::GetPictureAttribute(PictureAttribute attr)
{
    HandOverMutexLocker lock(&m_stateLock);
    if (!m_channel)
        return -1;
    return ScaleAttribute(m_channel->GetPictureAttribute(attr));
}

int TVRec::ChangePictureAttribute(PictureAdjustType type, PictureAttribute attr,
                                  bool direction)
{
    HandOverMutexLocker lock(&m_stateLock);
    if (!m_channel)
        return -1;
    return ScaleAttribute(m_channel->ChangePictureAttribute(type, attr,
                                                            direction));
}
