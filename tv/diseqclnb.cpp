#include "diseqclnb.h"

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "diseqc_p.h"
#include "diseqcfrontend.h"
#include "dtvmultiplex.h"

namespace
{
const DiSEqCDevDevice::TypeTable kLNBTypeTable[] =
{
    { "fixed",        DiSEqCDevLNB::kTypeFixed                 },
    { "voltage",      DiSEqCDevLNB::kTypeVoltageControl        },
    { "voltage_tone", DiSEqCDevLNB::kTypeVoltageAndToneControl },
    { "bandstacked",  DiSEqCDevLNB::kTypeBandstacked           },
    { nullptr,        DiSEqCDevLNB::kTypeFixed                 },
};
} // namespace

QString DiSEqCDevLNB::TypeToString(dvbdev_lnb_t type)
{
    return TableToString(type, kLNBTypeTable);
}

DiSEqCDevLNB::dvbdev_lnb_t DiSEqCDevLNB::TypeFromString(const QString &type)
{
    return dvbdev_lnb_t(TableFromString(type, kLNBTypeTable));
}

DiSEqCDevLNB::DiSEqCDevLNB(DiSEqCDevTree &tree, uint devid)
    : DiSEqCDevDevice(tree, devid)
{
    Reset();
}

bool DiSEqCDevLNB::Execute(const DiSEqCDevSettings & /*settings*/,
                           const DTVMultiplex &tuning)
{
    // Only this type picks its band by the tone; a failure is logged by
    // the tree and leaves the tuning to find out.
    if (m_type == kTypeVoltageAndToneControl)
        m_tree.SetTone(IsHighBand(tuning));
    return true;
}

uint DiSEqCDevLNB::GetVoltage(const DiSEqCDevSettings & /*settings*/,
                              const DTVMultiplex &tuning) const
{
    if (m_type == kTypeVoltageControl || m_type == kTypeVoltageAndToneControl)
        return IsHorizontal(tuning) ? kDiSEqCVoltage18 : kDiSEqCVoltage13;
    return kDiSEqCVoltage18;
}

bool DiSEqCDevLNB::Load(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT subtype,         lnb_lof_switch, "
                  "       lnb_lof_hi,      lnb_lof_lo, "
                  "       lnb_pol_inv,     cmd_repeat "
                  "FROM diseqc_tree "
                  "WHERE diseqcid = :DEVID");
    query.bindValue(":DEVID", GetDeviceID());
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("DiSEqCDevLNB::Load", query);
        return false;
    }
    if (query.next())
    {
        m_type      = TypeFromString(query.value(0).toString());
        m_lofSwitch = query.value(1).toInt();
        m_lofHi     = query.value(2).toInt();
        m_lofLo     = query.value(3).toInt();
        m_polInv    = query.value(4).toUInt() != 0;
        m_repeat    = query.value(5).toUInt();
    }
    return true;
}

bool DiSEqCDevLNB::Store(void) const
{
    return StoreRow("lnb", TypeToString(m_type),
                    {{"lnb_lof_switch", ":LOFSW",  m_lofSwitch},
                     {"lnb_lof_lo",     ":LOFLO",  m_lofLo},
                     {"lnb_lof_hi",     ":LOFHI",  m_lofHi},
                     {"lnb_pol_inv",    ":POLINV", m_polInv ? 1 : 0}},
                    "DiSEqCDevLNB::Store");
}

bool DiSEqCDevLNB::IsHighBand(const DTVMultiplex &tuning) const
{
    switch (m_type)
    {
        case kTypeVoltageAndToneControl:
            return tuning.frequency > uint64_t(m_lofSwitch);
        case kTypeBandstacked:
            return IsHorizontal(tuning);
        default:
            return false;
    }
}

bool DiSEqCDevLNB::IsHorizontal(const DTVMultiplex &tuning) const
{
    const QString pol = tuning.polarity.toString().toLower();
    return (pol == "h" || pol == "l") ^ m_polInv;
}

uint32_t DiSEqCDevLNB::GetIntermediateFrequency(
    const DiSEqCDevSettings & /*settings*/, const DTVMultiplex &tuning) const
{
    const uint64_t freq = tuning.frequency;
    const uint64_t lof  = IsHighBand(tuning) ? m_lofHi : m_lofLo;
    // An oscillator above the band mirrors it.
    return uint32_t(freq >= lof ? freq - lof : lof - freq);
}
