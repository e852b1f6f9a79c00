#include "dtvmultiplex.h"

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "mpeg/dvbdescriptors.h"
#include "mpeg/mpegdescriptors.h"

#define LOC QString("DTVMux: ")

namespace
{
// Frequencies and symbol rates of the DVB parsers are read as signed 32-bit
// numbers and stored sign-extended; a text that is no number stores 0.
uint64_t SignExtendedInt(const QString &text, bool *ok)
{
    int32_t value = text.toInt(ok);
    return uint64_t(int64_t(value));
}
} // namespace

bool DTVMultiplex::operator==(const DTVMultiplex &m) const
{
    return frequency == m.frequency &&
           modulation == m.modulation &&
           inversion == m.inversion &&
           bandwidth == m.bandwidth &&
           hp_code_rate == m.hp_code_rate &&
           lp_code_rate == m.lp_code_rate &&
           transmission_mode == m.transmission_mode &&
           guard_interval == m.guard_interval &&
           fec == m.fec &&
           mod_sys == m.mod_sys &&
           rolloff == m.rolloff &&
           polarity == m.polarity &&
           hierarchy == m.hierarchy;
}

namespace
{
template <class T>
bool Same(const T &a, const T &b, bool fuzzy)
{
    return fuzzy ? a.IsCompatible(b) : (int(a) == int(b));
}
} // namespace

bool DTVMultiplex::IsEqual(DTVTunerType type, const DTVMultiplex &other,
                           uint32_t freq_range, bool fuzzy) const
{
    // In 64 bits, so a range near the top of 32 bits cannot wrap.
    if (frequency + freq_range < other.frequency ||
        frequency > other.frequency + freq_range)
        return false;

    if (type == DTVTunerType::kTunerTypeDVBC)
    {
        return symbolrate == other.symbolrate &&
               Same(inversion, other.inversion, fuzzy) &&
               Same(fec, other.fec, fuzzy) &&
               Same(modulation, other.modulation, fuzzy);
    }

    if (type == DTVTunerType::kTunerTypeDVBT)
    {
        return Same(inversion, other.inversion, fuzzy) &&
               Same(bandwidth, other.bandwidth, fuzzy) &&
               Same(hp_code_rate, other.hp_code_rate, fuzzy) &&
               Same(lp_code_rate, other.lp_code_rate, fuzzy) &&
               Same(modulation, other.modulation, fuzzy) &&
               Same(guard_interval, other.guard_interval, fuzzy) &&
               Same(transmission_mode, other.transmission_mode, fuzzy) &&
               Same(hierarchy, other.hierarchy, fuzzy);
    }

    if (type == DTVTunerType::kTunerTypeATSC)
        return Same(modulation, other.modulation, fuzzy);

    if (type == DTVTunerType::kTunerTypeDVBS1 ||
        type == DTVTunerType::kTunerTypeDVBS2)
    {
        return symbolrate == other.symbolrate &&
               polarity == other.polarity &&
               mod_sys == other.mod_sys &&
               Same(inversion, other.inversion, fuzzy) &&
               Same(fec, other.fec, fuzzy) &&
               Same(rolloff, other.rolloff, fuzzy);
    }

    return false;
}

QString DTVMultiplex::toString(void) const
{
    QString ret = QString("%1 %2 %3 ")
        .arg(frequency).arg(modulation.toString(), inversion.toString());

    ret += QString("%1 %2 %3 %4 %5 %6 %7")
        .arg(hp_code_rate.toString(), lp_code_rate.toString(),
             bandwidth.toString(), transmission_mode.toString(),
             guard_interval.toString(), hierarchy.toString(),
             polarity.toString());

    ret += QString(" fec: %1 msys: %2 rolloff: %3")
        .arg(fec.toString(), mod_sys.toString(), rolloff.toString());

    return ret;
}

bool DTVMultiplex::ParseATSC(const QString &_frequency, const QString &_modulation)
{
    bool ok = true;
    frequency = _frequency.toULongLong(&ok);
    if (!ok)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Failed to parse ATSC frequency %1").arg(_frequency));
        return false;
    }

    ok = modulation.Parse(_modulation);
    if (!ok)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Failed to parse ATSC modulation %1").arg(_modulation));
    }
    return ok;
}

namespace
{
void ParseInversionOrAuto(DTVInversion &inversion, const QString &text)
{
    if (!inversion.Parse(text))
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Invalid inversion parameter '%1', falling back to 'auto'.")
                .arg(text));
        inversion = DTVInversion::kInversionAuto;
    }
}
} // namespace

bool DTVMultiplex::ParseDVB_T(const QString &_frequency, const QString &_inversion,
                              const QString &_bandwidth, const QString &_coderate_hp,
                              const QString &_coderate_lp, const QString &_constellation,
                              const QString &_trans_mode, const QString &_guard_interval,
                              const QString &_hierarchy)
{
    ParseInversionOrAuto(inversion, _inversion);

    // Every parameter is tried, so each valid text is stored even when an
    // earlier one failed.
    bool ok = bandwidth.Parse(_bandwidth);
    ok &= hp_code_rate.Parse(_coderate_hp);
    ok &= lp_code_rate.Parse(_coderate_lp);
    ok &= modulation.Parse(_constellation);
    ok &= transmission_mode.Parse(_trans_mode);
    ok &= hierarchy.Parse(_hierarchy);
    ok &= guard_interval.Parse(_guard_interval);
    if (!ok)
        return false;

    frequency = SignExtendedInt(_frequency, &ok);
    return ok;
}

bool DTVMultiplex::ParseDVB_S_and_C(const QString &_frequency, const QString &_inversion,
                                    const QString &_symbol_rate, const QString &_fec_inner,
                                    const QString &_modulation, const QString &_polarity)
{
    ParseInversionOrAuto(inversion, _inversion);

    bool ok = true;
    symbolrate = SignExtendedInt(_symbol_rate, &ok);
    if (!symbolrate)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Invalid symbol rate " +
            QString("parameter '%1', aborting.").arg(_symbol_rate));
        return false;
    }

    ok = fec.Parse(_fec_inner);
    ok &= modulation.Parse(_modulation);

    // An unknown polarity keeps the previous one.
    if (!_polarity.isEmpty())
        polarity.Parse(_polarity.toLower());

    if (!ok)
        return false;

    frequency = SignExtendedInt(_frequency, &ok);
    return ok;
}

bool DTVMultiplex::ParseDVB_S2(const QString &_frequency, const QString &_inversion,
                               const QString &_symbol_rate, const QString &_fec_inner,
                               const QString &_modulation, const QString &_polarity,
                               const QString &_mod_sys, const QString &_rolloff)
{
    bool ok = ParseDVB_S_and_C(_frequency, _inversion, _symbol_rate,
                               _fec_inner, _modulation, _polarity);

    if (!mod_sys.Parse(_mod_sys))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Invalid S2 modulation system " +
            QString("parameter '%1', aborting.").arg(_mod_sys));
        return false;
    }

    if (mod_sys == DTVModulationSystem::kModulationSystem_UNDEFINED)
    {
        mod_sys = (modulation == DTVModulation::kModulationQPSK)
            ? DTVModulationSystem::kModulationSystem_DVBS
            : DTVModulationSystem::kModulationSystem_DVBS2;
    }

    if (mod_sys != DTVModulationSystem::kModulationSystem_DVBS &&
        mod_sys != DTVModulationSystem::kModulationSystem_DVBS2)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Unsupported S2 modulation system " +
            QString("parameter '%1', aborting.").arg(_mod_sys));
        return false;
    }

    if (_rolloff.isEmpty())
        return ok;

    bool rolloffOk = rolloff.Parse(_rolloff);
    return ok && rolloffOk;
}

bool DTVMultiplex::ParseTuningParams(DTVTunerType type,
                                     const QString &_frequency, const QString &_inversion,
                                     const QString &_symbolrate, const QString &_fec,
                                     const QString &_polarity,
                                     const QString &_hp_code_rate, const QString &_lp_code_rate,
                                     const QString &_constellation,
                                     const QString &_trans_mode, const QString &_guard_interval,
                                     const QString &_hierarchy, const QString &_modulation,
                                     const QString &_bandwidth, const QString &_mod_sys,
                                     const QString &_rolloff)
{
    if (type == DTVTunerType::kTunerTypeDVBT)
    {
        return ParseDVB_T(_frequency, _inversion, _bandwidth, _hp_code_rate,
                          _lp_code_rate, _constellation, _trans_mode,
                          _guard_interval, _hierarchy);
    }

    if (type == DTVTunerType::kTunerTypeDVBS1 || type == DTVTunerType::kTunerTypeDVBC)
    {
        return ParseDVB_S_and_C(_frequency, _inversion, _symbolrate, _fec,
                                _modulation, _polarity);
    }

    if (type == DTVTunerType::kTunerTypeDVBS2)
    {
        return ParseDVB_S2(_frequency, _inversion, _symbolrate, _fec,
                           _modulation, _polarity, _mod_sys, _rolloff);
    }

    if (type == DTVTunerType::kTunerTypeATSC)
        return ParseATSC(_frequency, _modulation);

    LOG(VB_GENERAL, LOG_ERR, LOC +
        QString("ParseTuningParams -- Unknown tuner type = 0x%1")
            .arg(uint32_t(int(type)), 0, 16));
    return false;
}

bool DTVMultiplex::FillFromDB(DTVTunerType type, uint _mplexid)
{
    *this = DTVMultiplex();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "SELECT frequency,         inversion,      symbolrate, "
        "       fec,               polarity, "
        "       hp_code_rate,      lp_code_rate,   constellation, "
        "       transmission_mode, guard_interval, hierarchy, "
        "       modulation,        bandwidth,      sistandard, "
        "       mod_sys,           rolloff "
        "FROM dtv_multiplex "
        "WHERE dtv_multiplex.mplexid = :MPLEXID");
    query.bindValue(":MPLEXID", _mplexid);

    if (!query.exec())
    {
        ZorvDB::DBError("DVBTuning::FillFromDB", query);
        return false;
    }

    if (!query.next())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Could not find tuning parameters for mplex %1")
                .arg(_mplexid));
        return false;
    }

    mplexid = _mplexid;
    sistandard = query.value(13).toString();

    return ParseTuningParams(
        type,
        query.value(0).toString(),  query.value(1).toString(),
        query.value(2).toString(),  query.value(3).toString(),
        query.value(4).toString(),  query.value(5).toString(),
        query.value(6).toString(),  query.value(7).toString(),
        query.value(8).toString(),  query.value(9).toString(),
        query.value(10).toString(), query.value(11).toString(),
        query.value(12).toString(), query.value(14).toString(),
        query.value(15).toString());
}

bool DTVMultiplex::FillFromDeliverySystemDesc(DTVTunerType type,
                                              const MPEGDescriptor &desc)
{
    sistandard = "dvb";
    const uint32_t tag = desc.DescriptorTag();

    if (tag == DescriptorID::kSatelliteDeliverySystem)
    {
        const SatelliteDeliverySystemDescriptor cd(desc, int(desc.size()));
        if (type == DTVTunerType::kTunerTypeDVBS1)
        {
            if (cd.ModulationSystem())
            {
                LOG(VB_CHANSCAN, LOG_NOTICE, LOC +
                    "Ignoring DVB-S2 transponder with DVB-S card");
                return false;
            }
            return ParseDVB_S_and_C(
                QString::number(cd.FrequencykHz()), "a",
                QString::number(cd.SymbolRateHz()), cd.FECInnerString(),
                cd.ModulationString(), cd.PolarizationString());
        }
        if (type == DTVTunerType::kTunerTypeDVBS2)
        {
            return ParseDVB_S2(
                QString::number(cd.FrequencykHz()), "a",
                QString::number(cd.SymbolRateHz()), cd.FECInnerString(),
                cd.ModulationString(), cd.PolarizationString(),
                cd.ModulationSystemString(), cd.RollOffString());
        }
    }
    else if (tag == DescriptorID::kTerrestrialDeliverySystem)
    {
        if (type == DTVTunerType::kTunerTypeDVBT)
        {
            const TerrestrialDeliverySystemDescriptor cd(desc, int(desc.size()));
            return ParseDVB_T(
                QString::number(cd.FrequencyHz()), "a",
                cd.BandwidthString(), cd.CodeRateHPString(),
                cd.CodeRateLPString(), cd.ConstellationString(),
                cd.TransmissionModeString(), cd.GuardIntervalString(),
                cd.HierarchyString());
        }
    }
    else if (tag == DescriptorID::kCableDeliverySystem)
    {
        if (type == DTVTunerType::kTunerTypeDVBC)
        {
            const CableDeliverySystemDescriptor cd(desc, int(desc.size()));
            return ParseDVB_S_and_C(
                QString::number(cd.FrequencyHz()), "a",
                QString::number(cd.SymbolRateHz()), cd.FECInnerString(),
                cd.ModulationString(), QString());
        }
    }
    else
    {
        LOG(VB_CHANSCAN, LOG_ERR, LOC + "unknown delivery system descriptor");
        return false;
    }

    LOG(VB_CHANSCAN, LOG_ERR, LOC +
        QString("Tuner type %1 does not match delivery system")
            .arg(type.toString()));
    return false;
}

// ---- scanned transports ----------------------------------------------------

bool ScanDTVTransport::FillFromDB(DTVTunerType type, uint _mplexid)
{
    if (!DTVMultiplex::FillFromDB(type, _mplexid))
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "SELECT c.mplexid,       c.sourceid,        c.chanid,          "
        "       c.callsign,      c.name,            c.channum,         "
        "       c.serviceid,     c.atsc_major_chan, c.atsc_minor_chan, "
        "       c.useonairguide, c.visible,         c.freqid,          "
        "       c.icon,          c.tvformat,        c.xmltvid,         "
        "       d.transportid,   d.networkid,       c.default_authority "
        "FROM channel AS c, dtv_multiplex AS d "
        "WHERE c.mplexid = :MPLEXID AND "
        "      c.mplexid = d.mplexid");
    query.bindValue(":MPLEXID", _mplexid);

    if (!query.exec())
    {
        ZorvDB::DBError("ScanDTVTransport::FillFromDB", query);
        return false;
    }

    while (query.next())
    {
        ChannelInsertInfo chan(
            query.value(0).toUInt(), query.value(1).toUInt(),
            query.value(2).toUInt(), query.value(3).toString(),
            query.value(4).toString(), query.value(5).toString(),
            query.value(6).toUInt(),
            query.value(7).toUInt(), query.value(8).toUInt(),
            query.value(9).toUInt() != 0, query.value(10).toUInt() == 0,
            false,
            query.value(11).toString(), query.value(12).toString(),
            query.value(13).toString(), query.value(14).toString(),
            0, 0, 0,
            query.value(15).toUInt(), query.value(16).toUInt(), 0,
            QString(),
            false, false, false, false,
            false, false, false,
            false, false, false,
            false,
            0,
            query.value(17).toString());
        channels.push_back(chan);
    }

    return true;
}

bool ScanDTVTransport::ParseTuningParams(
    DTVTunerType type,
    const QString &_frequency, const QString &_inversion,
    const QString &_symbolrate, const QString &_fec,
    const QString &_polarity,
    const QString &_hp_code_rate, const QString &_lp_code_rate,
    const QString &_constellation,
    const QString &_trans_mode, const QString &_guard_interval,
    const QString &_hierarchy, const QString &_modulation,
    const QString &_bandwidth, const QString &_mod_sys,
    const QString &_rolloff)
{
    tuner_type = type;
    return DTVMultiplex::ParseTuningParams(
        type, _frequency, _inversion, _symbolrate, _fec, _polarity,
        _hp_code_rate, _lp_code_rate, _constellation, _trans_mode,
        _guard_interval, _hierarchy, _modulation, _bandwidth, _mod_sys,
        _rolloff);
}

uint ScanDTVTransport::SaveScan(uint scanid) const
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "INSERT INTO channelscan_dtv_multiplex "
        " (  scanid, "
        "    mplexid,            frequency,       inversion,  "
        "    symbolrate,         fec,             polarity,   "
        "    hp_code_rate,       lp_code_rate,    modulation, "
        "    transmission_mode,  guard_interval,  hierarchy,  "
        "    mod_sys,            rolloff,         bandwidth,  "
        "    sistandard,         tuner_type "
        " ) "
        "VALUES "
        " ( :SCANID, "
        "   :MPLEXID,           :FREQUENCY,      :INVERSION,  "
        "   :SYMBOLRATE,        :FEC,            :POLARITY,   "
        "   :HP_CODE_RATE,      :LP_CODE_RATE,   :MODULATION, "
        "   :TRANSMISSION_MODE, :GUARD_INTERVAL, :HIERARCHY,  "
        "   :MOD_SYS,           :ROLLOFF,        :BANDWIDTH,  "
        "   :SISTANDARD,        :TUNER_TYPE "
        " );");

    query.bindValue(":SCANID", scanid);
    query.bindValue(":MPLEXID", mplexid);
    query.bindValue(":FREQUENCY", QString::number(frequency));
    query.bindValue(":INVERSION", inversion.toString());
    query.bindValue(":SYMBOLRATE", QString::number(symbolrate));
    query.bindValue(":FEC", fec.toString());
    query.bindValue(":POLARITY", polarity.toString());
    query.bindValue(":HP_CODE_RATE", hp_code_rate.toString());
    query.bindValue(":LP_CODE_RATE", lp_code_rate.toString());
    query.bindValue(":MODULATION", modulation.toString());
    query.bindValue(":TRANSMISSION_MODE", transmission_mode.toString());
    query.bindValue(":GUARD_INTERVAL", guard_interval.toString());
    query.bindValue(":HIERARCHY", hierarchy.toString());
    query.bindValue(":MOD_SYS", mod_sys.toString());
    query.bindValue(":ROLLOFF", rolloff.toString());
    query.bindValue(":BANDWIDTH", bandwidth.toString());
    // The column takes no NULL; a transport without a standard is still
    // worth keeping.
    query.bindValue(":SISTANDARD", sistandard.isNull() ? QString("") : sistandard);
    query.bindValue(":TUNER_TYPE", uint(int(tuner_type)));

    if (!query.exec())
    {
        ZorvDB::DBError("ScanDTVTransport::SaveScan 1", query);
        return 0;
    }

    bool ok = false;
    uint transportid = query.lastInsertId().toUInt(&ok);
    if (!ok)
    {
        ZorvDB::DBError("ScanDTVTransport::SaveScan 2", query);
        return 0;
    }

    if (transportid)
    {
        for (const ChannelInsertInfo &chan : channels)
            chan.SaveScan(scanid, transportid);
    }

    return transportid;
}
