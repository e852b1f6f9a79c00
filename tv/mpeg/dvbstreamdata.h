#ifndef DVBSTREAMDATA_H
#define DVBSTREAMDATA_H

// The table demultiplexer of DVB service information. Besides the base's
// work it versions the NIT, SDT, BAT, EIT and the Premiere content
// information by section, caches NIT and SDT sections and BATs for the
// channel scanner, hands the tables to their listeners and the event
// tables to the EIT helper, and works out which EIT PIDs should be open.
//
// Locks as in the base: the listener lists, the services with EIT and the
// Dish Network flag under the listener lock; the caches under the cache
// lock; versions, section bitmaps and the desired ids under the state lock.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QVector>

#include "mpeg/dvbstreamlisteners.h"
#include "mpeg/mpegstreamdata.h"
#include "zorvtvexp.h"

class NetworkInformationTable;
class ServiceDescriptionTable;
class BouquetAssociationTable;

using nit_vec_t = std::vector<const NetworkInformationTable *>;
using sdt_vec_t = std::vector<const ServiceDescriptionTable *>;
using bat_ptr_t = std::shared_ptr<BouquetAssociationTable>;
// One slot per section of a bouquet; an empty slot holds no table.
using bat_vec_t = std::vector<bat_ptr_t>;

class ZTV_PUBLIC DVBStreamData : virtual public MPEGStreamData
{
  public:
    DVBStreamData(uint32_t desiredNetworkID, uint32_t desiredTransportID,
                  int desiredProgram, int cardnum, bool cacheTables = false);
    ~DVBStreamData() override;

    using MPEGStreamData::Reset;
    void Reset(void) override { Reset(0, 0, -1); }
    // The base's reset, which SetDesiredProgram does for a program it has
    // not seen yet; the SI PIDs are listened to again, nothing else of the
    // DVB state is touched.
    void Reset(int desiredProgram) override;
    void Reset(uint32_t desiredNetworkID, uint32_t desiredTransportID,
               int desiredProgram);

    // Selects a service; replays a completely cached SDT of the transport,
    // otherwise resets and waits for the tables.
    void SetDesiredService(uint32_t networkID, uint32_t transportID,
                           int serviceID);
    uint32_t DesiredNetworkID(void) const;
    uint32_t DesiredTransportID(void) const;

    void SetDishNetEIT(bool use_dishnet_eit);

    // Section intake
    bool IsRedundant(uint32_t pid, const PSIPTable &psip) const override;
    bool HandleTables(uint32_t pid, const PSIPTable &psip) override;
    void ProcessSDT(uint32_t tsid, const ServiceDescriptionTable *sdt);

    // Versions and sections
    void SetVersionNIT(int version, uint32_t last_section);
    void SetVersionNITo(int version, uint32_t last_section);
    void SetVersionSDT(uint32_t tsid, int version, uint32_t last_section);
    void SetVersionSDTo(uint32_t tsid, int version, uint32_t last_section);
    void SetVersionBAT(uint32_t bouquet_id, int version, uint32_t last_section);
    void SetVersionEIT(uint32_t tableid, uint32_t serviceid, int version,
                       uint32_t last_section);
    void SetVersionCIT(uint32_t contentid, int version);
    int VersionNIT(void) const;
    int VersionNITo(void) const;
    int VersionSDT(uint32_t tsid) const;
    int VersionSDTo(uint32_t tsid) const;
    int VersionBAT(uint32_t bouquet_id) const;
    int VersionEIT(uint32_t tableid, uint32_t serviceid) const;
    int VersionCIT(uint32_t contentid) const;

    void SetNITSectionSeen(uint32_t section);
    bool NITSectionSeen(uint32_t section) const;
    bool HasAllNITSections(void) const;
    void SetNIToSectionSeen(uint32_t section);
    bool NIToSectionSeen(uint32_t section) const;
    bool HasAllNIToSections(void) const;
    void SetSDTSectionSeen(uint32_t tsid, uint32_t section);
    bool SDTSectionSeen(uint32_t tsid, uint32_t section) const;
    bool HasAllSDTSections(uint32_t tsid) const;
    void SetSDToSectionSeen(uint32_t tsid, uint32_t section);
    bool SDToSectionSeen(uint32_t tsid, uint32_t section) const;
    bool HasAllSDToSections(uint32_t tsid) const;
    void SetBATSectionSeen(uint32_t bouquet_id, uint32_t section);
    bool BATSectionSeen(uint32_t bouquet_id, uint32_t section) const;
    bool HasAllBATSections(uint32_t bouquet_id) const;
    void SetEITSectionSeen(uint32_t tableid, uint32_t serviceid, uint32_t section);
    bool EITSectionSeen(uint32_t tableid, uint32_t serviceid, uint32_t section) const;
    void SetCITSectionSeen(uint32_t contentid, uint32_t section);
    bool CITSectionSeen(uint32_t contentid, uint32_t section) const;

    // EIT bookkeeping
    bool HasEIT(uint32_t serviceid) const;
    bool HasAnyEIT(void) const;
    bool HasEITPIDChanges(const uint_vec_t &in_use_pids) const override;
    bool GetEITPIDChanges(const uint_vec_t &in_use_pids, uint_vec_t &add_pids,
                          uint_vec_t &del_pids) const override;

    // Cache. Every NIT and SDT section handed out is counted: give each back
    // with ReturnCachedTable or ReturnCachedSDTTables. BATs live by their
    // shared pointers; the getters of single sections and of all sections
    // count them too.
    bool HasCachedAnyNIT(bool current = true) const;
    bool HasCachedAllNIT(bool current = true) const;
    bool HasCachedAnySDT(uint32_t tsid, bool current = true) const;
    bool HasCachedAllSDT(uint32_t tsid, bool current = true) const;
    bool HasCachedSDT(bool current = true) const;
    bool HasCachedAnySDTs(bool current = true) const;
    bool HasCachedAllBATs(bool current = true) const;
    bool HasCachedBAT(uint32_t bouquet_id, bool current = true) const;
    bool HasCachedAnyBATs(bool current = true) const;

    // No defaults for current here: a section number would be taken for it.
    const NetworkInformationTable *GetCachedNIT(uint32_t section_num,
                                                bool current) const;
    nit_vec_t GetCachedNIT(bool current) const;
    const ServiceDescriptionTable *GetCachedSDT(uint32_t tsid,
                                                uint32_t section_num,
                                                bool current = true) const;
    sdt_vec_t GetCachedSDTs(bool current = true) const;
    void ReturnCachedSDTTables(sdt_vec_t &sdts) const;
    bat_vec_t GetCachedBAT(uint32_t bouquet_id, bool current) const;
    bat_ptr_t GetCachedBAT(uint32_t bouquet_id, uint32_t section_num,
                           bool current) const;
    bat_vec_t GetCachedBATs(bool current = true) const;

    void CacheNIT(NetworkInformationTable *nit);
    void CacheSDT(ServiceDescriptionTable *sdt);
    void CacheBAT(const bat_ptr_t &bat);

    // Listeners
    void AddDVBMainListener(DVBMainStreamListener *listener);
    void RemoveDVBMainListener(DVBMainStreamListener *listener);
    void AddDVBOtherListener(DVBOtherStreamListener *listener);
    void RemoveDVBOtherListener(DVBOtherStreamListener *listener);
    void AddDVBEITListener(DVBEITStreamListener *listener);
    void RemoveDVBEITListener(DVBEITStreamListener *listener);

  protected:
    // The tables of this standard, of a section that HandleTables found
    // new; false for a table it does not know.
    bool HandleDVBTables(uint32_t pid, const PSIPTable &psip);
    bool DeleteCachedTable(const PSIPTable *psip) const override;

  private:
    struct TableRoute;
    static const std::array<TableRoute, 256> &TableRoutes(void);
    bool HandleNIT(uint32_t pid, const PSIPTable &psip);
    bool HandleNITo(uint32_t pid, const PSIPTable &psip);
    bool HandleSDT(uint32_t pid, const PSIPTable &psip);
    bool HandleSDTo(uint32_t pid, const PSIPTable &psip);
    bool HandleBAT(uint32_t pid, const PSIPTable &psip);
    bool HandleTDT(uint32_t pid, const PSIPTable &psip);
    bool HandleEventSection(uint32_t pid, const PSIPTable &psip);
    void ProcessActualSDT(uint32_t tsid, ServiceDescriptionTable *sdt);

    void WarnCurrent(bool current) const;
    void HandleEIT(uint32_t pid, const PSIPTable &psip);
    void HandleCIT(const PSIPTable &psip);
    void EITPIDCandidates(uint_vec_t &pids) const;
    bool HasCachedAllSDTLocked(uint32_t tsid) const;
    const NetworkInformationTable *GetCachedNITLocked(uint32_t section) const;

    // State lock
    uint32_t                        m_desiredNetId;
    uint32_t                        m_desiredTsId;
    int                             m_nitVersion {-2};
    sections_t                      m_nitSectionSeen {};
    int                             m_nitoVersion {-2};
    sections_t                      m_nitoSectionSeen {};
    VersionRecord                   m_sdtVersions;
    VersionRecord                   m_sdtoVersions;
    VersionRecord                   m_batVersions;
    // Keyed by table id << 16 | service id.
    VersionRecord                   m_eitVersions;
    // Keyed by content id; the bitmap is not reset with a new version.
    VersionRecord                   m_citVersions;

    // Listener lock
    bool                            m_dvbEitDishnetLong {false};
    std::map<uint32_t, bool>        m_dvbHasEit;
    QVector<DVBMainStreamListener *>  m_dvbMainListeners;
    QVector<DVBOtherStreamListener *> m_dvbOtherListeners;
    QVector<DVBEITStreamListener *>   m_dvbEitListeners;

    // Cache lock. NIT by section number, SDT by tsid << 8 | section number.
    mutable std::map<uint32_t, NetworkInformationTable *> m_cachedNit;
    mutable std::map<uint32_t, ServiceDescriptionTable *> m_cachedSdts;
    std::map<uint32_t, bat_vec_t>                         m_cachedBats;
};

#endif // DVBSTREAMDATA_H
