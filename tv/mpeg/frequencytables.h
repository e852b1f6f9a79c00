#ifndef FREQUENCYTABLES_H
#define FREQUENCYTABLES_H

// Channel frequency tables: for a broadcast format, a modulation and a
// country or cable plan, which channels exist, what each is called, where
// it lies and which tuning parameters to try. A process-wide registry keyed
// "format_modulation_countryN" holds them; it is built on first use and can
// be emptied to give the memory back.

#include <cstdint>
#include <vector>

#include <QString>

#include "dtvconfparserhelpers.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC FrequencyTable
{
  public:
    // Plain table.
    FrequencyTable(QString _name_format, int _name_offset,
                   uint64_t _frequencyStart, uint64_t _frequencyEnd,
                   uint _frequencyStep, DTVModulation _modulation);

    // DVB-T table.
    FrequencyTable(uint64_t _frequencyStart, uint64_t _frequencyEnd,
                   uint _frequencyStep, QString _name_format, int _name_offset,
                   DTVInversion _inversion, DTVBandwidth _bandwidth,
                   DTVCodeRate _coderate_hp, DTVCodeRate _coderate_lp,
                   DTVModulation _constellation, DTVTransmitMode _trans_mode,
                   DTVGuardInterval _guard_interval, DTVHierarchy _hierarchy,
                   DTVModulation _modulation, int _offset1, int _offset2);

    // DVB-C table.
    FrequencyTable(uint64_t _frequencyStart, uint64_t _frequencyEnd,
                   uint _frequencyStep, QString _name_format, int _name_offset,
                   DTVCodeRate _fec_inner, DTVModulation _modulation,
                   uint _symbol_rate, int _offset1, int _offset2);

    FrequencyTable(const FrequencyTable &) = default;
    FrequencyTable &operator=(const FrequencyTable &) = default;
    virtual ~FrequencyTable() = default;

    // Channels lie at start + k * step while that is <= end.
    QString          nameFormat;
    int32_t          nameOffset;
    uint64_t         frequencyStart;
    uint64_t         frequencyEnd;
    uint32_t         frequencyStep;
    DTVModulation    modulation;
    int32_t          offset1 {0};
    int32_t          offset2 {0};

    // DVB-T
    DTVInversion     inversion {DTVInversion::kInversionAuto};
    DTVBandwidth     bandwidth {DTVBandwidth::kBandwidthAuto};
    DTVCodeRate      coderateHp {DTVCodeRate::kFECAuto};
    DTVCodeRate      coderateLp {DTVCodeRate::kFECAuto};
    // Kept with the table; scan items take `modulation`.
    DTVModulation    constellation {DTVModulation::kModulationQAMAuto};
    DTVTransmitMode  transMode {DTVTransmitMode::kTransmissionModeAuto};
    DTVGuardInterval guardInterval {DTVGuardInterval::kGuardIntervalAuto};
    DTVHierarchy     hierarchy {DTVHierarchy::kHierarchyAuto};

    // DVB-C
    uint32_t         symbolRate {0};
    DTVCodeRate      fecInner {DTVCodeRate::kFECAuto};
};

using freq_table_list_t = std::vector<const FrequencyTable *>;

// Owned copies; they outlive a teardown of the registry. The caller deletes
// them.
ZTV_PUBLIC std::vector<FrequencyTable *> copy_matching_freq_tables(
    const QString &format, const QString &modulation, const QString &country);

// Centre frequency of a channel in Hz, -1 when no table holds it.
ZTV_PUBLIC int64_t get_center_frequency(
    const QString &format, const QString &modulation, const QString &country,
    int freqid);

// Channel of a frequency, -1 when none. "8vsb" is rewritten to "vsb8" in
// the caller's text. Neither locks nor builds the registry: it finds tables
// only after another call built them and must not run beside a teardown.
ZTV_PUBLIC int channel_number_of_frequency(
    const QString &format, QString &modulation, const QString &country,
    uint64_t frequency);

// Empties the registry; the next lookup builds it again.
ZTV_PUBLIC bool teardown_frequency_tables(void);

// The analog channel plans: a channel's name and its video carrier in kHz.
struct CHANLIST
{
    const char *name;
    int         freq;
};

struct CHANLISTS
{
    const char     *name;
    const CHANLIST *list;
    int             count;
};

// 21 plans; the list ends with an entry without a name.
extern ZTV_PUBLIC const CHANLISTS analogChannelLists[];

#endif // FREQUENCYTABLES_H
