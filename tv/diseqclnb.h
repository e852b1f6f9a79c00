#ifndef DISEQCLNB_H
#define DISEQCLNB_H

// The LNB at the end of a DiSEqC tree: it converts a band of satellite
// frequencies down to the tuner's intermediate frequency, and its type
// says how polarity and band are chosen (supply voltage, tone, or each
// polarity on a band of its own). Frequencies are in kHz.

#include "diseqc.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC DiSEqCDevLNB : public DiSEqCDevDevice
{
  public:
    enum dvbdev_lnb_t
    {
        kTypeFixed                 = 0,
        kTypeVoltageControl        = 1,
        kTypeVoltageAndToneControl = 2,
        kTypeBandstacked           = 3,
    };

    DiSEqCDevLNB(DiSEqCDevTree &tree, uint devid);

    bool Execute(const DiSEqCDevSettings &settings,
                 const DTVMultiplex &tuning) override;
    bool Load(void) override;
    bool Store(void) const override;
    uint GetVoltage(const DiSEqCDevSettings &settings,
                    const DTVMultiplex &tuning) const override;

    dvbdev_lnb_t GetType(void) const { return m_type; }
    void SetType(dvbdev_lnb_t type) { m_type = type; }
    uint GetLOFSwitch(void) const { return m_lofSwitch; }
    void SetLOFSwitch(uint lof_switch) { m_lofSwitch = lof_switch; }
    uint GetLOFHigh(void) const { return m_lofHi; }
    void SetLOFHigh(uint lof_hi) { m_lofHi = lof_hi; }
    uint GetLOFLow(void) const { return m_lofLo; }
    void SetLOFLow(uint lof_lo) { m_lofLo = lof_lo; }
    bool IsPolarityInverted(void) const { return m_polInv; }
    void SetPolarityInverted(bool inv) { m_polInv = inv; }

    bool IsHighBand(const DTVMultiplex &tuning) const;
    // Horizontal and left-hand circular count as horizontal.
    bool IsHorizontal(const DTVMultiplex &tuning) const;
    uint32_t GetIntermediateFrequency(const DiSEqCDevSettings &settings,
                                      const DTVMultiplex &tuning) const;

    // An unknown text reads as a fixed LNB.
    static QString TypeToString(dvbdev_lnb_t type);
    static dvbdev_lnb_t TypeFromString(const QString &type);

  private:
    dvbdev_lnb_t m_type      {kTypeVoltageAndToneControl};
    uint         m_lofSwitch {11700000};
    uint         m_lofHi     {10600000};
    uint         m_lofLo     {9750000};
    bool         m_polInv    {false};
};

#endif // DISEQCLNB_H
