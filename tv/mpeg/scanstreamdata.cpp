#include "mpeg/scanstreamdata.h"

#include "mpeg/mpegdescriptors.h"
#include "mpeg/mpegtables.h"

namespace {

constexpr uint32_t kFreesatAdditionalSIPid = 0x0f01;

} // namespace

ScanStreamData::ScanStreamData(bool no_default_pid)
    : MPEGStreamData(-1, -1, true),
      ATSCStreamData(-1, -1, -1, true),
      DVBStreamData(0, 0, -1, -1, true),
      m_noDefaultPid(no_default_pid)
{
    if (m_noDefaultPid)
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_pidsListening.clear();
        RebuildPIDFlags();
    }
}

ScanStreamData::~ScanStreamData() = default;

void ScanStreamData::SetFreesatAdditionalSI(bool freesat_si)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_dvbUkFreesatSi = freesat_si;
}

void ScanStreamData::Reset(void)
{
    MPEGStreamData::Reset(-1);
    ATSCStreamData::Reset(-1, -1);
    DVBStreamData::Reset(0, 0, -1);

    bool freesat = false;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        if (m_noDefaultPid)
        {
            m_pidsListening.clear();
            RebuildPIDFlags();
            return;
        }
        freesat = m_dvbUkFreesatSi;
    }

    AddListeningPID(0x00);
    AddListeningPID(0x1ffb);
    AddListeningPID(0x10);
    AddListeningPID(0x11);
    if (freesat)
        AddListeningPID(kFreesatAdditionalSIPid);
}

bool ScanStreamData::IsRedundant(uint32_t pid, const PSIPTable &psip) const
{
    bool freesat = false;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        freesat = m_dvbUkFreesatSi;
    }
    // With Freesat's additional SI, bouquets and other transports count
    // only on its own PID, and there every section is taken.
    if (freesat && (psip.TableID() == TableID::BAT ||
                    psip.TableID() == TableID::SDTo))
    {
        return pid != kFreesatAdditionalSIPid;
    }

    return ATSCStreamData::IsRedundant(pid, psip) ||
           DVBStreamData::IsRedundant(pid, psip);
}

bool ScanStreamData::HandleTables(uint32_t pid, const PSIPTable &psip)
{
    if (MPEGStreamData::HandleTables(pid, psip))
        return true;
    const bool atsc = HandleATSCTables(pid, psip);
    const bool dvb = HandleDVBTables(pid, psip);
    return atsc || dvb;
}

bool ScanStreamData::DeleteCachedTable(const PSIPTable *psip) const
{
    if (!psip)
        return false;
    if (ATSCStreamData::DeleteCachedTable(psip))
        return true;
    return DVBStreamData::DeleteCachedTable(psip);
}

QString ScanStreamData::GetSIStandard(const QString &guess) const
{
    if (HasCachedMGT(true))
        return "atsc";
    if (HasCachedAnyNIT(true))
        return "dvb";

    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    for (const ProgramMapTable *pmt : qAsConst(m_cachedPmts))
    {
        if (guess != "dvb")
        {
            for (uint32_t i = 0; i < pmt->StreamCount(); ++i)
            {
                if (pmt->StreamType(i) == StreamID::kVideoOpenCable)
                    return "opencable";
            }
        }

        const DescriptorList regs = MPEGDescriptor::ParseOnlyInclude(
            pmt->ProgramInfo(), pmt->ProgramInfoLength(),
            DescriptorID::kRegistration);
        for (const unsigned char *desc : regs)
        {
            RegistrationDescriptor reg(desc, 300);
            if (reg.IsValid() && reg.FormatIdentifierString() == "SCTE")
                return "opencable";
        }
    }
    return "mpeg";
}
