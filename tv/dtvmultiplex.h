#ifndef DTVMULTIPLEX_H
#define DTVMULTIPLEX_H

// The tuning parameters of one digital multiplex (transport), as typed
// values of the tuning vocabulary, and the parsers that fill them from the
// texts of the database, scans and channel-list files.

#include <cstdint>

#include <QList>
#include <QString>

#include <vector>

#include "channelinsertinfo.h"
#include "dtvconfparserhelpers.h"
#include "zorvtvexp.h"

class MPEGDescriptor;

class ZTV_PUBLIC DTVMultiplex
{
  public:
    DTVMultiplex() = default;
    DTVMultiplex(const DTVMultiplex &) = default;
    DTVMultiplex &operator=(const DTVMultiplex &) = default;
    virtual ~DTVMultiplex() = default;

    // Frequency and every tuning parameter; the symbol rate, the row id and
    // the SI standard are not compared.
    bool operator==(const DTVMultiplex &other) const;
    bool operator!=(const DTVMultiplex &other) const { return !(*this == other); }

    // Whether other is the same transport for a tuner of the given type:
    // its frequency within range of ours and the parameters that tuner uses
    // equal, or with fuzzy, equal or automatic on either side.
    bool IsEqual(DTVTunerType type, const DTVMultiplex &other,
                 uint32_t freq_range = 0, bool fuzzy = false) const;

    // One line for logs, in the database text forms.
    QString toString(void) const;

    // Loads the dtv_multiplex row; the multiplex is reset first.
    virtual bool FillFromDB(DTVTunerType type, uint mplexid);

    // From a satellite, cable or terrestrial delivery-system descriptor of
    // a network information table.
    bool FillFromDeliverySystemDesc(DTVTunerType type,
                                    const MPEGDescriptor &desc);

    // Every argument is a text in the parse form of its parameter; each
    // returns true when the multiplex could be filled. Fields parsed before
    // a failure keep their new values.
    bool ParseATSC(const QString &frequency, const QString &modulation);
    bool ParseDVB_T(const QString &frequency, const QString &inversion,
                    const QString &bandwidth, const QString &coderate_hp,
                    const QString &coderate_lp, const QString &constellation,
                    const QString &trans_mode, const QString &guard_interval,
                    const QString &hierarchy);
    bool ParseDVB_S_and_C(const QString &frequency, const QString &inversion,
                          const QString &symbol_rate, const QString &fec_inner,
                          const QString &modulation, const QString &polarity);
    bool ParseDVB_S2(const QString &frequency, const QString &inversion,
                     const QString &symbol_rate, const QString &fec_inner,
                     const QString &modulation, const QString &polarity,
                     const QString &mod_sys, const QString &rolloff);

    // Picks the parser for the tuner type.
    bool ParseTuningParams(DTVTunerType type,
                           const QString &frequency, const QString &inversion,
                           const QString &symbolrate, const QString &fec,
                           const QString &polarity,
                           const QString &hp_code_rate, const QString &lp_code_rate,
                           const QString &constellation,
                           const QString &trans_mode, const QString &guard_interval,
                           const QString &hierarchy, const QString &modulation,
                           const QString &bandwidth, const QString &mod_sys,
                           const QString &rolloff);

  public:
    // Hz for terrestrial, cable and ATSC multiplexes, kHz for satellite.
    uint64_t            frequency {0};
    uint64_t            symbolrate {0};
    DTVInversion        inversion;
    DTVBandwidth        bandwidth;
    DTVCodeRate         hp_code_rate;
    DTVCodeRate         lp_code_rate;
    DTVModulation       modulation;
    DTVTransmitMode     transmission_mode;
    DTVGuardInterval    guard_interval;
    DTVHierarchy        hierarchy;
    DTVPolarity         polarity;
    DTVCodeRate         fec;
    DTVModulationSystem mod_sys;
    DTVRollOff          rolloff;
    uint32_t            mplexid {0};
    QString             sistandard;
};

// One channel a channel-list file named on a transport.
class ZTV_PUBLIC DTVConfChannel
{
  public:
    QString toString(void) const
    {
        return QString("%1 %2 %3 ").arg(name).arg(serviceid).arg(number);
    }

    QString  name;
    uint32_t serviceid {0};
    int32_t  number {-1};
};
using DTVChannelList = QList<DTVConfChannel>;

class ZTV_PUBLIC DTVTransport : public DTVMultiplex
{
  public:
    DTVTransport() = default;
    explicit DTVTransport(const DTVMultiplex &other) : DTVMultiplex(other) {}

    DTVChannelList channels;
};

// A multiplex a channel scan found, with the channels on it; saved into
// and read back from the scan-result tables.
class ZTV_PUBLIC ScanDTVTransport : public DTVMultiplex
{
  public:
    ScanDTVTransport() = default;
    ScanDTVTransport(const DTVMultiplex &other, DTVTunerType type, uint card)
        : DTVMultiplex(other), tuner_type(type), cardid(card) {}

    // The multiplex, then its channels from the channel table.
    bool FillFromDB(DTVTunerType type, uint mplexid) override;

    bool ParseTuningParams(DTVTunerType type,
                           const QString &frequency, const QString &inversion,
                           const QString &symbolrate, const QString &fec,
                           const QString &polarity,
                           const QString &hp_code_rate, const QString &lp_code_rate,
                           const QString &constellation,
                           const QString &trans_mode, const QString &guard_interval,
                           const QString &hierarchy, const QString &modulation,
                           const QString &bandwidth, const QString &mod_sys,
                           const QString &rolloff);

    // Writes the transport and its channels under the scan; the new
    // transport id, or 0 on failure.
    uint SaveScan(uint scanid) const;

  public:
    DTVTunerType                   tuner_type;
    uint                           cardid {0};
    std::vector<ChannelInsertInfo> channels;
};

#endif // DTVMULTIPLEX_H
