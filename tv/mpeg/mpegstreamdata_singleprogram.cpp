#include "mpeg/mpegstreamdata.h"

// The single-program rewrite: the desired program of the broadcast as a
// one-program PAT and PMT for the recorder, and the PID sets that follow
// from it.

#include "mpeg/mpegdescriptors.h"
#include "mpeg/mpegtables.h"
#include "logging/zorvlogging.h"

#define LOC QString("MPEGStream[%1]: ").arg(m_cardId)

namespace {

const uint32_t kNoPID = 0xffffffff;
const uint32_t kTeletextDescriptor = 0x56;
const uint32_t kSubtitlingDescriptor = 0x59;

// A copy that shares no string data with the caller's.
QString deepCopy(const QString &str)
{
    return QString(str.constData(), str.size());
}

} // namespace

QByteArray MPEGStreamData::ExtraProgramInfoDescriptors(
    uint32_t /*programNumber*/,
    const std::vector<const unsigned char *> & /*kept*/) const
{
    return {};
}

void MPEGStreamData::RepeatSingleProgramTable(uint32_t pid, const PSIPTable &psip)
{
    // The recorder repeats its rewritten tables at the broadcast's pace.
    if (m_mpegSpListenerCount.load(std::memory_order_relaxed) == 0)
        return;
    if (psip.TableID() == TableID::PAT)
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        if (m_mpegSpListeners.isEmpty())
            return;
        ProgramAssociationTable *pat = PATSingleProgram();
        ForEachListener(m_mpegSpListeners,
            [&](MPEGSingleProgramStreamListener *listener)
            { listener->HandleSingleProgramPAT(pat, false); });
    }
    else if (psip.TableID() == TableID::PMT)
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        if (m_mpegSpListeners.isEmpty())
            return;
        ProgramMapTable *pmt = nullptr;
        {
            std::lock_guard<std::mutex> state(m_stateLock);
            if (pid != m_pidPmtSingleProgram)
                return;
            pmt = m_pmtSingleProgram;
        }
        ForEachListener(m_mpegSpListeners,
            [&](MPEGSingleProgramStreamListener *listener)
            { listener->HandleSingleProgramPMT(pmt, false); });
    }
}

// ---------------------------------------------------------------------------
// Single program

void MPEGStreamData::SetDesiredProgram(int p)
{
    pat_vec_t pats = GetCachedPATs();
    LOG(VB_RECORD, LOG_INFO, LOC + QString("SetDesiredProgram(%2)").arg(p));

    bool reset = true;
    if (p != 0)
    {
        const ProgramAssociationTable *found = nullptr;
        for (const ProgramAssociationTable *pat : pats)
        {
            if (pat->FindPID(uint32_t(p)))
            {
                found = pat;
                break;
            }
        }

        if (found)
        {
            {
                std::lock_guard<std::mutex> locker(m_stateLock);
                m_desiredProgram = p;
            }
            ProcessPAT(found);
            pmt_vec_t pmts = GetCachedPMTs();
            for (const ProgramMapTable *pmt : pmts)
            {
                if (pmt->ProgramNumber() == uint32_t(p))
                    ProcessPMT(pmt);
            }
            ReturnCachedPMTTables(pmts);
            reset = false;
        }
    }

    ReturnCachedPATTables(pats);

    if (reset)
        Reset(p);
}

int MPEGStreamData::DesiredProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_desiredProgram;
}

void MPEGStreamData::SetRecordingType(const QString &recording_type)
{
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_recordingType = deepCopy(recording_type);
    }
    SetVideoStreamsRequired(recording_type == "tv" ? 1 : 0);
    SetAudioStreamsRequired(recording_type == "audio" ? 1 : 0);
}

QString MPEGStreamData::GetRecordingType(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return deepCopy(m_recordingType);
}

void MPEGStreamData::SetVideoStreamsRequired(uint32_t num)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pmtSingleProgramNumVideo = num;
}

uint32_t MPEGStreamData::GetVideoStreamsRequired(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgramNumVideo;
}

void MPEGStreamData::SetAudioStreamsRequired(uint32_t num)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pmtSingleProgramNumAudio = num;
}

uint32_t MPEGStreamData::GetAudioStreamsRequired(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgramNumAudio;
}

const ProgramAssociationTable *MPEGStreamData::PATSingleProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_patSingleProgram;
}

const ProgramMapTable *MPEGStreamData::PMTSingleProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgram;
}

ProgramAssociationTable *MPEGStreamData::PATSingleProgram(void)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_patSingleProgram;
}

ProgramMapTable *MPEGStreamData::PMTSingleProgram(void)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgram;
}

int MPEGStreamData::VersionPATSingleProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_patSingleProgram ? int(m_patSingleProgram->Version()) : -1;
}

int MPEGStreamData::VersionPMTSingleProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgram ? int(m_pmtSingleProgram->Version()) : -1;
}

void MPEGStreamData::SetPATSingleProgram(ProgramAssociationTable *pat)
{
    // Listeners are handed these tables under the listener lock: taking it
    // here keeps a table alive until they are done with it.
    std::lock_guard<std::recursive_mutex> listeners(m_listenerLock);
    ProgramAssociationTable *old = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        old = m_patSingleProgram;
        m_patSingleProgram = pat;
    }
    if (old != pat)
        delete old;
}

void MPEGStreamData::SetPMTSingleProgram(ProgramMapTable *pmt)
{
    std::lock_guard<std::recursive_mutex> listeners(m_listenerLock);
    ProgramMapTable *old = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        old = m_pmtSingleProgram;
        m_pmtSingleProgram = pmt;
    }
    if (old != pmt)
        delete old;
}

bool MPEGStreamData::CreatePATSingleProgram(const ProgramAssociationTable &pat)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "CreatePATSingleProgram()");
    LOG(VB_RECORD, LOG_INFO, LOC + "PAT in input stream");
    if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_INFO))
        LOG(VB_RECORD, LOG_INFO, LOC + pat.toString());

    const int desired = DesiredProgram();
    if (desired < 0)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "Desired program not set yet");
        return false;
    }

    uint32_t pmtPid = pat.FindPID(uint32_t(desired));
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_pidPmtSingleProgram = pmtPid;
    }
    LOG(VB_RECORD, LOG_INFO, LOC + QString("desired_program(%1) pid(0x%2)")
        .arg(desired).arg(pmtPid, 0, 16));

    if (!pmtPid)
    {
        pmtPid = pat.FindAnyPID();
        {
            std::lock_guard<std::mutex> locker(m_stateLock);
            m_pidPmtSingleProgram = pmtPid;
        }
        if (!pmtPid)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "No program found in PAT. "
                "This recording will not play in ZorvTV.");
        }
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Desired program #%1 not found in PAT."
                    "\n\t\t\tCannot create single program PAT.")
            .arg(desired));
        SetPATSingleProgram(nullptr);
        return false;
    }

    AddListeningPID(pmtPid);

    const uint_vec_t pnums { 1 };
    const uint_vec_t pids { pmtPid };
    ProgramAssociationTable *newpat = ProgramAssociationTable::Create(
        pat.TransportStreamID(), pat.Version(), pnums, pids);
    if (!newpat)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "MPEGStreamData::CreatePATSingleProgram: "
            "Failed to create Program Association Table.");
        return false;
    }

    newpat->tsheader()->SetContinuityCounter(pat.tsheader()->ContinuityCounter());

    LOG(VB_RECORD, LOG_INFO, LOC + QString("pmt_pid(0x%1)").arg(pmtPid, 0, 16));
    LOG(VB_RECORD, LOG_INFO, LOC + "PAT for output stream");
    if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_INFO))
        LOG(VB_RECORD, LOG_INFO, LOC + newpat->toString());

    SetPATSingleProgram(newpat);
    return true;
}

bool MPEGStreamData::CreatePMTSingleProgram(const ProgramMapTable &pmt)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "CreatePMTSingleProgram()");
    LOG(VB_RECORD, LOG_INFO, LOC + "PMT in input stream");
    if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_INFO))
        LOG(VB_RECORD, LOG_INFO, LOC + pmt.toString());

    uint32_t pmtPid = kNoPID;
    QString recordingType;
    uint32_t videoRequired = 0;
    uint32_t audioRequired = 0;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        if (!m_patSingleProgram)
        {
            LOG(VB_RECORD, LOG_ERR, LOC + "no PAT yet...");
            return false;
        }
        pmtPid = m_pidPmtSingleProgram;
        recordingType = m_recordingType;
        videoRequired = m_pmtSingleProgramNumVideo;
        audioRequired = m_pmtSingleProgramNumAudio;
    }

    // Conditional access stays with the broadcast: the recording is
    // written as it was received.
    DescriptorList globalDesc = MPEGDescriptor::ParseAndExclude(
        pmt.ProgramInfo(), pmt.ProgramInfoLength(),
        DescriptorID::kConditionalAccess);
    // Held until the new PMT is built: globalDesc points into it.
    const QByteArray extraDesc =
        ExtraProgramInfoDescriptors(pmt.ProgramNumber(), globalDesc);
    for (const unsigned char *desc : MPEGDescriptor::Parse(
             reinterpret_cast<const unsigned char *>(extraDesc.constData()),
             uint32_t(extraDesc.size())))
    {
        globalDesc.push_back(desc);
    }

    uint_vec_t pids;
    uint_vec_t types;
    std::vector<DescriptorList> pdesc;
    uint_vec_t videoPids;
    uint_vec_t audioPids;
    uint_vec_t dataPids;

    const bool tvOnly = recordingType == "tv";
    for (uint32_t i = 0; i < pmt.StreamCount(); ++i)
    {
        const uint32_t pid = pmt.StreamPID(i);
        const DescriptorList desc = MPEGDescriptor::Parse(
            pmt.StreamInfo(i), pmt.StreamInfoLength(i));

        for (const unsigned char *ca : MPEGDescriptor::FindAll(
                 desc, DescriptorID::kConditionalAccess))
        {
            dataPids.push_back(ConditionalAccessDescriptor(ca).PID());
        }

        const uint32_t type = StreamID::Normalize(pmt.StreamType(i), desc,
                                                  m_siStandard);
        const bool isVideo = StreamID::IsVideo(type);
        const bool isAudio = StreamID::IsAudio(type);
        if (isAudio)
            audioPids.push_back(pid);
        else if (isVideo)
            videoPids.push_back(pid);

        if (tvOnly && !isAudio && !isVideo &&
            !MPEGDescriptor::Find(desc, kTeletextDescriptor) &&
            !MPEGDescriptor::Find(desc, kSubtitlingDescriptor))
        {
            continue;
        }

        if (!isAudio && !isVideo)
            dataPids.push_back(pid);

        pdesc.push_back(desc);
        pids.push_back(pid);
        types.push_back(type);
    }

    if (videoPids.size() < videoRequired)
    {
        LOG(VB_RECORD, LOG_ERR, LOC +
            QString("Only %1 video streams seen in PMT, but %2 are required.")
            .arg(videoPids.size()).arg(videoRequired));
        return false;
    }
    if (audioPids.size() < audioRequired)
    {
        LOG(VB_RECORD, LOG_ERR, LOC +
            QString("Only %1 audio streams seen in PMT, but %2 are required.")
            .arg(audioPids.size()).arg(audioRequired));
        return false;
    }

    // Built before any PID set changes, so that a PMT too large to rewrite
    // leaves everything as it was.
    ProgramMapTable *newpmt = ProgramMapTable::Create(
        1, pmtPid, pmt.PCRPID(), pmt.Version(), globalDesc, pids, types, pdesc);
    if (!newpmt)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "MPEGStreamData::CreatePMTSingleProgram: "
            "Failed to create Program Map Table.");
        return false;
    }

    const DescriptorList cas = MPEGDescriptor::ParseOnlyInclude(
        pmt.ProgramInfo(), pmt.ProgramInfoLength(),
        DescriptorID::kConditionalAccess);
    for (const unsigned char *desc : cas)
    {
        ConditionalAccessDescriptor cad(desc);
        if (cad.IsValid())
            AddListeningPID(cad.PID());
    }

    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_pidsAudio.clear();
        RebuildPIDFlags();
    }
    for (uint32_t pid : audioPids)
        AddAudioPID(pid, kPIDPriorityHigh);

    if (!videoPids.empty())
    {
        {
            std::lock_guard<std::mutex> locker(m_stateLock);
            SetVideoPIDSingleProgram(videoPids[0]);
        }
        for (size_t i = 1; i < videoPids.size(); ++i)
            AddWritingPID(videoPids[i], kPIDPriorityHigh);
    }

    for (uint32_t pid : dataPids)
        AddWritingPID(pid, kPIDPriorityHigh);

    if (pmt.FindPID(pmt.PCRPID()) < 0)
        AddWritingPID(pmt.PCRPID(), kPIDPriorityHigh);

    newpmt->tsheader()->SetContinuityCounter(pmt.tsheader()->ContinuityCounter());

    // Logged while it is still ours: once handed over, another thread may
    // replace it at any time.
    LOG(VB_RECORD, LOG_INFO, LOC + "PMT for output stream");
    if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_INFO))
        LOG(VB_RECORD, LOG_INFO, LOC + newpmt->toString());
    SetPMTSingleProgram(newpmt);
    return true;
}
