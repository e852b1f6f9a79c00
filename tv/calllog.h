#ifndef CALLLOG_H
#define CALLLOG_H

// What a stand-in of a later subsystem was asked, one text per call, so
// that the decoders' use of it can be checked before the real one lands.

#include <QMutex>
#include <QString>
#include <QStringList>

#include "zorvtvexp.h"

class ZTV_PUBLIC CallLog
{
  public:
    void Record(const QString &call);
    QStringList Calls(void) const;
    void Clear(void);

  private:
    mutable QMutex m_lock;
    QStringList    m_calls;
};

#endif // CALLLOG_H
