#include "mpeg/transportscanitem.h"

#include "channelutil.h"
#include "mpeg/frequencytables.h"
#include "logging/zorvlogging.h"

#define LOC QString("TransportScanItem: ")

TransportScanItem::TransportScanItem(uint _sourceid, const QString &_standard,
                                     const QString &_name, uint _mplexid,
                                     uint _timeoutTune)
    : mplexid(_mplexid), displayName(_name), sourceid(int32_t(_sourceid)),
      timeoutTune(_timeoutTune)
{
    tuning.sistandard = _standard;
    if (_standard == "analog")
        tuning.modulation = DTVModulation::kModulationAnalog;
}

TransportScanItem::TransportScanItem(uint _sourceid, const QString &_name,
                                     const DTVMultiplex &_tuning,
                                     uint _timeoutTune)
    : mplexid(0), displayName(_name), sourceid(int32_t(_sourceid)),
      timeoutTune(_timeoutTune), tuning(_tuning)
{
}

TransportScanItem::TransportScanItem(uint _sourceid, const QString &_name,
                                     DTVTunerType _tuner_type,
                                     const DTVTransport &_tuning,
                                     uint _timeoutTune)
    : mplexid(0), displayName(_name), sourceid(int32_t(_sourceid)),
      timeoutTune(_timeoutTune), expectedChannels(_tuning.channels)
{
    tuning = DTVMultiplex();
    // The parser's result does not matter here: a value it cannot read
    // keeps its default.
    tuning.ParseTuningParams(
        _tuner_type,
        QString::number(_tuning.frequency), _tuning.inversion.toString(),
        QString::number(_tuning.symbolrate), _tuning.fec.toString(),
        _tuning.polarity.toString(), _tuning.hp_code_rate.toString(),
        _tuning.lp_code_rate.toString(), _tuning.modulation.toString(),
        _tuning.transmission_mode.toString(), _tuning.guard_interval.toString(),
        _tuning.hierarchy.toString(), _tuning.modulation.toString(),
        _tuning.bandwidth.toString(), _tuning.mod_sys.toString(),
        _tuning.rolloff.toString());
}

TransportScanItem::TransportScanItem(uint _sourceid, const QString &_standard,
                                     const QString &_name, uint _number,
                                     uint _frequency, const FrequencyTable &ft,
                                     uint _timeoutTune)
    : mplexid(0), displayName(_name), displayNumber(_number),
      sourceid(int32_t(_sourceid)), timeoutTune(_timeoutTune)
{
    tuning.frequency  = _frequency;
    tuning.sistandard = "dvb";
    tuning.modulation = ft.modulation;

    QString standard = _standard.toLower();
    if (standard == "atsc")
    {
        tuning.sistandard = "atsc";
    }
    else if (standard == "analog")
    {
        tuning.sistandard = "analog";
        tuning.modulation = DTVModulation::kModulationAnalog;
    }

    offsets[1] = ft.offset1;
    offsets[2] = ft.offset2;

    // These comparisons are exact on purpose: "DVBT" gets no DVB-T values.
    if (_standard == "dvbt")
    {
        tuning.inversion         = ft.inversion;
        tuning.bandwidth         = ft.bandwidth;
        tuning.hp_code_rate      = ft.coderateHp;
        tuning.lp_code_rate      = ft.coderateLp;
        tuning.transmission_mode = ft.transMode;
        tuning.guard_interval    = ft.guardInterval;
        tuning.hierarchy         = ft.hierarchy;
    }
    else if (_standard == "dvbc" || _standard == "dvbs")
    {
        tuning.symbolrate = ft.symbolRate;
        tuning.fec        = ft.fecInner;
    }

    mplexid = LookupMultiplexId();
}

uint TransportScanItem::LookupMultiplexId(void) const
{
    int mplexid_ = 0;
    for (uint i = 0; i < OffsetCount() && mplexid_ <= 0; ++i)
        mplexid_ = ChannelUtil::GetMplexID(uint32_t(sourceid), FrequencyWithOffset(i));
    return mplexid_ < 0 ? 0 : uint(mplexid_);
}

QString TransportScanItem::toString(void) const
{
    QString str = QString("Transport Scan Item '%1' #%2\n")
        .arg(displayName).arg(displayNumber);
    str += QString("\tmplexid(%1) standard(%2) sourceid(%3)\n")
        .arg(mplexid).arg(tuning.sistandard).arg(sourceid);
    str += QString("\tUseTimer(%1) scanning(%2)\n")
        .arg(int(UseTimer)).arg(int(scanning));
    str += QString("\ttimeoutTune(%3 msec)\n").arg(timeoutTune);

    if (tuning.sistandard == "atsc" || tuning.sistandard == "analog")
    {
        str += QString("\tfrequency(%1) modulation(%2)\n")
            .arg(tuning.frequency).arg(tuning.modulation.toString());
    }
    else
    {
        str += QString("\tfrequency(%1) constellation(%2)\n")
            .arg(tuning.frequency).arg(tuning.modulation.toString());
        str += QString("\t  inv(%1) bandwidth(%2) hp(%3) lp(%4)\n")
            .arg(int(tuning.inversion)).arg(int(tuning.bandwidth))
            .arg(int(tuning.hp_code_rate)).arg(int(tuning.lp_code_rate));
        str += QString("\t  trans_mode(%1) guard_int(%2) hierarchy(%3)\n")
            .arg(int(tuning.transmission_mode)).arg(int(tuning.guard_interval))
            .arg(int(tuning.hierarchy));
    }
    str += QString("\t offset[0..2]: %1 %2 %3")
        .arg(offsets[0]).arg(offsets[1]).arg(offsets[2]);
    return str;
}

// ---------------------------------------------------------------------------

#undef LOC
#define LOC QString("TransportScanItemIterator: ")

bool TransportScanItemIterator::AtEnd(void) const
{
    return !m_list || m_position == m_list->end();
}

TransportScanItemIterator &TransportScanItemIterator::operator++(void)
{
    if (AtEnd())
    {
        LOG(VB_CHANSCAN, LOG_ERR, LOC + "Refusing to step past the end of the list");
        return *this;
    }

    ++m_offset;
    if (uint(m_offset) >= m_position->OffsetCount())
    {
        ++m_position;
        m_offset = 0;
    }
    return *this;
}

TransportScanItemIterator &TransportScanItemIterator::operator--(void)
{
    if (m_offset > 0)
    {
        --m_offset;
        return *this;
    }

    if (!m_list || m_position == m_list->begin())
    {
        LOG(VB_CHANSCAN, LOG_ERR, LOC +
            "Refusing to step before the first offset of the first item");
        return *this;
    }

    --m_position;
    m_offset = int32_t(m_position->OffsetCount()) - 1;
    return *this;
}

TransportScanItem &TransportScanItemIterator::operator*(void)
{
    if (AtEnd())
    {
        LOG(VB_CHANSCAN, LOG_ERR, LOC + "Dereferenced at the end of the list");
        m_none = TransportScanItem();
        return m_none;
    }
    return *m_position;
}

const TransportScanItem &TransportScanItemIterator::operator*(void) const
{
    if (AtEnd())
    {
        LOG(VB_CHANSCAN, LOG_ERR, LOC + "Dereferenced at the end of the list");
        m_none = TransportScanItem();
        return m_none;
    }
    return *m_position;
}

TransportScanItemIterator TransportScanItemIterator::NextTransport(void) const
{
    if (AtEnd())
    {
        LOG(VB_CHANSCAN, LOG_ERR, LOC +
            "Refusing to look for the transport after the end of the list");
        return *this;
    }
    auto next = m_position;
    ++next;
    return TransportScanItemIterator(*m_list, next);
}
