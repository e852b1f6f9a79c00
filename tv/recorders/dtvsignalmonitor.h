#ifndef DTVSIGNALMONITOR_H
#define DTVSIGNALMONITOR_H

// The signal monitor of digital inputs: besides the signal lock it waits
// for the broadcast tables that identify the wanted program (PAT and PMT,
// ATSC MGT and VCT, DVB SDT) to arrive through the input's stream data and
// to match, and steers the stream data while it waits.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <vector>

#include "mpeg/atscstreamlisteners.h"
#include "mpeg/dvbstreamlisteners.h"
#include "mpeg/streamlisteners.h"
#include "recorders/signalmonitor.h"
#include "signalmonitorvalue.h"
#include "zorvtvexp.h"

class ATSCStreamData;
class DTVChannel;
class DVBStreamData;
class MPEGStreamData;
class PSIPTable;
class ScanStreamData;

class ZTV_PUBLIC DTVSignalMonitor : public SignalMonitor,
                                    public MPEGStreamListener,
                                    public ATSCMainStreamListener,
                                    public ATSCAuxStreamListener,
                                    public DVBMainStreamListener
{
  public:
    DTVSignalMonitor(int capturecardnum, DTVChannel *channel,
                     uint64_t wait_for_mask);
    ~DTVSignalMonitor() override;

    // SignalMonitor
    void AddFlags(uint64_t _flags) override;
    void RemoveFlags(uint64_t _flags) override;
    QStringList GetStatusStrings(void) const override;
    // Lock, and every table waited for matching; decryption is not waited
    // for.
    bool IsAllGood(void) const override;

    // Rotor position; nothing to do without a rotor.
    virtual void SetPositionTarget(float /*target*/) {}
    virtual void GetRotorStatus(bool &was_moving, bool &is_moving)
    {
        was_moving = is_moving = false;
    }
    virtual void SetRotorValue(int /*value*/) {}

    // Detaches from the stream data attached before, attaches to this one
    // (or to none).
    virtual void SetStreamData(MPEGStreamData *data);
    MPEGStreamData *GetStreamData(void) const;
    ATSCStreamData *GetATSCStreamData(void) const;
    DVBStreamData *GetDVBStreamData(void) const;
    ScanStreamData *GetScanStreamData(void) const;
    DTVChannel *GetDTVChannel(void) const;

    // What to wait for; each forgets the tables already complained about.
    void SetChannel(int major, int minor);
    void SetProgramNumber(int progNum);
    void SetDVBService(uint network_id, uint transport_id, int service_id);
    void IgnoreEncrypted(bool ignore);

    void UpdateMonitorValues(void);

    // MPEGStreamListener
    void HandlePAT(const ProgramAssociationTable *pat) override;
    void HandleCAT(const ConditionalAccessTable * /*cat*/) override {}
    void HandlePMT(uint32_t program_num, const ProgramMapTable *pmt) override;
    void HandleEncryptionStatus(uint32_t program_number,
                                bool encrypted) override;

    // ATSCMainStreamListener
    void HandleSTT(const SystemTimeTable *stt) override;
    void HandleVCT(uint32_t /*tsid*/, const VirtualChannelTable * /*vct*/) override {}
    void HandleMGT(const MasterGuideTable *mgt) override;

    // ATSCAuxStreamListener
    void HandleTVCT(uint32_t pid, const TerrestrialVirtualChannelTable *tvct) override;
    void HandleCVCT(uint32_t pid, const CableVirtualChannelTable *cvct) override;
    void HandleRRT(const RatingRegionTable * /*rrt*/) override {}
    void HandleDCCT(const DirectedChannelChangeTable * /*dcct*/) override {}
    void HandleDCCSCT(const DirectedChannelChangeSelectionCodeTable * /*dccsct*/) override {}

    // DVBMainStreamListener
    void HandleTDT(const TimeDateTable *tdt) override;
    void HandleNIT(const NetworkInformationTable *nit) override;
    void HandleSDT(uint32_t tsid, const ServiceDescriptionTable *sdt) override;

  protected:
    // True the first time a table content is seen since the last setter.
    bool IsNewTable(const PSIPTable &table);
    void ClearSeenTables(void);
    void LogSet(const QString &call, const QString &text) const;
    QString Loc(void) const;

    // The wanted identifiers and the seen tables, never held while calling
    // into the stream data: it calls the handlers with its own listener
    // lock held. A standard mutex like that lock, so that the thread
    // checker sees both.
    mutable std::mutex     m_dtvLock;
    MPEGStreamData        *m_stream_data           {nullptr};
    std::vector<uint64_t>  m_seen_table_crc;

    int  m_majorChannel        {-1};
    int  m_minorChannel        {-1};
    uint m_networkID           {0};
    uint m_transportID         {0};
    uint m_detectedNetworkID   {0};
    uint m_detectedTransportID {0};
    int  m_programNumber       {-1};
    bool m_ignore_encrypted    {false};

    // Guarded by the status lock, like the flags.
    SignalMonitorValue m_seenPAT;
    SignalMonitorValue m_seenPMT;
    SignalMonitorValue m_seenMGT;
    SignalMonitorValue m_seenVCT;
    SignalMonitorValue m_seenNIT;
    SignalMonitorValue m_seenSDT;
    SignalMonitorValue m_seenCrypt;
    SignalMonitorValue m_matchingPAT;
    SignalMonitorValue m_matchingPMT;
    SignalMonitorValue m_matchingMGT;
    SignalMonitorValue m_matchingVCT;
    SignalMonitorValue m_matchingNIT;
    SignalMonitorValue m_matchingSDT;
    SignalMonitorValue m_matchingCrypt;
};

#endif // DTVSIGNALMONITOR_H
