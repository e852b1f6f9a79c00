#ifndef ZORVUISTATETRACKER_H
#define ZORVUISTATETRACKER_H

#include <QMap>
#include <QMutex>
#include <QString>
#include <QTime>
#include <QVariant>

#include "zorvuiexp.h"

// One process-wide snapshot of what the user interface is doing, with the
// time it was written. The UI thread writes it; any thread reads it or
// asks for a fresh one and waits briefly for the UI thread to answer.
class ZUI_PUBLIC ZorvUIStateTracker
{
  public:
    static ZorvUIStateTracker *GetZorvUIStateTracker(void);

    static void SetState(QMap<QString, QVariant> &newstate);
    static void GetState(QMap<QString, QVariant> &state);
    // Never from the UI thread: the refresh it asks for would wait in the
    // very queue this call blocks.
    static void GetFreshState(QMap<QString, QVariant> &state);
    static int TimeSinceLastUpdate(void);

    // The wait of GetFreshState sleeps through this; null restores the
    // real sleep.
    using SleepFunction = void (*)(unsigned long usecs);
    static void SetSleepForTesting(SleepFunction sleeper);

  private:
    ZorvUIStateTracker();

    QMap<QString, QVariant> m_state;
    QTime m_lastUpdated;

    static ZorvUIStateTracker *gUIState;
    static QMutex gUIStateLock;
};

#endif // ZORVUISTATETRACKER_H
