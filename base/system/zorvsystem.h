#ifndef ZORVSYSTEM_H
#define ZORVSYSTEM_H

#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"
#include "system/zorvsystemdefs.h"

class QIODevice;
class ZorvSystemLegacy;

// Control of one started child process. Deleting it waits for the child.
class ZBASE_PUBLIC ZorvSystem
{
  public:
    enum Priority
    {
        kIdlePriority = 0,
        kLowestPriority,
        kLowPriority,
        kNormalPriority,
        kHighPriority,
        kHighestPriority,
        kTimeCriticalPriority,
        kInheritPriority,
    };

    // The command line is split at white space; the list form hands its
    // items to the child as they are, one argument each. A background
    // child with auto-cleanup (flags 0x4 and 0x4000) is started and left
    // to the runner: the result is then null, as it is on failure.
    static ZorvSystem *Create(const QStringList &args, uint flags = kSysFlagNone,
                              const QString &startPath = QString(),
                              Priority cpuPriority = kInheritPriority,
                              Priority diskPriority = kInheritPriority);
    static ZorvSystem *Create(const QString &args, uint flags = kSysFlagNone,
                              const QString &startPath = QString(),
                              Priority cpuPriority = kInheritPriority,
                              Priority diskPriority = kInheritPriority);

    virtual ~ZorvSystem();

    virtual uint GetRunFlags(void) const = 0;
    virtual QString GetWorkingDirectory(void) const = 0;
    virtual Priority GetCpuPriority(void) const = 0;
    virtual Priority GetIoPriority(void) const = 0;
    // Time-out in ms, 0 for none; true once the child has ended.
    virtual bool WaitFinished(uint timeout_ms = 0) = 0;
    // Null unless the run flags ask for the stream.
    virtual QIODevice *GetInputStream(void) = 0;
    virtual QIODevice *GetOutputStream(void) = 0;
    virtual QIODevice *GetErrorStream(void) = 0;
    virtual void SendSignal(int sig) = 0;
    // -2 while the child runs.
    virtual int GetExitValue(void) const = 0;

  protected:
    ZorvSystem(void) = default;
};

// The ZorvSystem of a ZorvSystemLegacy runner: owns the runner and starts
// it at once, without a time-out.
class ZBASE_PUBLIC ZorvSystemLegacyWrapper : public ZorvSystem
{
  public:
    ZorvSystemLegacyWrapper(ZorvSystemLegacy *legacy, uint flags);
    ~ZorvSystemLegacyWrapper() override;

    ZorvSystemLegacyWrapper(const ZorvSystemLegacyWrapper &) = delete;
    ZorvSystemLegacyWrapper &operator=(const ZorvSystemLegacyWrapper &) = delete;

    uint GetRunFlags(void) const override { return m_flags; }
    QString GetWorkingDirectory(void) const override;
    Priority GetCpuPriority(void) const override { return kNormalPriority; }
    Priority GetIoPriority(void) const override { return kNormalPriority; }
    bool WaitFinished(uint timeout_ms = 0) override;
    QIODevice *GetInputStream(void) override;
    QIODevice *GetOutputStream(void) override;
    QIODevice *GetErrorStream(void) override;
    void SendSignal(int sig) override;
    int GetExitValue(void) const override;

  private:
    ZorvSystemLegacy *m_legacy {nullptr};
    uint              m_flags {0};
};

#endif // ZORVSYSTEM_H
