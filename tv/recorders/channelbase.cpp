#include "recorders/channelbase.h"

#include <algorithm>

#include "cardutil.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "inputgroupmap.h"
#include "logging/zorvlogging.h"
#include "recorders/dtvchannel.h"
#include "recorders/dummychannel.h"
#include "recorders/iptvchannel.h"
#include "sourceutil.h"
#include "system/zorvcommandtemplate.h"
#include "system/zorvsystemlegacy.h"
#include "tvrec.h"
#include "tvremoteutil.h"

#define LOC QString("ChannelBase[%1]: ").arg(GetCardID())

namespace
{
// Channel-change command status, as the signal monitor reads it.
constexpr uint kScriptUndetermined = 0;
constexpr uint kScriptPending      = 1;
constexpr uint kScriptFailed       = 2;
constexpr uint kScriptSuccess      = 3;

// Answers gathered by one busy test, shared by the inputs it looks at.
struct BusyCaches
{
    QMap<uint, bool>           groups;  // group id -> busy
    QMap<uint, bool>           cards;   // card id -> busy
    QMap<uint, TunedInputInfo> inputs;  // busy card id -> its tuned input
};

// Input groups are read once per process; the map is only read after.
QMutex         s_inputGroupLock;
InputGroupMap *s_inputGroupMap = nullptr;

uint SharedInputGroup(uint inputid1, uint inputid2)
{
    QMutexLocker locker(&s_inputGroupLock);
    if (!s_inputGroupMap)
        s_inputGroupMap = new InputGroupMap();
    return s_inputGroupMap->GetSharedInputGroup(inputid1, inputid2);
}

bool contains(const std::vector<uint> &list, uint value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}
} // namespace

void ResetInputGroupMapForTesting(void)
{
    QMutexLocker locker(&s_inputGroupLock);
    delete s_inputGroupMap;
    s_inputGroupMap = nullptr;
}

// A group is busy for an input when a card of the group records on an
// input that shares a group with it, unless that recording is on the
// input's own source, which leaves the input usable on the recording's
// multiplex (returned in mplexid_restriction).
static bool is_input_group_busy(uint inputid, uint groupid,
                                const std::vector<uint> &excluded_cardids,
                                BusyCaches &caches,
                                uint &mplexid_restriction)
{
    auto cached = caches.groups.constFind(groupid);
    if (cached != caches.groups.constEnd() && !cached.value())
        return false;

    std::vector<TunedInputInfo> conflicts;
    for (uint cardid : CardUtil::GetGroupCardIDs(groupid))
    {
        if (contains(excluded_cardids, cardid))
            continue;

        if (!caches.cards.contains(cardid))
        {
            TunedInputInfo busy_input;
            bool busy = RemoteIsBusy(cardid, busy_input);
            caches.cards[cardid] = busy;
            if (busy)
                caches.inputs[cardid] = busy_input;
        }

        if (caches.cards[cardid] &&
            SharedInputGroup(caches.inputs[cardid].inputid, inputid))
        {
            conflicts.push_back(caches.inputs[cardid]);
        }
    }

    caches.groups[groupid] = !conflicts.empty();
    if (conflicts.empty())
        return false;

    InputInfo in;
    in.inputid = inputid;
    if (!CardUtil::GetInputInfo(in))
        return true;

    for (const TunedInputInfo &conflict : conflicts)
    {
        if (conflict.sourceid != in.sourceid)
            return true;
    }

    // The same source: usable when it carries digital channels, on the
    // multiplex the busy card is tuned to.
    if (!SourceUtil::HasDigitalChannel(in.sourceid))
        return true;

    if (conflicts[0].chanid)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT mplexid FROM channel WHERE chanid = :CHANID");
        query.bindValue(":CHANID", conflicts[0].chanid);
        if (!query.exec())
        {
            ZorvDB::DBError("is_input_group_busy", query);
        }
        else if (query.next())
        {
            mplexid_restriction = query.value(0).toUInt();
            // 32767 marks a channel on no multiplex.
            if (mplexid_restriction == 32767)
                mplexid_restriction = 0;
        }
    }
    return false;
}

static bool is_input_busy(uint inputid, const std::vector<uint> &groupids,
                          const std::vector<uint> &excluded_cardids,
                          BusyCaches &caches, uint &mplexid_restriction)
{
    for (uint groupid : groupids)
    {
        if (is_input_group_busy(inputid, groupid, excluded_cardids, caches,
                                mplexid_restriction))
            return true;
    }
    return false;
}

ChannelBase::ChannelBase(TVRec *parent) : m_pParent(parent)
{
}

ChannelBase::~ChannelBase()
{
    ClearInputMap();

    QMutexLocker locker(&m_system_lock);
    if (m_system)
        TerminateScript();
}

bool ChannelBase::Init(QString &inputname, QString &startchannel, bool setchan)
{
    bool ok = false;
    if (!setchan)
        ok = !inputname.isEmpty() && IsTunable(inputname, startchannel);
    else if (inputname.isEmpty())
        ok = SetChannelByString(startchannel);
    else
        ok = SwitchToInput(inputname, startchannel);
    if (ok)
        return true;

    QString msg1 = QString("Setting start channel '%1' failed, ")
                       .arg(startchannel);
    QString msg2 = "and we failed to find any suitible channels on any input.";
    bool msg_error = true;

    QStringList inputs = GetConnectedInputs();
    int start = std::max(int(inputs.indexOf(inputname)), 0);
    if (!inputs.empty())
    {
        LOG(VB_CHANNEL, LOG_INFO, LOC +
            QString("Looking for startchannel '%1' on input '%2'")
                .arg(startchannel, inputs[start]));
    }

    // First the requested channel on any input, without tuning it.
    for (int n = 0; n < inputs.size(); ++n)
    {
        const QString &input = inputs[(start + n) % inputs.size()];
        ChannelInfoList channels = GetChannels(input);
        bool listed = std::any_of(
            channels.cbegin(), channels.cend(),
            [&](const ChannelInfo &ci) { return ci.channum == startchannel; });
        if (listed && IsTunable(input, startchannel))
        {
            inputname = input;
            LOG(VB_CHANNEL, LOG_INFO, LOC +
                QString("Found startchannel '%1' on input '%2'")
                    .arg(startchannel, inputname));
            return true;
        }
    }

    // Then any channel that an available input can take.
    for (int n = 0; !ok && n < inputs.size(); ++n)
    {
        const QString &input = inputs[(start + n) % inputs.size()];
        ChannelInfoList channels = GetChannels(input);
        uint mplexid_restriction = 0;
        if (channels.empty() ||
            !IsInputAvailable(GetInputByName(input), mplexid_restriction))
            continue;

        uint chanid = ChannelUtil::GetNextChannel(
            channels, channels[0].chanid, mplexid_restriction,
            kChannelDirectionUp, true, false);
        auto cit = std::find(channels.cbegin(), channels.cend(), chanid);
        if (!chanid || cit == channels.cend())
            continue;

        if (setchan)
            ok = SwitchToInput(input, cit->channum);
        else if (mplexid_restriction)
            ok = IsTunable(input, cit->channum);
        else
            ok = IsTunable(input, startchannel);

        if (ok)
        {
            inputname = input;
            if (mplexid_restriction)
                startchannel = cit->channum;
            msg2 = QString("selected to '%1' on input '%2' instead.")
                       .arg(startchannel, inputname);
            msg_error = false;
        }
    }

    LOG(VB_GENERAL, msg_error ? LOG_ERR : LOG_WARNING,
        LOC + msg1 + "\n\t\t\t" + msg2);
    return ok;
}

bool ChannelBase::IsTunable(const QString &input, const QString &channum) const
{
    QString loc = LOC + QString("IsTunable(%1,%2) ").arg(input, channum);

    int inputid = m_currentInputID;
    if (!input.isEmpty())
        inputid = GetInputByName(input);

    const ChannelInputInfo *in = FindInput(inputid);
    if (!in)
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Requested non-existant input '%1':'%2' ")
                .arg(input).arg(inputid));
        return false;
    }

    uint mplexid_restriction = 0;
    if (!IsInputAvailable(inputid, mplexid_restriction))
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Requested channel is on input '%1' "
                    "which is in a busy input group").arg(inputid));
        return false;
    }

    QString tvformat, modulation, freqtable, freqid, dtv_si_std;
    int finetune = 0;
    uint64_t frequency = 0;
    int mpeg_prog_num = 0;
    uint atsc_major = 0, atsc_minor = 0, mplexid = 0;
    uint tsid = 0, netid = 0;
    bool commfree = false;
    if (!ChannelUtil::GetChannelData(in->sourceid, channum, tvformat,
                                     modulation, freqtable, freqid, finetune,
                                     frequency, dtv_si_std, mpeg_prog_num,
                                     atsc_major, atsc_minor, tsid, netid,
                                     mplexid, commfree))
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Failed to find channel in DB on input '%1' ")
                .arg(inputid));
        return false;
    }

    if (mplexid_restriction && (mplexid != mplexid_restriction))
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Channel is valid, but tuner is busy "
                    "on different multiplex (%1 != %2)")
                .arg(mplexid).arg(mplexid_restriction));
        return false;
    }

    return true;
}

uint ChannelBase::GetNextChannel(uint chanid, ChannelChangeDirection direction)
{
    if (!chanid)
    {
        const ChannelInputInfo *input = FindInput(m_currentInputID);
        if (!input)
            return 0;
        chanid = uint(ChannelUtil::GetChanID(input->sourceid,
                                             m_curchannelname));
    }

    uint mplexid_restriction = 0;
    IsInputAvailable(m_currentInputID, mplexid_restriction);

    return ChannelUtil::GetNextChannel(m_allchannels, chanid,
                                       mplexid_restriction, direction,
                                       true, false);
}

uint ChannelBase::GetNextChannel(const QString &channum,
                                 ChannelChangeDirection direction)
{
    const ChannelInputInfo *input = FindInput(m_currentInputID);
    if (!input)
        return 0;

    uint chanid = uint(ChannelUtil::GetChanID(input->sourceid, channum));
    return GetNextChannel(chanid, direction);
}

int ChannelBase::GetInputByName(const QString &input) const
{
    for (auto it = m_inputs.constBegin(); it != m_inputs.constEnd(); ++it)
    {
        if ((*it)->name == input)
            return int(it.key());
    }
    return -1;
}

QString ChannelBase::GetInputByNum(int capchannel) const
{
    const ChannelInputInfo *input = FindInput(capchannel);
    return input ? input->name : QString();
}

int ChannelBase::GetChanID(void) const
{
    const ChannelInputInfo *input = FindInput(m_currentInputID);
    if (!input)
        return 0;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT chanid FROM channel "
                  "WHERE channum = :CHANNUM AND sourceid = :SOURCEID");
    query.bindValue(":CHANNUM", m_curchannelname);
    query.bindValue(":SOURCEID", input->sourceid);

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("fetching chanid", query);
        return -1;
    }
    if (!query.next())
        return -1;
    return query.value(0).toInt();
}

QString ChannelBase::GetCurrentInput(void) const
{
    return GetInputByNum(m_currentInputID);
}

int ChannelBase::GetNextInputNum(void) const
{
    if (m_inputs.empty())
        return -1;

    auto it = (m_currentInputID < 0) ? m_inputs.constEnd()
                                     : m_inputs.constFind(m_currentInputID);
    if (it == m_inputs.constEnd())
    {
        it = m_inputs.constBegin();
    }
    else if (++it == m_inputs.constEnd())
    {
        it = m_inputs.constBegin();
    }

    // Inputs without a video source cannot be tuned; give up after a
    // bounded walk.
    for (uint i = 0; i < 100; ++i)
    {
        if ((*it)->sourceid)
            return int(it.key());
        if (++it == m_inputs.constEnd())
            it = m_inputs.constBegin();
    }
    return -1;
}

QString ChannelBase::GetNextInput(void) const
{
    return GetInputByNum(GetNextInputNum());
}

QString ChannelBase::GetNextInputStartChan(void)
{
    int inputid = GetNextInputNum();
    const ChannelInputInfo *input = FindInput(inputid);
    return input ? input->startchan : QString();
}

uint ChannelBase::GetCurrentSourceID(void) const
{
    return GetSourceID(m_currentInputID);
}

uint ChannelBase::GetSourceID(int inputID) const
{
    const ChannelInputInfo *input = FindInput(inputID);
    return input ? input->sourceid : 0;
}

uint ChannelBase::GetInputCardID(int inputNum) const
{
    const ChannelInputInfo *input = FindInput(inputNum);
    return input ? input->cardid : 0;
}

ChannelInfoList ChannelBase::GetChannels(int inputNum) const
{
    int inputid = (inputNum > 0) ? inputNum : m_currentInputID;
    const ChannelInputInfo *input = FindInput(inputid);
    return input ? input->channels : ChannelInfoList();
}

ChannelInfoList ChannelBase::GetChannels(const QString &inputname) const
{
    int inputid = m_currentInputID;
    if (!inputname.isEmpty())
    {
        int id = GetInputByName(inputname);
        if (id > 0)
            inputid = id;
    }
    return GetChannels(inputid);
}

std::vector<InputInfo> ChannelBase::GetFreeInputs(
    const std::vector<uint> &excluded_cardids) const
{
    std::vector<InputInfo> new_list;

    QStringList inputs = GetConnectedInputs();
    if (inputs.empty())
        return new_list;

    // A channel made without a controller (the scanner) leaves its own
    // card to the group test.
    BusyCaches caches;
    uint cardid = GetCardID();
    if (m_pParent)
    {
        caches.cards[cardid] = m_pParent->IsBusy(nullptr, 5);
        if (caches.cards[cardid] && !contains(excluded_cardids, cardid))
            return new_list;
    }

    for (const QString &name : inputs)
    {
        InputInfo info;
        std::vector<uint> groups;
        info.inputid = uint(std::max(GetInputByName(name), 0));
        if (!CardUtil::GetInputInfo(info, &groups))
            continue;

        bool busy = is_input_busy(info.inputid, groups, excluded_cardids,
                                  caches, info.mplexid);
        if (!busy && info.livetvorder)
            new_list.push_back(info);
    }

    return new_list;
}

QStringList ChannelBase::GetConnectedInputs(void) const
{
    QStringList list;
    for (const ChannelInputInfo *input : m_inputs)
    {
        if (input->sourceid)
            list.push_back(input->name);
    }
    return list;
}

void ChannelBase::Renumber(uint sourceid, const QString &oldChanNum,
                           const QString &newChanNum)
{
    for (ChannelInputInfo *input : qAsConst(m_inputs))
    {
        if (input->name.isEmpty() || input->startchan.isEmpty())
            continue;
        if (input->sourceid == sourceid && input->startchan == oldChanNum)
            input->startchan = newChanNum;
    }

    if (GetCurrentSourceID() == sourceid && m_curchannelname == oldChanNum)
        m_curchannelname = newChanNum;

    StoreInputChannels(m_inputs);
}

bool ChannelBase::SwitchToInput(const QString &inputname)
{
    int input = GetInputByName(inputname);
    if (input < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Could not find input: %1 on card").arg(inputname));
        return false;
    }
    return SwitchToInput(input, true);
}

bool ChannelBase::SwitchToInput(const QString &inputname, const QString &chan)
{
    int input = GetInputByName(inputname);

    LOG(VB_CHANNEL, LOG_DEBUG, LOC +
        QString("SwitchToInput(%1,%2)").arg(inputname, chan));

    if (input < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Could not find input: %1 on card when setting channel %2")
                .arg(inputname, chan));
        return false;
    }

    if (!SwitchToInput(input, false))
        return false;
    return SetChannelByString(chan);
}

bool ChannelBase::SwitchToInput(int newInputNum, bool setstarting)
{
    const ChannelInputInfo *input = FindInput(newInputNum);
    if (!input || input->startchan.isEmpty())
        return false;

    uint mplexid_restriction = 0;
    if (!IsInputAvailable(newInputNum, mplexid_restriction))
        return false;

    // The channel change that follows looks for its channel on the current
    // input: without this it would find it on the other input again and
    // switch once more, without end.
    m_currentInputID = newInputNum;

    if (setstarting)
        return SetChannelByString(input->startchan);
    return true;
}

bool ChannelBase::IsInputAvailable(int inputid,
                                   uint &mplexid_restriction) const
{
    if (inputid < 0)
        return false;

    mplexid_restriction = 0;

    std::vector<uint> excluded_cardids {GetCardID()};
    std::vector<uint> inputgroups = CardUtil::GetInputGroups(inputid);
    BusyCaches caches;

    return !is_input_busy(inputid, inputgroups, excluded_cardids, caches,
                          mplexid_restriction);
}

bool ChannelBase::CheckChannel(const QString &channum,
                               QString &inputName) const
{
    inputName = "";
    QString curinput = GetCurrentInput();

    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.isConnected())
        return false;

    // The channel's rows on this card of this host, on the current input
    // or on any.
    auto find = [&](bool onCurrentInput) {
        query.prepare(QString(
            "SELECT channel.chanid, cardinput.inputname "
            "FROM channel, capturecard, cardinput "
            "WHERE channel.channum      = :CHANNUM           AND "
            "      channel.sourceid     = cardinput.sourceid AND %1"
            "      cardinput.cardid     = capturecard.cardid AND "
            "      capturecard.cardid   = :CARDID            AND "
            "      capturecard.hostname = :HOSTNAME")
            .arg(onCurrentInput ? "cardinput.inputname = :INPUT AND " : ""));
        query.bindValue(":CHANNUM", channum);
        if (onCurrentInput)
            query.bindValue(":INPUT", curinput);
        query.bindValue(":CARDID", GetCardID());
        query.bindValue(":HOSTNAME", gCoreContext->GetHostName());
        if (query.exec() && query.isActive())
            return true;
        ZorvDB::DBError("checkchannel", query);
        return false;
    };

    if (find(true) && query.size() > 0)
        return true;

    LOG(VB_CHANNEL, LOG_ERR, LOC +
        QString("Failed to find channel(%1) on current input (%2) of card (%3).")
            .arg(channum, curinput).arg(GetCardID()));

    if (find(false) && query.next())
    {
        QString test = query.value(1).toString();
        if (!test.isNull())
            inputName = test;

        LOG(VB_CHANNEL, LOG_INFO, LOC +
            QString("Found channel(%1) on another input (%2) of card (%3).")
                .arg(channum, inputName).arg(GetCardID()));
        return true;
    }

    LOG(VB_CHANNEL, LOG_ERR, LOC +
        QString("Failed to find channel(%1) on any input of card (%2).")
            .arg(channum).arg(GetCardID()));

    // With no channels at all there is nothing to check against yet.
    query.prepare("SELECT NULL FROM channel");
    return query.exec() && query.size() == 0;
}

bool ChannelBase::InitializeInputs(void)
{
    ClearInputMap();

    uint cardid = GetCardID();
    if (!cardid)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "InitializeInputs(): Programmer error, cardid invalid.");
        return false;
    }

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "SELECT cardinputid, inputname, startchan, "
        "       tunechan, externalcommand, sourceid "
        "FROM cardinput "
        "WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("InitializeInputs", query);
        return false;
    }
    if (!query.size())
    {
        LOG(VB_GENERAL, LOG_ERR, "InitializeInputs(): "
            "\n\t\t\tCould not get inputs for the capturecard."
            "\n\t\t\tPerhaps you have forgotten to bind video"
            "\n\t\t\tsources to your card's inputs?");
        return false;
    }

    m_allchannels.clear();
    QString order = gCoreContext->GetSetting("ChannelOrdering", "channum");
    while (query.next())
    {
        uint sourceid = query.value(5).toUInt();
        ChannelInfoList channels = ChannelUtil::GetChannels(sourceid, false);
        ChannelUtil::SortChannels(channels, order, false);

        uint inputid = query.value(0).toUInt();
        auto *input = new ChannelInputInfo(
            query.value(1).toString(), query.value(2).toString(),
            query.value(3).toString(), query.value(4).toString(),
            sourceid, cardid, inputid, 0, 0, channels);
        delete m_inputs.value(inputid);
        m_inputs[inputid] = input;

        if (!IsExternalChannelChangeSupported() &&
            !input->externalcommand.isEmpty())
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC + "External Channel changer is "
                "set, but this device does not support it.");
            input->externalcommand.clear();
        }

        m_allchannels.insert(m_allchannels.end(), channels.begin(),
                             channels.end());
    }
    ChannelUtil::SortChannels(m_allchannels, order, true);

    m_currentInputID = GetStartInput(cardid);
    if (m_currentInputID == -1)
        m_currentInputID = GetNextInputNum();

    for (auto it = m_inputs.constBegin(); it != m_inputs.constEnd(); ++it)
    {
        LOG(VB_CHANNEL, LOG_INFO, LOC +
            QString("Input #%1: '%2' schan(%3) sourceid(%4) ccid(%5)")
                .arg(it.key()).arg((*it)->name, (*it)->startchan)
                .arg((*it)->sourceid).arg((*it)->cardid));
    }
    LOG(VB_CHANNEL, LOG_INFO, LOC +
        QString("Current Input #%1: '%2'")
            .arg(m_currentInputID).arg(GetCurrentInput()));

    return !m_inputs.empty();
}

void ChannelBase::StoreInputChannels(void)
{
    StoreInputChannels(m_inputs);
}

void ChannelBase::StoreInputChannels(const InputMap &inputs)
{
    MSqlQuery query(MSqlQuery::InitCon());
    for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it)
    {
        if ((*it)->name.isEmpty() || (*it)->startchan.isEmpty())
            continue;

        query.prepare("UPDATE cardinput SET startchan = :STARTCHAN "
                      "WHERE cardinputid = :CARDINPUTID");
        query.bindValue(":STARTCHAN", (*it)->startchan);
        query.bindValue(":CARDINPUTID", it.key());

        if (!query.exec() || !query.isActive())
            ZorvDB::DBError("StoreInputChannels", query);
    }
}

uint ChannelBase::GetCardID(void) const
{
    if (m_cardid)
        return m_cardid;
    if (m_pParent)
        return m_pParent->GetCaptureCardNum();
    if (GetDevice().isEmpty())
        return 0;
    return CardUtil::GetFirstCardID(GetDevice());
}

ChannelInputInfo *ChannelBase::FindInput(int inputid) const
{
    return (inputid < 0) ? nullptr : m_inputs.value(uint(inputid), nullptr);
}

int ChannelBase::GetStartInput(uint cardid)
{
    return GetInputByName(CardUtil::GetStartInput(cardid));
}

void ChannelBase::ClearInputMap(void)
{
    qDeleteAll(m_inputs);
    m_inputs.clear();
}

// ---- channel-change command ------------------------------------------------

void ChannelBase::HandleScript(const QString &freqid)
{
    QMutexLocker locker(&m_system_lock);

    m_system_status = kScriptUndetermined;

    const ChannelInputInfo *input = FindInput(m_currentInputID);
    if (!input)
    {
        m_system_status = kScriptFailed;
        HandleScriptEnd(false);
        return;
    }

    if (input->externalcommand.isEmpty())
    {
        m_system_status = kScriptSuccess;
        HandleScriptEnd(true);
        return;
    }

    if (freqid.isEmpty())
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            "A channel changer is set, but the freqid field is empty."
            "\n\t\t\tWe will return success to ease setup pains, "
            "but no script is will actually run.");
        m_system_status = kScriptSuccess;
        HandleScriptEnd(true);
        return;
    }

    // A command of the previous change that has not ended is of no use now.
    if (m_system)
        GetScriptStatus(true);
    if (m_system)
        TerminateScript();

    // After the collection above, which may have stored the outcome of
    // the previous run.
    m_system_status = kScriptPending;

    if (input->externalcommand.toLower() == "internal")
    {
        if (!ChangeInternalChannel(freqid, input->inputid))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Can not execute internal channel changer.");
            m_system_status = kScriptFailed;
            HandleScriptEnd(false);
        }
        return;
    }

    ChangeExternalChannel(input->externalcommand, freqid);
}

bool ChannelBase::ChangeInternalChannel(const QString &/*freqid*/,
                                        uint /*cardinputid*/)
{
    return false;
}

bool ChannelBase::ChangeExternalChannel(const QString &command,
                                        const QString &freqid)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC +
        QString("Running command: %1").arg(QString("%1 %2").arg(command, freqid)));

    // The frequency id comes from scans and imports: it reaches the
    // command as an argument, never as shell code.
    ZorvCommandTemplate tmpl(command + " %FREQID%");
    tmpl.Bind("FREQID", freqid);
    m_system = tmpl.CreateRunner(kSysFlagBackground);
    m_system->Run(0);
    return true;
}

uint ChannelBase::GetScriptStatus(bool holding_lock)
{
    if (!m_system)
        return m_system_status;

    if (!holding_lock)
        m_system_lock.lock();

    uint ret = kScriptUndetermined;
    if (m_system)
    {
        uint raw = m_system->Wait(0);
        if (raw != kStatusRunning && raw != kStatusReady)
        {
            delete m_system;
            m_system = nullptr;
            HandleScriptEnd(raw == 0);
        }

        LOG(VB_CHANNEL, LOG_INFO, LOC + QString("GetScriptStatus() %1").arg(raw));

        switch (raw)
        {
            case 0:
                ret = kScriptSuccess;
                break;
            case kStatusRunning:
            case kStatusReady:
                ret = kScriptPending;
                break;
            default:
                ret = kScriptFailed;
                break;
        }

        LOG(VB_CHANNEL, LOG_INFO, LOC +
            QString("GetScriptStatus() %1 -> %2").arg(raw).arg(ret));

        m_system_status = ret;
    }
    else
    {
        // Collected by the other thread meanwhile.
        ret = m_system_status;
    }

    if (!holding_lock)
        m_system_lock.unlock();

    return ret;
}

void ChannelBase::HandleScriptEnd(bool ok)
{
    if (ok)
    {
        LOG(VB_CHANNEL, LOG_INFO, LOC + "Channel change script succeeded");

        ChannelInputInfo *input = FindInput(m_currentInputID);
        if (input)
            input->startchan = m_curchannelname;
    }
    else
    {
        LOG(VB_CHANNEL, LOG_INFO, LOC + "Channel change script failed");
    }
}

bool ChannelBase::TerminateScript(void)
{
    if (m_system)
    {
        m_system->Term(true);
        delete m_system;
        m_system = nullptr;
    }
    return true;
}

namespace
{
ChannelBase::ChannelMaker s_channelMaker;
} // namespace

void ChannelBase::SetChannelMakerForTesting(const ChannelMaker &maker)
{
    s_channelMaker = maker;
}

ChannelBase *ChannelBase::CreateChannel(TVRec *tvrec,
                                        const GeneralDBOptions &genOpt,
                                        const DVBDBOptions & /*dvbOpt*/,
                                        const FireWireDBOptions & /*fwOpt*/,
                                        const QString &startchannel,
                                        bool enter_power_save_mode,
                                        QString &rbFileExt)
{
    rbFileExt = "mpg";

    const QString &type = genOpt.cardType;
    ChannelBase *channel = s_channelMaker ? s_channelMaker(tvrec, genOpt)
                                          : nullptr;
    if (channel)
    {
        // Made by the test seam.
    }
    else if (type == "IMPORT" || type == "DEMO" ||
             (type == "MPEG" &&
              genOpt.videoDevice.toLower().startsWith("file:")))
    {
        channel = new DummyChannel(tvrec);
    }
    else if (type == "FREEBOX")
    {
        channel = new IPTVChannel(tvrec, genOpt.videoDevice);
    }

    if (!channel)
    {
        const QString msg = QString(
            "%1 card configured on video device %2, \n"
            "but ZorvTV was not compiled with %3 support. \n"
            "\n"
            "Recompile ZorvTV with %4 support or remove the card \n"
            "from the configuration and restart ZorvTV.")
            .arg(type, genOpt.videoDevice, type, type);
        LOG(VB_GENERAL, LOG_ERR, "ChannelBase: CreateChannel() Error: \n" +
            msg + "\n");
        return nullptr;
    }

    if (!channel->Open())
    {
        LOG(VB_GENERAL, LOG_ERR, "ChannelBase: CreateChannel() Error: " +
            QString("Failed to open device %1").arg(genOpt.videoDevice));
        delete channel;
        return nullptr;
    }

    QString input = CardUtil::GetStartInput(tvrec ? tvrec->GetCaptureCardNum()
                                                  : 0);
    QString channum = startchannel;
    channel->Init(input, channum, true);

    if (enter_power_save_mode)
    {
        if (auto *dtv = dynamic_cast<DTVChannel *>(channel))
            dtv->EnterPowerSavingMode();
    }

    return channel;
}
