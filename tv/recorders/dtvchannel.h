#ifndef DTVCHANNEL_H
#define DTVCHANNEL_H

// The channel of a digital (transport-stream) input: turns a channel
// number into a tuned program through the tuning hooks of the concrete
// channel type, and keeps the program's digital ids, SI standard, tuning
// mode and PID cache for the signal monitor and the recorder. Channels
// that share one tuner device can register under its key; the first one
// registered is that device's master.

#include <QMap>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>

#include <cstdint>
#include <vector>

#include "channelutil.h"
#include "dtvconfparserhelpers.h"
#include "recorders/channelbase.h"
#include "zorvtvexp.h"

class DTVMultiplex;
class IPTVTuningData;
class ProgramAssociationTable;
class ProgramMapTable;

class ZTV_PUBLIC DTVChannel : public ChannelBase
{
  public:
    explicit DTVChannel(TVRec *parent);
    ~DTVChannel() override;

    // ChannelBase
    bool SetChannelByString(const QString &chan) override;
    bool Tune(const QString &/*freqid*/, int /*finetune*/) override { return false; }

    // Tuning hooks of the concrete channel type.
    virtual bool TuneMultiplex(uint mplexid, const QString &inputname);
    virtual bool Tune(const DTVMultiplex &tuning, const QString &inputname) = 0;
    virtual bool Tune(const IPTVTuningData &/*tuning*/) { return false; }
    virtual bool EnterPowerSavingMode(void) { return true; }
    virtual bool Tune(uint64_t /*frequency*/, const QString &/*inputname*/)
    {
        return false;
    }
    virtual std::vector<DTVTunerType> GetTunerTypes(void) const;
    // Only a master runs the guide-data scanner of its device.
    virtual bool IsMaster(void) const { return false; }
    virtual bool IsPIDTuningSupported(void) const { return false; }
    virtual bool IsIPTV(void) const { return false; }
    // Whether the guide-data scanner may tune the card through its
    // transports on this channel.
    virtual bool CanScanEIT(void) const { return false; }
    virtual void CheckOptions(DTVMultiplex &/*tuning*/) const {}

    // Digital ids of the current channel.
    void SetDTVInfo(uint atsc_major, uint atsc_minor, uint dvb_orig_netid,
                    uint mpeg_tsid, int mpeg_pnum);
    void ClearDTVInfo(void) { SetDTVInfo(0, 0, 0, 0, -1); }
    int  GetProgramNumber(void) const { return m_currentProgramNum; }
    uint GetMajorChannel(void) const { return m_currentATSCMajorChannel; }
    uint GetMinorChannel(void) const { return m_currentATSCMinorChannel; }
    uint GetTransportID(void) const { return m_currentTransportID; }
    uint GetOriginalNetworkID(void) const { return m_currentOriginalNetworkID; }

    QString GetSIStandard(void) const;
    void    SetSIStandard(const QString &si_std);
    QString GetTuningMode(void) const;
    void    SetTuningMode(const QString &tuning_mode);
    // "atsc" or "dvb" for a channel with those tables, unless quick tuning
    // applies; "mpeg" otherwise.
    QString GetSuggestedTuningMode(bool is_live_tv) const;

    // The PID cache of the current channel; nothing without one.
    void GetCachedPids(pid_cache_t &pid_cache) const;
    void SaveCachedPids(const pid_cache_t &pid_cache) const;

    // Registry of the channels of one tuner device.
    void RegisterForMaster(const QString &key);
    void DeregisterForMaster(const QString &key);
    // The master of the device, returned with the registry's read lock
    // held until ReturnMasterLock; null (and no lock) without one.
    static DTVChannel *GetMasterLock(const QString &key);
    static void ReturnMasterLock(DTVChannel *&dtvchan);

  protected:
    void HandleScriptEnd(bool /*ok*/) override {}

    // Makes a PAT and PMT from the channel's PID cache for channel types
    // tuned by PIDs alone.
    bool TuneByPIDs(uint sourceid, const QString &channum, uint version);

    mutable QMutex           m_dtvinfo_lock;
    DTVTunerType             m_tunerType;
    QString                  m_sistandard {"mpeg"};
    QString                  m_tuningMode;
    int                      m_currentProgramNum        {-1};
    uint                     m_currentATSCMajorChannel  {0};
    uint                     m_currentATSCMinorChannel  {0};
    uint                     m_currentTransportID       {0};
    uint                     m_currentOriginalNetworkID {0};

    ProgramAssociationTable *m_genPAT {nullptr};
    ProgramMapTable         *m_genPMT {nullptr};

  private:
    // Set while a change runs on the input CheckChannel moved it to, so
    // that a second move fails instead of repeating without end.
    bool m_movedToInput {false};
};

#endif // DTVCHANNEL_H
