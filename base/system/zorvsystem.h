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

    virtual uint GetFlags(void) const = 0;
    virtual QString GetStartingPath(void) const = 0;
    virtual Priority GetCPUPriority(void) const = 0;
    virtual Priority GetDiskPriority(void) const = 0;
    // Time-out in ms, 0 for none; false only when the wait timed out.
    virtual bool Wait(uint timeout_ms = 0) = 0;
    virtual QIODevice *GetStandardInputStream(void) = 0;
    virtual QIODevice *GetStandardOutputStream(void) = 0;
    virtual QIODevice *GetStandardErrorStream(void) = 0;
    virtual void Signal(ZorvSignal sig) = 0;
    virtual int GetExitCode(void) const = 0;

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

    uint GetFlags(void) const override { return m_flags; }
    QString GetStartingPath(void) const override;
    Priority GetCPUPriority(void) const override { return kNormalPriority; }
    Priority GetDiskPriority(void) const override { return kNormalPriority; }
    bool Wait(uint timeout_ms = 0) override;
    QIODevice *GetStandardInputStream(void) override;
    QIODevice *GetStandardOutputStream(void) override;
    QIODevice *GetStandardErrorStream(void) override;
    void Signal(ZorvSignal sig) override;
    int GetExitCode(void) const override;

  private:
    ZorvSystemLegacy *m_legacy {nullptr};
    uint              m_flags {0};
};

#endif // ZORVSYSTEM_H
