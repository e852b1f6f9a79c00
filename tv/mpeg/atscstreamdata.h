#ifndef ATSCSTREAMDATA_H
#define ATSCSTREAMDATA_H

// The table demultiplexer of ATSC PSIP and SCTE 65 streams. Besides the
// base's work it hands the ATSC and SCTE tables to their listeners, caches
// the master guide table and every section of the virtual channel tables,
// works out which EIT and ETT PIDs should be open, and maps source ids to
// channel numbers so that guide events reach the EIT helper.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include <QVector>

#include "mpeg/atscstreamlisteners.h"
#include "mpeg/mpegstreamdata.h"
#include "zorvtvexp.h"

class MasterGuideTable;
class VirtualChannelTable;
class TerrestrialVirtualChannelTable;
class CableVirtualChannelTable;

using tvct_vec_t = std::vector<const TerrestrialVirtualChannelTable *>;
using cvct_vec_t = std::vector<const CableVirtualChannelTable *>;

class ZTV_PUBLIC ATSCStreamData : virtual public MPEGStreamData
{
  public:
    ATSCStreamData(int desiredMajorChannel, int desiredMinorChannel,
                   int cardnum, bool cacheTables = false);
    ~ATSCStreamData() override;

    void Reset(void) override { Reset(-1, -1); }
    void Reset(int desiredProgram) override;
    void Reset(int desiredMajorChannel, int desiredMinorChannel);
    void SetDesiredChannel(int major, int minor);
    int DesiredMajorChannel(void) const;
    int DesiredMinorChannel(void) const;

    bool IsRedundant(uint32_t pid, const PSIPTable &psip) const override;
    bool HandleTables(uint32_t pid, const PSIPTable &psip) override;

    void ProcessMGT(const MasterGuideTable *mgt);
    void ProcessVCT(uint32_t tsid, const VirtualChannelTable *vct);
    void ProcessTVCT(uint32_t tsid, const TerrestrialVirtualChannelTable *tvct);
    void ProcessCVCT(uint32_t tsid, const CableVirtualChannelTable *cvct);

    // Versions and sections
    void SetVersionMGT(int version);
    void SetVersionTVCT(uint32_t tsid, int version);
    void SetVersionCVCT(uint32_t tsid, int version);
    void SetVersionRRT(uint32_t region, int version);
    void SetVersionEIT(uint32_t pid, uint32_t sourceid, int version);
    int VersionMGT(void) const;
    int VersionTVCT(uint32_t tsid) const;
    int VersionCVCT(uint32_t tsid) const;
    int VersionRRT(uint32_t region) const;
    int VersionEIT(uint32_t pid, uint32_t sourceid) const;
    void SetEITSectionSeen(uint32_t pid, uint32_t sourceid, uint32_t section);
    bool EITSectionSeen(uint32_t pid, uint32_t sourceid, uint32_t section) const;

    // Channels and time
    int GPSOffset(void) const;
    uint32_t GetATSCMajorMinor(uint32_t sourceid) const;
    bool HasATSCMajorMinorMap(void) const;
    bool HasChannel(uint32_t major, uint32_t minor) const;

    bool HasEITPIDChanges(const uint_vec_t &in_use_pids) const override;
    bool GetEITPIDChanges(const uint_vec_t &in_use_pids, uint_vec_t &add_pids,
                          uint_vec_t &del_pids) const override;

    // Cache
    bool HasCachedMGT(bool current = true) const;
    bool HasCachedTVCT(uint32_t pid, bool current = true) const;
    bool HasCachedCVCT(uint32_t pid, bool current = true) const;
    bool HasCachedAllTVCTs(bool current = true) const;
    bool HasCachedAllCVCTs(bool current = true) const;
    bool HasCachedAllVCTs(bool current = true) const
    {
        return HasCachedAllTVCTs(current) && HasCachedAllCVCTs(current);
    }
    bool HasCachedAnyTVCTs(bool current = true) const;
    bool HasCachedAnyCVCTs(bool current = true) const;
    bool HasCachedAnyVCTs(bool current = true) const
    {
        return HasCachedAnyTVCTs(current) || HasCachedAnyCVCTs(current);
    }
    const MasterGuideTable *GetCachedMGT(bool current = true) const;
    const TerrestrialVirtualChannelTable *GetCachedTVCT(uint32_t pid, bool current = true) const;
    const CableVirtualChannelTable *GetCachedCVCT(uint32_t pid, bool current = true) const;
    tvct_vec_t GetCachedTVCTs(bool current = true) const;
    cvct_vec_t GetCachedCVCTs(bool current = true) const;
    void ReturnCachedTVCTTables(tvct_vec_t &tvcts) const;
    void ReturnCachedCVCTTables(cvct_vec_t &cvcts) const;
    void CacheMGT(MasterGuideTable *mgt);
    void CacheTVCT(uint32_t pid, TerrestrialVirtualChannelTable *tvct);
    void CacheCVCT(uint32_t pid, CableVirtualChannelTable *cvct);

    // Listeners
    void AddATSCMainListener(ATSCMainStreamListener *listener);
    void RemoveATSCMainListener(ATSCMainStreamListener *listener);
    void AddSCTEMainListener(SCTEMainStreamListener *listener);
    void RemoveSCTEMainListener(SCTEMainStreamListener *listener);
    void AddATSCAuxListener(ATSCAuxStreamListener *listener);
    void RemoveATSCAuxListener(ATSCAuxStreamListener *listener);
    void AddATSCEITListener(ATSCEITStreamListener *listener);
    void RemoveATSCEITListener(ATSCEITStreamListener *listener);
    void AddATSC81EITListener(ATSC81EITStreamListener *listener);
    void RemoveATSC81EITListener(ATSC81EITStreamListener *listener);

  protected:
    // The tables of this standard, of a section that HandleTables found
    // new; false for a table it does not know.
    bool HandleATSCTables(uint32_t pid, const PSIPTable &psip);
    bool DeleteCachedTable(const PSIPTable *psip) const override;
    // The caption service descriptors the virtual channel tables give for
    // the program, unless the broadcast PMT carries its own.
    QByteArray ExtraProgramInfoDescriptors(
        uint32_t programNumber,
        const std::vector<const unsigned char *> &kept) const override;

  private:
    struct TableRoute;
    static const std::array<TableRoute, 256> &TableRoutes(void);
    template <typename Table, typename Listener>
    bool Announce(const PSIPTable &psip, const QVector<Listener *> &list,
                  void (Listener::*handle)(const Table *));
    template <typename Table, typename Listener>
    bool Announce(uint32_t pid, const PSIPTable &psip,
                  const QVector<Listener *> &list,
                  void (Listener::*handle)(uint32_t, const Table *));
    bool HandleMGT(const PSIPTable &psip);
    bool HandleTVCT(uint32_t pid, const PSIPTable &psip);
    bool HandleCVCT(uint32_t pid, const PSIPTable &psip);
    bool HandleEIT(uint32_t pid, const PSIPTable &psip);
    bool HandleETT(uint32_t pid, const PSIPTable &psip);
    bool HandleSTT(const PSIPTable &psip);

    void WarnCurrent(bool current) const;
    template <typename Table>
    static bool HasAllSections(const std::map<uint32_t, Table *> &cache,
                               uint32_t pid);

    int                             m_gpsUtcOffset {16};
    mutable bool                    m_eitPidsChanged {false};
    std::map<uint32_t, uint32_t>    m_eitPids;
    std::map<uint32_t, uint32_t>    m_ettPids;
    std::map<uint32_t, uint32_t>    m_sourceIdToChannel;
    QVector<ATSCMainStreamListener *>  m_atscMainListeners;
    QVector<SCTEMainStreamListener *>  m_scteMainListeners;
    QVector<ATSCAuxStreamListener *>   m_atscAuxListeners;
    QVector<ATSCEITStreamListener *>   m_atscEitListeners;
    QVector<ATSC81EITStreamListener *> m_atsc81EitListeners;

    int                             m_mgtVersion {-1};
    VersionRecord                   m_tvctVersions;
    VersionRecord                   m_cvctVersions;
    std::map<uint32_t, int>         m_rrtVersions;
    VersionRecord                   m_eitVersions;

    // Keyed by PID << 8 | section number.
    mutable MasterGuideTable                                 *m_cachedMgt {nullptr};
    mutable std::map<uint32_t, TerrestrialVirtualChannelTable *> m_cachedTvcts;
    mutable std::map<uint32_t, CableVirtualChannelTable *>       m_cachedCvcts;

    int                             m_desiredMajorChannel;
    int                             m_desiredMinorChannel;
};

#endif // ATSCSTREAMDATA_H
