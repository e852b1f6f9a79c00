#ifndef DISEQCSWITCH_H
#define DISEQCSWITCH_H

// A switch of a DiSEqC tree: connects one of its ports, each with a device
// of its own, to the cable towards the tuner. An input's value for the
// switch is the port it uses, counted from 0.

#include <vector>

#include "diseqc.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC DiSEqCDevSwitch : public DiSEqCDevDevice
{
  public:
    enum dvbdev_switch_t
    {
        kTypeTone             = 0,
        kTypeDiSEqCCommitted   = 1,
        kTypeDiSEqCUncommitted = 2,
        kTypeLegacySW21        = 3,
        kTypeLegacySW42        = 4,
        kTypeLegacySW64        = 5,
        kTypeVoltage           = 6,
        kTypeMiniDiSEqC        = 7,
    };

    DiSEqCDevSwitch(DiSEqCDevTree &tree, uint devid);
    ~DiSEqCDevSwitch() override;

    void Reset(void) override;
    bool Execute(const DiSEqCDevSettings &settings,
                 const DTVMultiplex &tuning) override;
    bool Load(void) override;
    bool Store(void) const override;
    bool SetChild(uint ordinal, DiSEqCDevDevice *device) override;
    uint GetChildCount(void) const override { return m_numPorts; }
    bool IsCommandNeeded(const DiSEqCDevSettings &settings,
                         const DTVMultiplex &tuning) const override;
    uint GetVoltage(const DiSEqCDevSettings &settings,
                    const DTVMultiplex &tuning) const override;
    DiSEqCDevDevice *GetSelectedChild(
        const DiSEqCDevSettings &settings) const override;
    DiSEqCDevDevice *GetChild(uint ordinal) override;

    // Destroys the children of ports beyond the new count.
    void SetNumPorts(uint num_ports);
    uint GetNumPorts(void) const { return m_numPorts; }
    dvbdev_switch_t GetType(void) const { return m_type; }
    void SetType(dvbdev_switch_t type) { m_type = type; }
    uint GetAddress(void) const { return m_address; }
    void SetAddress(uint address) { m_address = address; }

    // The input's port, or -1 (logged when it is out of range or empty).
    int  GetPosition(const DiSEqCDevSettings &settings) const;
    // Whether the port has to be commanded for this input and tuning.
    bool ShouldSwitch(const DiSEqCDevSettings &settings,
                      const DTVMultiplex &tuning) const;

    // An unknown text reads as the first type of the table, SW21.
    static QString TypeToString(dvbdev_switch_t type);
    static dvbdev_switch_t TypeFromString(const QString &type);

  protected:
    bool ExecuteLegacy(const DiSEqCDevSettings &settings,
                       const DTVMultiplex &tuning, uint pos);
    bool ExecuteTone(const DiSEqCDevSettings &settings,
                     const DTVMultiplex &tuning, uint pos);
    bool ExecuteVoltage(const DiSEqCDevSettings &settings,
                        const DTVMultiplex &tuning, uint pos);
    bool ExecuteMiniDiSEqC(const DiSEqCDevSettings &settings,
                           const DTVMultiplex &tuning, uint pos);
    bool ExecuteDiseqc(const DiSEqCDevSettings &settings,
                       const DTVMultiplex &tuning, uint pos);

  private:
    // Band and polarity the selected LNB gives the tuning; both false
    // without an LNB.
    void GetBandAndPolarity(const DiSEqCDevSettings &settings,
                            const DTVMultiplex &tuning,
                            bool &high_band, bool &horizontal) const;
    void DestroyChildren(void);

    dvbdev_switch_t m_type     {kTypeTone};
    uint            m_address  {0x10};
    uint            m_numPorts {2};
    uint            m_lastPos        {UINT32_MAX};
    uint            m_lastHighBand   {UINT32_MAX};
    uint            m_lastHorizontal {UINT32_MAX};
    std::vector<DiSEqCDevDevice *> m_children;
};

#endif // DISEQCSWITCH_H
