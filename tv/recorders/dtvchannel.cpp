#include "recorders/dtvchannel.h"

#include <QReadWriteLock>

#include "cardutil.h"
#include "dtvmultiplex.h"
#include "iptvtuningdata.h"
#include "logging/zorvlogging.h"
#include "mpeg/mpegtables.h"
#include "tvrec.h"

#define LOC QString("DTVChan[%1](%2): ").arg(GetCardID()).arg(GetDevice())

namespace
{
using MasterMap = QMap<QString, QList<DTVChannel *>>;

// The registry of channels per tuner device; recursive, because a holder of
// the master's read lock may ask again.
QReadWriteLock s_master_map_lock(QReadWriteLock::Recursive);
MasterMap      s_master_map;

// The generated PMT's PID and program number.
constexpr uint kGeneratedPMTPID = 9999;

// Frequencies at or below this are not tuned as frequencies.
constexpr uint64_t kMinTunableFrequency = 10000000ULL;
} // namespace

DTVChannel::DTVChannel(TVRec *parent) : ChannelBase(parent)
{
}

DTVChannel::~DTVChannel()
{
    delete m_genPAT;
    delete m_genPMT;
}

void DTVChannel::SetDTVInfo(uint atsc_major, uint atsc_minor,
                            uint dvb_orig_netid, uint mpeg_tsid, int mpeg_pnum)
{
    QMutexLocker locker(&m_dtvinfo_lock);
    m_currentProgramNum        = mpeg_pnum;
    m_currentATSCMajorChannel  = atsc_major;
    m_currentATSCMinorChannel  = atsc_minor;
    m_currentTransportID       = mpeg_tsid;
    m_currentOriginalNetworkID = dvb_orig_netid;
}

QString DTVChannel::GetSIStandard(void) const
{
    QMutexLocker locker(&m_dtvinfo_lock);
    return m_sistandard;
}

void DTVChannel::SetSIStandard(const QString &si_std)
{
    QMutexLocker locker(&m_dtvinfo_lock);
    m_sistandard = si_std.toLower();
}

QString DTVChannel::GetTuningMode(void) const
{
    QMutexLocker locker(&m_dtvinfo_lock);
    return m_tuningMode;
}

void DTVChannel::SetTuningMode(const QString &tuning_mode)
{
    QMutexLocker locker(&m_dtvinfo_lock);
    m_tuningMode = tuning_mode.toLower();
}

QString DTVChannel::GetSuggestedTuningMode(bool is_live_tv) const
{
    QString input = GetCurrentInput();
    uint cardid = GetCardID();
    uint quickTuning = 0;
    if (cardid && !input.isEmpty())
        quickTuning = CardUtil::GetQuickTuning(cardid, input);

    bool useQuickTuning = (quickTuning && is_live_tv) || (quickTuning > 1);

    QMutexLocker locker(&m_dtvinfo_lock);
    if (!useQuickTuning && (m_sistandard == "atsc" || m_sistandard == "dvb"))
        return m_sistandard;
    return "mpeg";
}

std::vector<DTVTunerType> DTVChannel::GetTunerTypes(void) const
{
    std::vector<DTVTunerType> types;
    if (m_tunerType != DTVTunerType::kTunerTypeUnknown)
        types.push_back(m_tunerType);
    return types;
}

void DTVChannel::GetCachedPids(pid_cache_t &pid_cache) const
{
    int chanid = GetChanID();
    if (chanid > 0)
        ChannelUtil::GetCachedPids(uint32_t(chanid), pid_cache);
}

void DTVChannel::SaveCachedPids(const pid_cache_t &pid_cache) const
{
    int chanid = GetChanID();
    if (chanid > 0)
        ChannelUtil::SaveCachedPids(uint32_t(chanid), pid_cache);
}

void DTVChannel::RegisterForMaster(const QString &key)
{
    QWriteLocker locker(&s_master_map_lock);
    s_master_map[key].push_back(this);
}

void DTVChannel::DeregisterForMaster(const QString &key)
{
    QWriteLocker locker(&s_master_map_lock);
    auto it = s_master_map.find(key);
    if (it == s_master_map.end())
        it = s_master_map.begin();
    for (; it != s_master_map.end(); ++it)
    {
        it->removeAll(this);
        if (it.key() == key)
            break;
    }
}

DTVChannel *DTVChannel::GetMasterLock(const QString &key)
{
    s_master_map_lock.lockForRead();
    auto it = s_master_map.constFind(key);
    if (it != s_master_map.constEnd() && !it->empty())
        return it->front();
    s_master_map_lock.unlock();
    return nullptr;
}

void DTVChannel::ReturnMasterLock(DTVChannel *&dtvchan)
{
    if (dtvchan != nullptr)
    {
        dtvchan = nullptr;
        s_master_map_lock.unlock();
    }
}

bool DTVChannel::TuneMultiplex(uint mplexid, const QString &inputname)
{
    DTVMultiplex tuning;
    if (!tuning.FillFromDB(m_tunerType, mplexid))
        return false;

    CheckOptions(tuning);
    return Tune(tuning, inputname);
}

bool DTVChannel::SetChannelByString(const QString &channum)
{
    QString loc = LOC + QString("SetChannelByString(%1): ").arg(channum);
    LOG(VB_CHANNEL, LOG_INFO, loc);

    ClearDTVInfo();

    if (!IsOpen() && !Open())
    {
        LOG(VB_GENERAL, LOG_ERR, loc + "Channel object "
            "will not open, can not change channels.");
        return false;
    }

    if (m_inputs.size() > 1)
    {
        QString inputName;
        bool ok = CheckChannel(channum, inputName);
        // Once moved to the channel's input, the channel has to be found
        // there: being sent on again would never end.
        if (!ok || (!inputName.isEmpty() && m_movedToInput))
        {
            LOG(VB_GENERAL, LOG_ERR, loc +
                "CheckChannel failed.\n\t\t\tPlease verify the channel "
                "in the 'zorvtv-setup' Channel Editor.");
            return false;
        }

        if (!inputName.isEmpty())
        {
            m_movedToInput = true;
            bool switched = SwitchToInput(inputName, channum);
            m_movedToInput = false;
            return switched;
        }
    }

    ChannelInputInfo *input = FindInput(m_currentInputID);
    if (!input)
        return false;

    uint mplexid_restriction = 0;
    if (!IsInputAvailable(m_currentInputID, mplexid_restriction))
    {
        LOG(VB_GENERAL, LOG_INFO, loc +
            QString("Requested channel '%1' is on input '%2' "
                    "which is in a busy input group")
                .arg(channum).arg(m_currentInputID));
        return false;
    }

    QString tvformat, modulation, freqtable, freqid, si_std;
    int finetune = 0;
    uint64_t frequency = 0;
    int mpeg_prog_num = -1;
    uint atsc_major = 0, atsc_minor = 0, mplexid = 0;
    uint tsid = 0, netid = 0;

    if (!ChannelUtil::GetChannelData(input->sourceid, channum, tvformat,
                                     modulation, freqtable, freqid, finetune,
                                     frequency, si_std, mpeg_prog_num,
                                     atsc_major, atsc_minor, tsid, netid,
                                     mplexid, m_commfree))
    {
        LOG(VB_GENERAL, LOG_ERR, loc + "Unable to find channel in database.");
        return false;
    }

    if (mplexid_restriction && (mplexid != mplexid_restriction))
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Requested channel '%1' is not available because "
                    "the tuner is currently in use on another transport.")
                .arg(channum));
        return false;
    }

    // Without a frequency of its own, the frequency id (in MHz with the
    // fine tune) stands for one.
    if (frequency == 0)
    {
        frequency = (freqid.toULongLong() + int64_t(finetune)) * 1000;
        mplexid = 0;
    }
    bool isFrequency = frequency > kMinTunableFrequency;
    bool hasTuneToChan = !input->tunechan.isEmpty() &&
                         input->tunechan != "Undefined";

    // The frequency table only matters when tuning by frequency id.
    if (!isFrequency || hasTuneToChan)
        SetFreqTable(freqtable);
    SetFormat(tvformat);
    if (hasTuneToChan)
        Tune(input->tunechan, 0);

    uint version = 0;
    if (m_genPAT)
    {
        version = (m_genPAT->Version() + 1) & 0x1f;
        delete m_genPAT;
        delete m_genPMT;
        m_genPAT = nullptr;
        m_genPMT = nullptr;
    }

    bool ok = true;
    if (input->externalcommand.isEmpty())
    {
        if (IsIPTV())
        {
            int chanid = ChannelUtil::GetChanID(input->sourceid, channum);
            IPTVTuningData tuning = ChannelUtil::GetIPTVTuningData(uint32_t(chanid));
            if (!Tune(tuning))
            {
                LOG(VB_GENERAL, LOG_ERR, loc + "Tuning to IPTV URL");
                ClearDTVInfo();
                ok = false;
            }
        }
        else if (input->name.contains("composite", Qt::CaseInsensitive) ||
                 input->name.contains("s-video", Qt::CaseInsensitive))
        {
            LOG(VB_GENERAL, LOG_WARNING, loc + "You have not set "
                "an external channel changing"
                "\n\t\t\tscript for a composite or s-video "
                "input. Channel changing will do nothing.");
        }
        else if (isFrequency && Tune(frequency, QString()))
        {
        }
        else if (isFrequency)
        {
            DTVMultiplex tuning;
            if ((mplexid == 0) || !tuning.FillFromDB(m_tunerType, mplexid))
            {
                LOG(VB_GENERAL, LOG_ERR, loc +
                    "Failed to initialize multiplex options");
                ok = false;
            }
            else
            {
                CheckOptions(tuning);
                if (!Tune(tuning, input->name))
                {
                    LOG(VB_GENERAL, LOG_ERR, loc + "Tuning to frequency.");
                    ClearDTVInfo();
                    ok = false;
                }
            }
        }
        else
        {
            ok = Tune(freqid, finetune);
        }
    }

    LOG(VB_CHANNEL, LOG_INFO, loc + ((ok) ? "success" : "failure"));

    if (!ok)
        return false;

    if (atsc_minor || (mpeg_prog_num >= 0))
    {
        SetSIStandard(si_std);
        SetDTVInfo(atsc_major, atsc_minor, netid, tsid, mpeg_prog_num);
    }
    else if (IsPIDTuningSupported())
    {
        if (!TuneByPIDs(input->sourceid, channum, version))
            return false;
    }

    m_curchannelname = channum;

    if (m_pParent)
        m_pParent->SetVideoFiltersForChannel(GetCurrentSourceID(), channum);
    InitPictureAttributes();

    HandleScript(freqid);

    return true;
}

bool DTVChannel::TuneByPIDs(uint sourceid, const QString &channum, uint version)
{
    pid_cache_t pid_cache;
    int chanid = ChannelUtil::GetChanID(sourceid, channum);
    if (chanid > 0)
        ChannelUtil::GetCachedPids(uint32_t(chanid), pid_cache);
    if (pid_cache.empty())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("SetChannelByString(%1): ")
            .arg(channum) + "PID cache is empty");
        return false;
    }

    std::vector<uint32_t> pnum = {1};
    std::vector<uint32_t> pid = {kGeneratedPMTPID};
    m_genPAT = ProgramAssociationTable::Create(0, version, pnum, pid);

    int pcrpid = -1;
    std::vector<uint32_t> pids;
    std::vector<uint32_t> types;
    for (const pid_cache_item_t &item : pid_cache)
    {
        if (!item.GetStreamID())
            continue;
        pids.push_back(item.GetPID());
        types.push_back(item.GetStreamID());
        if (item.IsPCRPID())
            pcrpid = int(item.GetPID());
        else if (pcrpid < 0 && StreamID::IsVideo(item.GetStreamID()))
            pcrpid = int(item.GetPID());
    }
    if (pcrpid < 0)
        pcrpid = int(pid_cache[0].GetPID());

    m_genPMT = ProgramMapTable::Create(1, kGeneratedPMTPID, uint32_t(pcrpid),
                                       version, pids, types);

    SetSIStandard("mpeg");
    SetDTVInfo(0, 0, 0, 0, -1);
    return true;
}
