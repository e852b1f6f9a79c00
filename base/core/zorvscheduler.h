#ifndef ZORVSCHEDULER_H
#define ZORVSCHEDULER_H

#include <QStringList>

#include "zorvbaseexp.h"

// The master backend's scheduler, as the libraries see it once the master
// program has registered it with the core context. The libraries only ask
// it for the plan; making the plan is the master program's own.
class ZBASE_PUBLIC ZorvScheduler
{
  public:
    virtual ~ZorvScheduler() = default;

    // Fills the list with the pending-recordings reply: the conflicts flag,
    // the number of records, then each record's wire form.
    virtual void FillPendingList(QStringList &strList) = 0;
};

#endif // ZORVSCHEDULER_H
