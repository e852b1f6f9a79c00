#ifndef MPEGSTREAMDATA_H
#define MPEGSTREAMDATA_H

// The per-tuner table demultiplexer: cuts transport-stream bytes into
// packets, routes them by PID to the packet listeners, assembles and checks
// the sections of listening PIDs, drops redundant ones, caches PAT, CAT and
// PMT, rewrites the desired program into a one-program PAT and PMT for the
// recorder and watches whether programs under test arrive descrambled.
//
// Locks, outermost first: the listener lock (held around every listener
// call and list change), the encryption lock, the cache lock and the state
// lock (PID sets, versions, section bitmaps, partial sections, desired
// program and single-program tables; never held while a listener runs).
// They are std mutexes so that the thread sanitizer sees them.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

#include "mpeg/streamlisteners.h"
#include "threads/zorvtimer.h"
#include "zorvtvexp.h"

class TSPacket;
class PSIPTable;
class ProgramAssociationTable;
class ConditionalAccessTable;
class ProgramMapTable;
class EITHelper;

enum PIDPriority
{
    kPIDPriorityNone   = 0,
    kPIDPriorityLow    = 1,
    kPIDPriorityNormal = 2,
    kPIDPriorityHigh   = 3,
};

using pid_map_t = QMap<uint32_t, PIDPriority>;
using uint_vec_t = std::vector<uint32_t>;
// One bit per section number: bit (n mod 8) of byte (n div 8).
using sections_t = std::array<uint8_t, 32>;

using pat_vec_t = std::vector<const ProgramAssociationTable *>;
using pat_map_t = QMap<uint32_t, pat_vec_t>;
using cat_vec_t = std::vector<const ConditionalAccessTable *>;
using cat_map_t = QMap<uint32_t, cat_vec_t>;
using pmt_vec_t = std::vector<const ProgramMapTable *>;
using pmt_map_t = QMap<uint32_t, pmt_vec_t>;

enum CryptStatus
{
    kEncUnknown   = 0,
    kEncDecrypted = 1,
    kEncEncrypted = 2,
};

// The scrambled and clear runs of one PID under encryption test.
struct ZTV_PUBLIC CryptInfo
{
    CryptInfo(void) = default;
    CryptInfo(uint32_t e, uint32_t d) : encrypted_min(e), decrypted_min(d) {}

    CryptStatus status            {kEncUnknown};
    uint32_t    encrypted_packets {0};
    uint32_t    decrypted_packets {0};
    uint32_t    encrypted_min     {1000};
    uint32_t    decrypted_min     {8};
};

class ZTV_PUBLIC MPEGStreamData : public EITSource
{
  public:
    MPEGStreamData(int desiredProgram, int cardnum, bool cacheTables);
    ~MPEGStreamData() override;
    MPEGStreamData(const MPEGStreamData &) = delete;
    MPEGStreamData &operator=(const MPEGStreamData &) = delete;

    void SetCaching(bool cacheTables) { m_cacheTables = cacheTables; }
    void SetListeningDisabled(bool lt) { m_listeningDisabled = lt; }
    // Accepts PAT and PMT sections whose CRC fails.
    void SetIgnoreCRC(bool haveCRCbug) { m_haveCRCBug = haveCRCbug; }

    virtual void Reset(void) { Reset(-1); }
    virtual void Reset(int desiredProgram);

    // EIT sources
    void SetEITHelper(EITHelper *eit_helper) override;
    void SetEITRate(float rate) override;
    virtual bool HasEITPIDChanges(const uint_vec_t & /*in_use_pids*/) const
    {
        return false;
    }
    virtual bool GetEITPIDChanges(const uint_vec_t & /*in_use_pids*/,
                                  uint_vec_t & /*add_pids*/,
                                  uint_vec_t & /*del_pids*/) const
    {
        return false;
    }

    // Table processing
    virtual bool IsRedundant(uint32_t pid, const PSIPTable &psip) const;
    virtual bool HandleTables(uint32_t pid, const PSIPTable &psip);
    virtual void HandleTSTables(const TSPacket *tspacket);
    virtual bool ProcessTSPacket(const TSPacket &tspacket);
    // Returns the number of bytes at the end of the buffer it did not use.
    virtual int ProcessData(const unsigned char *buffer, int len);
    void HandleAdaptationFieldControl(const TSPacket * /*tspacket*/) {}

    // PID sets
    virtual void AddListeningPID(uint32_t pid,
                                 PIDPriority priority = kPIDPriorityNormal);
    virtual void AddNotListeningPID(uint32_t pid);
    virtual void AddWritingPID(uint32_t pid,
                               PIDPriority priority = kPIDPriorityHigh);
    virtual void AddAudioPID(uint32_t pid,
                             PIDPriority priority = kPIDPriorityHigh);
    virtual void RemoveListeningPID(uint32_t pid);
    virtual void RemoveNotListeningPID(uint32_t pid);
    virtual void RemoveWritingPID(uint32_t pid);
    virtual void RemoveAudioPID(uint32_t pid);
    virtual bool IsListeningPID(uint32_t pid) const;
    virtual bool IsNotListeningPID(uint32_t pid) const;
    virtual bool IsWritingPID(uint32_t pid) const;
    bool IsVideoPID(uint32_t pid) const;
    virtual bool IsAudioPID(uint32_t pid) const;

    // Copies: other threads change the sets while packets flow.
    pid_map_t ListeningPIDs(void) const;
    pid_map_t WritingPIDs(void) const;
    pid_map_t AudioPIDs(void) const;
    uint32_t VideoPIDSingleProgram(void) const;

    // Adds every PID to pids with the highest priority it has; returns how
    // many entries pids grew by.
    int GetPIDs(pid_map_t &pids) const;
    PIDPriority GetPIDPriority(uint32_t pid) const;

    // Table versions and the sections seen of each version; the key is the
    // table id extension.
    int VersionPAT(uint32_t tsid) const;
    void SetVersionPAT(uint32_t tsid, int version, uint32_t last_section);
    void SetPATSectionSeen(uint32_t tsid, uint32_t section);
    bool PATSectionSeen(uint32_t tsid, uint32_t section) const;
    bool HasAllPATSections(uint32_t tsid) const;

    int VersionCAT(uint32_t tsid) const;
    void SetVersionCAT(uint32_t tsid, int version, uint32_t last_section);
    void SetCATSectionSeen(uint32_t tsid, uint32_t section);
    bool CATSectionSeen(uint32_t tsid, uint32_t section) const;
    bool HasAllCATSections(uint32_t tsid) const;

    int VersionPMT(uint32_t prog_num) const;
    void SetVersionPMT(uint32_t prog_num, int version, uint32_t last_section);
    void SetPMTSectionSeen(uint32_t prog_num, uint32_t section);
    bool PMTSectionSeen(uint32_t prog_num, uint32_t section) const;
    bool HasAllPMTSections(uint32_t prog_num) const;

    // Clears bits 0 to last_section and sets all the others.
    static void init_sections_seen(sections_t &sections, uint32_t last_section);
    static const unsigned char bit_sel[8];

    // Table cache
    bool HasCachedAnyPAT(uint32_t tsid) const;
    bool HasCachedAllPAT(uint32_t tsid) const;
    bool HasCachedAnyPAT(void) const;
    bool HasCachedAnyCAT(uint32_t tsid) const;
    bool HasCachedAllCAT(uint32_t tsid) const;
    bool HasCachedAnyCAT(void) const;
    bool HasCachedAnyPMT(uint32_t pnum) const;
    bool HasCachedAllPMT(uint32_t pnum) const;
    bool HasCachedAnyPMTs(void) const;
    bool HasCachedAllPMTs(void) const;
    bool HasProgram(uint32_t progNum) const;

    // Each table handed out is counted; give every one back with
    // ReturnCachedTable or the matching Return...Tables.
    const ProgramAssociationTable *GetCachedPAT(uint32_t tsid,
                                                uint32_t section_num) const;
    pat_vec_t GetCachedPATs(uint32_t tsid) const;
    pat_vec_t GetCachedPATs(void) const;
    const ConditionalAccessTable *GetCachedCAT(uint32_t tsid,
                                               uint32_t section_num) const;
    cat_vec_t GetCachedCATs(uint32_t tsid) const;
    cat_vec_t GetCachedCATs(void) const;
    const ProgramMapTable *GetCachedPMT(uint32_t program_num,
                                        uint32_t section_num) const;
    pmt_vec_t GetCachedPMTs(void) const;
    pmt_map_t GetCachedPMTMap(void) const;

    virtual void ReturnCachedTable(const PSIPTable *psip) const;
    virtual void ReturnCachedPATTables(pat_vec_t &pats) const;
    virtual void ReturnCachedPATTables(pat_map_t &pats) const;
    virtual void ReturnCachedCATTables(cat_vec_t &cats) const;
    virtual void ReturnCachedCATTables(cat_map_t &cats) const;
    virtual void ReturnCachedPMTTables(pmt_vec_t &pmts) const;
    virtual void ReturnCachedPMTTables(pmt_map_t &pmts) const;

    // Listeners
    void AddMPEGListener(MPEGStreamListener *val);
    void RemoveMPEGListener(MPEGStreamListener *val);
    void AddWritingListener(TSPacketListener *val);
    void RemoveWritingListener(TSPacketListener *val);
    void AddAVListener(TSPacketListenerAV *val);
    void RemoveAVListener(TSPacketListenerAV *val);
    void AddMPEGSPListener(MPEGSingleProgramStreamListener *val);
    void RemoveMPEGSPListener(MPEGSingleProgramStreamListener *val);

    // Encryption monitoring
    void AddEncryptionTestPID(uint32_t pnum, uint32_t pid, bool isvideo);
    void RemoveEncryptionTestPIDs(uint32_t pnum);
    bool IsEncryptionTestPID(uint32_t pid) const;
    void TestDecryption(const ProgramMapTable *pmt);
    void ResetDecryptionMonitoringState(void);
    bool IsProgramDecrypted(uint32_t pnum) const;
    bool IsProgramEncrypted(uint32_t pnum) const;

    // Single program
    void SetDesiredProgram(int p);
    int DesiredProgram(void) const;
    void SetRecordingType(const QString &recording_type);
    QString GetRecordingType(void) const;
    void SetVideoStreamsRequired(uint32_t num);
    uint32_t GetVideoStreamsRequired(void) const;
    void SetAudioStreamsRequired(uint32_t num);
    uint32_t GetAudioStreamsRequired(void) const;

    // The current rewritten tables; the feeding thread may replace them at
    // any packet.
    const ProgramAssociationTable *PATSingleProgram(void) const;
    const ProgramMapTable *PMTSingleProgram(void) const;
    ProgramAssociationTable *PATSingleProgram(void);
    ProgramMapTable *PMTSingleProgram(void);
    int VersionPATSingleProgram(void) const;
    int VersionPMTSingleProgram(void) const;
    bool CreatePATSingleProgram(const ProgramAssociationTable &pat);
    bool CreatePMTSingleProgram(const ProgramMapTable &pmt);

    // Broadcast time minus local time, from the last 16 broadcast times.
    void UpdateTimeOffset(uint64_t si_utc_time);
    double TimeOffset(void) const;

    static int ResyncStream(const unsigned char *buffer, int curr_pos, int len);

  protected:
    // Section assembly; the result belongs to the caller.
    PSIPTable *AssemblePSIP(const TSPacket *tspacket, bool &moreTablesInPacket);
    // The checks of a whole section, then HandleTables.
    void DispatchSection(uint32_t pid, const PSIPTable &psip,
                         const TSPacket &tspacket);
    void SavePartialPSIP(uint32_t pid, PSIPTable *packet);
    PSIPTable *GetPartialPSIP(uint32_t pid);
    void ClearPartialPSIP(uint32_t pid);
    void DeletePartialPSIP(uint32_t pid);

    void ProcessPAT(const ProgramAssociationTable *pat);
    void ProcessCAT(const ConditionalAccessTable *cat);
    void ProcessPMT(const ProgramMapTable *pmt);
    void ProcessEncryptedPacket(const TSPacket &tspacket);

    void SetPATSingleProgram(ProgramAssociationTable *pat);
    void SetPMTSingleProgram(ProgramMapTable *pmt);

    void CachePAT(const ProgramAssociationTable *pat);
    void CacheCAT(const ConditionalAccessTable *cat);
    void CachePMT(const ProgramMapTable *pmt);
    void IncrementRefCnt(const PSIPTable *psip) const;
    // True when the table was deleted now.
    virtual bool DeleteCachedTable(const PSIPTable *psip) const;
    // Program-info descriptors, as raw bytes, that a derived stream data
    // adds to the rewritten PMT of programNumber; kept are those the
    // rewrite keeps from the broadcast PMT.
    virtual QByteArray ExtraProgramInfoDescriptors(
        uint32_t programNumber,
        const std::vector<const unsigned char *> &kept) const;

    // The clock: milliseconds since the PAT time-out was started, and the
    // system time in seconds since 1970 (false when it cannot be read).
    virtual int PATTimeoutElapsed(void) const;
    virtual bool ReadSystemTime(double &seconds) const;

    // Calls fn for each listener of list, the caller holding the listener
    // lock. A snapshot is iterated: a listener removed meanwhile is not
    // called again, one added is called from the next event on.
    template <typename Listener, typename Fn>
    static void ForEachListener(const QVector<Listener *> &list, Fn fn)
    {
        const QVector<Listener *> snapshot = list;
        for (Listener *listener : snapshot)
        {
            if (!list.isSharedWith(snapshot) && !list.contains(listener))
                continue;
            fn(listener);
        }
    }

    // What the packet loop needs to know of a PID, one byte a PID. The bits
    // of the PID sets change under the state lock, the encryption bit under
    // the encryption lock; the packet loop reads a PID's byte once, with no
    // lock.
    enum PIDFlag : uint8_t
    {
        kPIDListening      = 0x01,
        kPIDNotListening   = 0x02,
        kPIDWriting        = 0x04,
        kPIDAudio          = 0x08,
        kPIDVideo          = 0x10,
        kPIDEncryptionTest = 0x20,
        kPIDPartial        = 0x40, // a section is being gathered
    };
    static constexpr uint32_t kPIDCount = 0x2000;
    static constexpr uint8_t kPIDSetFlags = kPIDListening | kPIDNotListening |
                                            kPIDWriting | kPIDAudio | kPIDVideo |
                                            kPIDPartial;
    void SetPIDFlag(uint32_t pid, uint8_t flag, bool on)
    {
        if (pid >= kPIDCount)
            return;
        if (on)
        {
            // Set flags change under the state lock, as this record does.
            if (flag & kPIDSetFlags)
                m_pidsFlagged[pid >> 6] |= uint64_t(1) << (pid & 63);
            m_pidFlags[pid].fetch_or(flag, std::memory_order_relaxed);
        }
        else
            m_pidFlags[pid].fetch_and(uint8_t(~flag), std::memory_order_relaxed);
    }
    // The packet's way on by the flags of its PID.
    bool RouteTSPacket(const TSPacket &tspacket, uint8_t flags);
    // The caller holds the state lock.
    PSIPTable *AssemblePSIPLocked(const TSPacket *tspacket,
                                  bool &moreTablesInPacket);
    void SyncPartialFlag(uint32_t pid);
    // Sets the flags of the PID sets and of the partial sections again,
    // after a change of a whole set; the caller holds the state lock.
    void RebuildPIDFlags(void);
    // The single program's video PID; the caller holds the state lock.
    void SetVideoPIDSingleProgram(uint32_t pid);

    // The single-program PAT or PMT again, when the broadcast repeats the
    // table it was made from.
    void RepeatSingleProgramTable(uint32_t pid, const PSIPTable &psip);

    // Versions and section bitmaps of one table kind.
    struct VersionRecord
    {
        QMap<uint32_t, int>        versions;
        QMap<uint32_t, sections_t> seen;

        int Version(uint32_t key) const { return versions.value(key, -1); }
        void SetVersion(uint32_t key, int version, uint32_t last_section);
        void SetSectionSeen(uint32_t key, uint32_t section);
        bool SectionSeen(uint32_t key, uint32_t section) const;
        bool HasAllSections(uint32_t key) const;
        void clear(void) { versions.clear(); seen.clear(); }
    };

    // Records the section's version, keyed by its table id extension, and
    // the section as seen, under the state lock.
    void MarkSectionSeen(VersionRecord &record, const PSIPTable &psip);

    int                       m_cardId;
    QString                   m_siStandard {"mpeg"};
    std::atomic<bool>         m_haveCRCBug {false};

    // Broadcast time offset
    mutable std::mutex        m_siTimeLock;
    uint32_t                  m_siTimeOffsetCnt {0};
    uint32_t                  m_siTimeOffsetIndx {0};
    double                    m_siTimeOffsets[16] {};

    // EIT helper and rate, under the listener lock
    EITHelper                *m_eitHelper {nullptr};
    float                     m_eitRate {0.0F};

    // State lock: PID sets, versions, partials, single program
    mutable std::mutex        m_stateLock;
    std::array<std::atomic<uint8_t>, kPIDCount> m_pidFlags {};
    // The PIDs that may have set flags, one bit a PID: a rebuild visits
    // those instead of every PID.
    std::array<uint64_t, kPIDCount / 64> m_pidsFlagged {};
    pid_map_t                 m_pidsListening;
    pid_map_t                 m_pidsNotListening;
    pid_map_t                 m_pidsWriting;
    pid_map_t                 m_pidsAudio;
    std::atomic<bool>         m_listeningDisabled {false};

    // Encryption monitoring
    mutable std::recursive_mutex   m_encryptionLock;
    QMap<uint32_t, CryptInfo>      m_encryptionPIDToInfo;
    QMap<uint32_t, uint_vec_t>     m_encryptionPnumToPids;
    QMap<uint32_t, uint_vec_t>     m_encryptionPIDToPnums;
    QMap<uint32_t, CryptStatus>    m_encryptionPnumToStatus;
    std::atomic<int>               m_encryptionTestPIDCount {0};

    // Listeners
    mutable std::recursive_mutex              m_listenerLock;
    QVector<MPEGStreamListener *>              m_mpegListeners;
    QVector<MPEGSingleProgramStreamListener *> m_mpegSpListeners;
    // The size of m_mpegSpListeners, set under the listener lock: a repeated
    // PAT or PMT with nobody to repeat it to takes no lock.
    std::atomic<int>                           m_mpegSpListenerCount {0};
    QVector<TSPacketListener *>                m_tsWritingListeners;
    QVector<TSPacketListenerAV *>              m_tsAvListeners;

    // Table versions and sections seen, under the state lock
    VersionRecord             m_patVersions;
    VersionRecord             m_catVersions;
    VersionRecord             m_pmtVersions;

    // Partial sections, under the state lock
    QHash<uint32_t, PSIPTable *> m_partialPSIPPacketCache;

    // Table cache
    std::atomic<bool>         m_cacheTables;
    mutable std::recursive_mutex m_cacheLock;
    mutable QMap<uint32_t, ProgramAssociationTable *> m_cachedPats;
    mutable QMap<uint32_t, ConditionalAccessTable *>  m_cachedCats;
    mutable QMap<uint32_t, ProgramMapTable *>         m_cachedPmts;
    mutable QHash<const PSIPTable *, int>             m_cachedRefCnt;
    mutable QHash<const PSIPTable *, int>             m_cachedSlatedForDeletion;

    // Single program, under the state lock
    int                       m_desiredProgram;
    QString                   m_recordingType {"all"};
    uint32_t                  m_pidVideoSingleProgram {0xffffffff};
    uint32_t                  m_pidPmtSingleProgram {0xffffffff};
    uint32_t                  m_pmtSingleProgramNumVideo {1};
    uint32_t                  m_pmtSingleProgramNumAudio {0};
    ProgramAssociationTable  *m_patSingleProgram {nullptr};
    ProgramMapTable          *m_pmtSingleProgram {nullptr};

    // PAT time-out, under the state lock
    bool                      m_invalidPatSeen {false};
    bool                      m_invalidPatWarning {false};
    ZorvTimer                 m_invalidPatTimer;
};

#endif // MPEGSTREAMDATA_H
