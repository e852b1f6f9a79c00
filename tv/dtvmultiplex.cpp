#include "dtvmultiplex.h"

#include "logging/zorvlogging.h"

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
