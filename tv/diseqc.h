#ifndef DISEQC_H
#define DISEQC_H

// DiSEqC device trees: the switches, rotors and LNBs between a satellite
// card and its dishes, stored in diseqc_tree and tied to the card by
// capturecard.diseqcid, and the per-input values (switch port, satellite
// position) stored in diseqc_config. The device kinds live in
// diseqcswitch.h, diseqcrotor.h and diseqclnb.h.

#include <cstdint>
#include <vector>

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "zorvtvexp.h"

class DTVMultiplex;
class DiSEqCDevDevice;
class DiSEqCDevRotor;
class DiSEqCDevLNB;

// Ids from here up are handed out to devices not stored yet.
static constexpr uint kFirstFakeDiSEqCID = 0xf0000000;

// The values one card input gives the devices of its card's tree, keyed
// by device id.
class ZTV_PUBLIC DiSEqCDevSettings
{
  public:
    DiSEqCDevSettings(void) = default;

    // Reads the input's rows, unless they are the ones held already.
    bool Load(uint cardinputid);
    // Replaces the input's rows with the values held.
    bool Store(uint cardinputid) const;

    double GetValue(uint devid) const;
    // Also forgets which input the values came from, so that the next
    // Load reads the database again.
    void SetValue(uint devid, double value);

  private:
    QMap<uint, double> m_config;
    uint               m_inputId {UINT32_MAX};
};

class ZTV_PUBLIC DiSEqCDevTree
{
  public:
    DiSEqCDevTree(void);
    ~DiSEqCDevTree(void);
    DiSEqCDevTree(const DiSEqCDevTree &) = delete;
    DiSEqCDevTree &operator=(const DiSEqCDevTree &) = delete;

    // True when the card has a tree and it loaded.
    bool Load(uint cardid);
    // Deletes the rows of devices destroyed since the last load or store,
    // writes every device and points the card at the root (0 without one).
    bool Store(uint cardid);
    static bool Exists(uint cardid);

    // Binds the tree to a frontend and resets the bus.
    bool Open(int fd_frontend);
    bool Execute(const DiSEqCDevSettings &settings, const DTVMultiplex &tuning);
    // Forgets what the devices know of the hardware, so that the next
    // execution sends everything again.
    void Reset(void);
    bool ResetDiseqc(bool hard_reset);

    bool SetTone(bool on);
    bool SetVoltage(uint voltage);
    // The voltage last set; UINT32_MAX when unknown.
    uint GetVoltage(void) const { return m_lastVoltage; }
    // data holds data_len bytes, at most 3.
    bool SendCommand(uint adr, uint cmd, uint repeats = 0,
                     uint data_len = 0, const unsigned char *data = nullptr) const;
    int GetFD(void) const { return m_fdFrontend; }

    DiSEqCDevRotor  *FindRotor(const DiSEqCDevSettings &settings, uint index = 0);
    DiSEqCDevLNB    *FindLNB(const DiSEqCDevSettings &settings);
    DiSEqCDevDevice *FindDevice(uint dev_id);

    DiSEqCDevDevice *Root(void) { return m_root; }
    // Takes ownership of root (may be null) and destroys the old root.
    void SetRoot(DiSEqCDevDevice *root);

    // Inputs need per-input values unless the tree is at most one LNB.
    bool IsInNeedOfConf(void) const;

    uint CreateFakeDiSEqCID(void) { return m_previousFakeDiseqcid++; }
    static bool IsFakeDiSEqCID(uint id) { return id >= kFirstFakeDiSEqCID; }
    void AddDeferredDelete(uint dev_id) { m_delete.push_back(dev_id); }
    QList<uint> GetDeferredDeletes(void) const { return m_delete; }

  protected:
    bool ApplyVoltage(const DiSEqCDevSettings &settings,
                      const DTVMultiplex &tuning);

  private:
    int              m_fdFrontend  {-1};
    DiSEqCDevDevice *m_root        {nullptr};
    uint             m_lastVoltage {UINT32_MAX};
    uint             m_previousFakeDiseqcid {kFirstFakeDiSEqCID};
    QList<uint>      m_delete;
};

// The process-wide trees by card id.
class ZTV_PUBLIC DiSEqCDev
{
  public:
    // The card's tree, loaded on first use and kept; never null. A card
    // without a tree gets an empty one.
    static DiSEqCDevTree *FindTree(uint cardid);
    // Destroys every tree handed out, so the next look-up reads the
    // database again.
    static void InvalidateTrees(void);
};

class ZTV_PUBLIC DiSEqCDevDevice
{
  public:
    enum dvbdev_t
    {
        kTypeSwitch = 0,
        kTypeRotor  = 1,
        kTypeLNB    = 2,
    };

    DiSEqCDevDevice(DiSEqCDevTree &tree, uint devid);
    // Destroying a stored device queues its rows for deletion.
    virtual ~DiSEqCDevDevice();
    DiSEqCDevDevice(const DiSEqCDevDevice &) = delete;
    DiSEqCDevDevice &operator=(const DiSEqCDevDevice &) = delete;

    virtual void Reset(void) {}
    virtual bool Execute(const DiSEqCDevSettings &settings,
                         const DTVMultiplex &tuning) = 0;
    virtual bool Load(void) = 0;
    // Writes the device's row and its children's; gives a new device its
    // database id.
    virtual bool Store(void) const = 0;
    virtual bool SetChild(uint /*ordinal*/, DiSEqCDevDevice * /*device*/) { return false; }
    virtual uint GetChildCount(void) const { return 0; }
    virtual bool IsCommandNeeded(const DiSEqCDevSettings & /*settings*/,
                                 const DTVMultiplex & /*tuning*/) const
    {
        return false;
    }
    virtual uint GetVoltage(const DiSEqCDevSettings &settings,
                            const DTVMultiplex &tuning) const = 0;
    virtual DiSEqCDevDevice *GetSelectedChild(
        const DiSEqCDevSettings & /*settings*/) const
    {
        return nullptr;
    }
    virtual DiSEqCDevDevice *GetChild(uint /*ordinal*/) { return nullptr; }

    DiSEqCDevDevice *FindDevice(uint dev_id);

    uint     GetDeviceID(void) const { return m_devid; }
    void     SetDeviceID(uint devid) const { m_devid = devid; }
    bool     IsRealDeviceID(void) const
    {
        return !DiSEqCDevTree::IsFakeDiSEqCID(m_devid);
    }
    dvbdev_t GetDeviceType(void) const { return m_devType; }
    void     SetDeviceType(dvbdev_t type) { m_devType = type; }
    QString  GetDescription(void) const { return m_desc; }
    void     SetDescription(const QString &desc) { m_desc = desc; }
    uint     GetOrdinal(void) const { return m_ordinal; }
    void     SetOrdinal(uint ordinal) { m_ordinal = ordinal; }
    uint     GetRepeatCount(void) const { return m_repeat; }
    void     SetRepeatCount(uint repeat) { m_repeat = repeat; }
    DiSEqCDevDevice *GetParent(void) const { return m_parent; }
    void     SetParent(DiSEqCDevDevice *parent) { m_parent = parent; }

    static dvbdev_t DevTypeFromString(const QString &type);

    // Reads the row and its subtree; null when there is no such row.
    static DiSEqCDevDevice *CreateById(DiSEqCDevTree &tree, uint devid);
    // A new device of a kind; a devid of 0 takes a provisional one.
    static DiSEqCDevDevice *CreateByType(DiSEqCDevTree &tree, dvbdev_t type,
                                         uint devid = 0);

    // One entry of a type's text table; a table ends with a null name.
    struct TypeTable
    {
        const char *name;
        uint        value;
    };
    // Null text for a value no entry has.
    static QString TableToString(uint type, const TypeTable *table);
    // The exact text's value; any other text gives the first entry's.
    static uint TableFromString(const QString &type, const TypeTable *table);

  protected:
    // A column of a device kind's own, with its placeholder and value.
    struct StoreColumn
    {
        const char *column;
        const char *placeholder;
        QVariant    value;
    };
    // Writes the device's diseqc_tree row with the columns every kind has
    // and the given ones: an update of its own row, or an insert that gives
    // it its database id. A failure is reported under label.
    bool StoreRow(const char *kind, const QString &subtype,
                  const std::vector<StoreColumn> &columns,
                  const char *label) const;

    mutable uint     m_devid;
    dvbdev_t         m_devType {kTypeLNB};
    QString          m_desc;
    DiSEqCDevTree   &m_tree;
    DiSEqCDevDevice *m_parent  {nullptr};
    uint             m_ordinal {0};
    uint             m_repeat  {1};
};

#endif // DISEQC_H
