#ifndef DISEQC_H
#define DISEQC_H

// The database side of DiSEqC device trees and per-input device settings.
// A tree here knows its root device only (id and type); the tuning layer
// adds the devices below the root and what they send to the hardware.

#include <QList>
#include <QMap>
#include <QString>

#include "zorvtvexp.h"

class ZTV_PUBLIC DiSEqCDevDevice
{
  public:
    enum dvbdev_t
    {
        kTypeSwitch = 0,
        kTypeRotor  = 1,
        kTypeLNB    = 2,
    };

    explicit DiSEqCDevDevice(dvbdev_t type, uint devid = 0)
        : m_devid(devid), m_type(type)
    {
    }

    uint     GetDeviceID(void) const { return m_devid; }
    dvbdev_t GetDeviceType(void) const { return m_type; }
    void     SetDeviceID(uint devid) { m_devid = devid; }

    // "switch", "rotor", "lnb"; unknown texts parse as a switch.
    static QString  DevTypeToString(dvbdev_t type);
    static dvbdev_t DevTypeFromString(const QString &type);

  private:
    uint     m_devid;
    dvbdev_t m_type;
};

class ZTV_PUBLIC DiSEqCDevTree
{
  public:
    DiSEqCDevTree(void) = default;
    ~DiSEqCDevTree(void);
    DiSEqCDevTree(const DiSEqCDevTree &) = delete;
    DiSEqCDevTree &operator=(const DiSEqCDevTree &) = delete;

    // Reads the card's diseqcid and the device row it names; a card
    // without one leaves the tree without a root.
    bool Load(uint cardid);
    // Deletes the rows of devices dropped since the last store, writes the
    // root's row and points the card at it (0 without a root).
    bool Store(uint cardid);

    DiSEqCDevDevice *Root(void) const { return m_root; }
    // Takes ownership of root (may be null) and deletes the old root.
    void SetRoot(DiSEqCDevDevice *root);

    // Per-input settings are needed for any root that is not a plain LNB.
    bool NeedsInputConf(void) const;

  private:
    DiSEqCDevDevice *m_root {nullptr};
    QList<uint>      m_delete;
};

// Process-wide registry of the cards' device trees.
class ZTV_PUBLIC DiSEqCDev
{
  public:
    // Loaded on first use and kept; never null.
    static DiSEqCDevTree *FindTree(uint cardid);
    // Forgets every tree, so the next look-up reads the database again.
    static void InvalidateTrees(void);
};

// The values one input sets on the devices of its card's tree, keyed by
// device id.
class ZTV_PUBLIC DiSEqCDevSettings
{
  public:
    DiSEqCDevSettings(void) = default;

    bool Load(uint inputid);
    bool Store(uint inputid) const;

    double GetValue(uint devid) const { return m_config.value(devid, 0.0); }
    void   SetValue(uint devid, double value) { m_config[devid] = value; }
    int    Count(void) const { return m_config.size(); }

  private:
    QMap<uint, double> m_config;
    uint               m_inputId {0};
    bool               m_loaded  {false};
};

#endif // DISEQC_H
