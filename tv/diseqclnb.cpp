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
    const QString type = TypeToString(m_type);
    MSqlQuery query(MSqlQuery::InitCon());

    if (IsRealDeviceID())
    {
        query.prepare(
            "UPDATE diseqc_tree "
            "SET parentid        = :PARENT, "
            "    ordinal         = :ORDINAL, "
            "    type            = 'lnb', "
            "    description     = :DESC, "
            "    subtype         = :TYPE, "
            "    lnb_lof_switch  = :LOFSW, "
            "    lnb_lof_lo      = :LOFLO, "
            "    lnb_lof_hi      = :LOFHI, "
            "    lnb_pol_inv     = :POLINV, "
            "    cmd_repeat      = :REPEAT "
            "WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", GetDeviceID());
    }
    else
    {
        query.prepare(
            "INSERT INTO diseqc_tree"
            " ( parentid,      ordinal,         type, "
            "   description,   subtype,         lnb_lof_switch, "
            "   lnb_lof_lo,    lnb_lof_hi,      lnb_pol_inv, "
            "   cmd_repeat ) "
            "VALUES "
            " (:PARENT,       :ORDINAL,         'lnb', "
            "  :DESC,         :TYPE,            :LOFSW, "
            "  :LOFLO,        :LOFHI,           :POLINV, "
            "  :REPEAT ) ");
    }

    query.bindValue(":PARENT",  ParentIdValue());
    query.bindValue(":ORDINAL", m_ordinal);
    query.bindValue(":DESC",    GetDescription());
    query.bindValue(":TYPE",    type);
    query.bindValue(":LOFSW",   m_lofSwitch);
    query.bindValue(":LOFLO",   m_lofLo);
    query.bindValue(":LOFHI",   m_lofHi);
    query.bindValue(":POLINV",  m_polInv ? 1 : 0);
    query.bindValue(":REPEAT",  m_repeat);

    if (!query.exec())
    {
        ZorvDB::DBError("DiSEqCDevLNB::Store", query);
        return false;
    }

    if (!IsRealDeviceID())
        SetDeviceID(query.lastInsertId().toUInt());

    return true;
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
