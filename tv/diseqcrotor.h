#ifndef DISEQCROTOR_H
#define DISEQCROTOR_H

// A positioner of a DiSEqC tree that turns a dish: either to positions
// stored in the positioner (DiSEqC 1.2) or to an angle worked out from the
// site's "Latitude" and "Longitude" (USALS). An input's value for the rotor
// is the satellite's orbital position in degrees. The rotor also estimates
// how far the dish has turned, and asks for 18 V while it moves.

#include <QMap>

#include "diseqc.h"
#include "zorvtvexp.h"

// Stored-position number to orbital position in degrees.
using uint_to_dbl_t = QMap<uint, double>;
// Orbital position in degrees to stored-position number.
using dbl_to_uint_t = QMap<double, uint>;

class ZTV_PUBLIC DiSEqCDevRotor : public DiSEqCDevDevice
{
  public:
    enum dvbdev_rotor_t
    {
        kTypeDiSEqC_1_2 = 0,
        kTypeDiSEqC_1_3 = 1,
    };

    DiSEqCDevRotor(DiSEqCDevTree &tree, uint devid);
    ~DiSEqCDevRotor() override;

    void Reset(void) override;
    bool Execute(const DiSEqCDevSettings &settings,
                 const DTVMultiplex &tuning) override;
    bool Load(void) override;
    bool Store(void) const override;
    bool SetChild(uint ordinal, DiSEqCDevDevice *device) override;
    uint GetChildCount(void) const override { return 1; }
    bool IsCommandNeeded(const DiSEqCDevSettings &settings,
                         const DTVMultiplex &tuning) const override;
    uint GetVoltage(const DiSEqCDevSettings &settings,
                    const DTVMultiplex &tuning) const override;
    DiSEqCDevDevice *GetSelectedChild(
        const DiSEqCDevSettings & /*settings*/) const override
    {
        return m_child;
    }
    DiSEqCDevDevice *GetChild(uint /*ordinal*/) override { return m_child; }

    dvbdev_rotor_t GetType(void) const { return m_type; }
    void SetType(dvbdev_rotor_t type) { m_type = type; }
    double GetHiSpeed(void) const { return m_speedHi; }
    void SetHiSpeed(double speed) { m_speedHi = speed; }
    double GetLoSpeed(void) const { return m_speedLo; }
    void SetLoSpeed(double speed) { m_speedLo = speed; }
    uint_to_dbl_t GetPosMap(void) const;
    void SetPosMap(const uint_to_dbl_t &posmap);

    // The USALS azimuth of an orbital position from this site, in degrees.
    double CalculateAzimuth(double angle) const;

    // Movement estimate: from 0 to 1, and where the dish is thought to be.
    double GetProgress(void) const;
    double GetApproxAzimuth(void) const;
    bool   IsPositionKnown(void) const { return m_lastPosKnown; }
    bool   IsMoving(const DiSEqCDevSettings &settings) const;
    // Starts estimating a movement to azimuth from where the dish is
    // thought to be (75 degrees away on the far side when nobody knows).
    void   StartRotorPositionTracking(double azimuth);
    void   RotationComplete(void) const;

    // An unknown text reads as a DiSEqC 1.2 positioner.
    static QString TypeToString(dvbdev_rotor_t type);
    static dvbdev_rotor_t TypeFromString(const QString &type);

  protected:
    bool ExecuteRotor(const DiSEqCDevSettings &settings,
                      const DTVMultiplex &tuning, double angle);
    bool ExecuteUSALS(const DiSEqCDevSettings &settings,
                      const DTVMultiplex &tuning, double angle);

  private:
    dvbdev_rotor_t   m_type    {kTypeDiSEqC_1_3};
    double           m_speedHi {2.5};
    double           m_speedLo {1.9};
    dbl_to_uint_t    m_posmap;
    DiSEqCDevDevice *m_child   {nullptr};

    double           m_lastPosition {0.0};
    double           m_desiredAzimuth {0.0};
    bool             m_reset {true};

    // The estimate moves on as it is read.
    mutable double   m_moveTime {0.0};
    mutable bool     m_lastPosKnown {false};
    mutable double   m_lastAzimuth {0.0};
};

#endif // DISEQCROTOR_H
