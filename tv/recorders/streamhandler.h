#ifndef STREAMHANDLER_H
#define STREAMHANDLER_H

// The thread that reads one input and hands its transport stream to every
// stream data that listens to it. All consumers of one input share one
// handler: the thread starts with the first listener and stops when the
// last one leaves.

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include <QMap>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QWaitCondition>

#include "mpeg/mpegstreamdata.h"
#include "threads/mthread.h"
#include "threads/zorvtimer.h"
#include "zorvtvexp.h"

// How a device read buffer reports to its owner, on the buffer's thread.
class ZTV_PUBLIC DeviceReaderCB
{
  public:
    virtual ~DeviceReaderCB() = default;
    virtual void NotifyReaderPaused(int fd) = 0;
    virtual void NotifyDeviceEvent(int fd) = 0;
};

// One PID with a filter entry; device handlers open the filter on their
// device, the base opens nothing.
class ZTV_PUBLIC PIDInfo
{
  public:
    PIDInfo(uint32_t pid, uint32_t stream_type, int sub_type)
        : m_pid(pid), m_streamType(stream_type), m_subType(sub_type) {}
    virtual ~PIDInfo() = default;
    PIDInfo(const PIDInfo &) = delete;
    PIDInfo &operator=(const PIDInfo &) = delete;

    virtual bool OpenFilter(const QString & /*dev*/, bool /*use_section_reader*/)
    {
        return false;
    }
    virtual bool CloseFilter(const QString & /*dev*/) { return false; }
    bool IsFilterOpen(void) const { return m_filterHandle >= 0; }

    uint32_t m_pid;
    int      m_filterHandle {-1};
    uint32_t m_streamType;
    int      m_subType;
};
using PIDInfoMap = std::map<uint32_t, PIDInfo *>;

class ZTV_PUBLIC StreamHandler : public MThread, public DeviceReaderCB
{
  public:
    explicit StreamHandler(const QString &device_key);
    ~StreamHandler() override;

    virtual void AddListener(MPEGStreamData *data,
                             bool allow_section_reader = false,
                             bool needs_buffering = false,
                             const QString &output_file = QString());
    virtual void RemoveListener(MPEGStreamData *data);

    // Returns once the thread reports running, has failed to start, has
    // been asked to stop meanwhile, or has already ended.
    void Start(void);
    // Returns after the thread has ended. Handlers whose thread can block
    // in a read wake it here before waiting.
    virtual void Stop(void);

    bool IsActive(void) const;
    QString DeviceKey(void) const { return m_deviceKey; }

    // DeviceReaderCB
    void NotifyReaderPaused(int /*fd*/) override {}
    void NotifyDeviceEvent(int /*fd*/) override {}

  protected:
    // Called by the handler's own thread.
    void RequestRunning(bool run);
    void ReportRunState(bool running, bool buffering, bool section_reader);

    bool InsertPIDFilter(PIDInfo *info);
    bool DropPIDFilter(uint32_t pid);
    bool DropAllPIDFilters(void);
    void SyncEITListening(void);
    bool SyncFiltersWithListeners(void);
    PIDPriority HighestPIDPriority(uint32_t pid) const;

    virtual bool CommitFilters(void) { return true; }
    virtual void RotateFiltersByPriority(void) {}
    virtual PIDInfo *MakePIDInfo(uint32_t pid, uint32_t stream_type,
                                 int sub_type)
    {
        return new PIDInfo(pid, stream_type, sub_type);
    }
    virtual void AttachOutputFile(const QString & /*filename*/) {}
    virtual void DetachOutputFile(const QString & /*filename*/) {}

    // The device key as log lines may show it: secrets masked.
    QString LogKey(void) const;

  protected:
    QString                 m_deviceKey;
    bool                    m_wantBuffering {false};
    bool                    m_sectionsAllowed {false};

    QMutex                  m_listenerChangeLock;

    mutable QMutex          m_runStateLock;
    std::atomic<bool>       m_runRequested {false};
    bool                    m_failed {false};
    bool                    m_isRunning {false};
    bool                    m_bufferingActive {false};
    bool                    m_sectionReaderActive {false};
    QWaitCondition          m_runStateChanged;

    mutable QRecursiveMutex m_filterLock;
    uint_vec_t              m_eitPidList;
    PIDInfoMap              m_pidFilters;
    int                     m_openFilterCount {0};
    ZorvTimer               m_rotateTimer;

    mutable QRecursiveMutex         m_streamDataLock;
    QMap<MPEGStreamData *, QString> m_streamDataList;
};

#endif // STREAMHANDLER_H
