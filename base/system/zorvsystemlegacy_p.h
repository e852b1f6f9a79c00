#ifndef ZORVSYSTEMLEGACY_P_H
#define ZORVSYSTEMLEGACY_P_H

#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <ctime>

#include "threads/referencecounter.h"
#include "system/zorvsystemlegacy.h"

// The operating-system half of one runner. The runner holds one reference,
// the process manager another while the child is managed, so the back end
// outlives a runner whose child still runs.
class ZorvSystemLegacyPrivate : public QObject, public ReferenceCounter
{
    Q_OBJECT

  public:
    explicit ZorvSystemLegacyPrivate(const QString &debugName)
        : ReferenceCounter(debugName, true) {}

    virtual void Fork(time_t timeout) = 0;
    virtual void Manage(void) = 0;
    virtual void Term(bool force = false) = 0;
    virtual void Signal(int sig) = 0;
    virtual void JumpAbort(void) = 0;
    virtual bool ParseShell(const QString &cmd, QString &abscmd,
                            QStringList &args) = 0;
    // Called by the runner's destructor: its pipes are taken from the I/O
    // threads and from here on the back end treats the runner as gone.
    virtual void Detach(void) = 0;
    // False once the back end's threads have been shut down: no end is
    // reported any more, so nobody may wait for one.
    virtual bool IsReporting(void) const = 0;

    ZorvSystemLegacy *GetParent(void) const { return m_parent; }

  signals:
    void started(void);
    void finished(void);
    void error(uint status);
    void readDataReady(int fd);

  protected:
    // Guards m_parent for the back end's threads; the runner's destructor
    // takes it to detach, so a thread holding it sees a live runner.
    mutable QRecursiveMutex m_parentLock;
    ZorvSystemLegacy       *m_parent {nullptr};
};

// Runs a new runner once: a started background runner is left to the back
// end, which frees it after the end (kStatusRunning at once); any other is
// waited for and deleted.
uint ZorvSystemLegacyRunOnce(ZorvSystemLegacy *ms, uint timeout);

#endif // ZORVSYSTEMLEGACY_P_H
