#ifndef RECORDINGINFO_H
#define RECORDINGINFO_H

#include <QDateTime>

#include "programinfo.h"
#include "zorvtvexp.h"

// The ProgramInfo of one showing that is scheduled, being recorded or
// recorded. Recorders keep their own copies, so a copy is independent.
class ZTV_PUBLIC RecordingInfo : public ProgramInfo
{
  public:
    RecordingInfo(void) = default;
    RecordingInfo(const RecordingInfo &other) = default;
    explicit RecordingInfo(const ProgramInfo &other) : ProgramInfo(other) {}
    RecordingInfo &operator=(const RecordingInfo &other) = default;
    ~RecordingInfo() override = default;

    // UTC; invalid when not set.
    QDateTime GetDesiredStartTime(void) const { return m_desiredStart; }
    QDateTime GetDesiredEndTime(void) const { return m_desiredEnd; }
    void SetDesiredStartTime(const QDateTime &dt) { m_desiredStart = dt; }
    void SetDesiredEndTime(const QDateTime &dt) { m_desiredEnd = dt; }

  private:
    QDateTime m_desiredStart;
    QDateTime m_desiredEnd;
};

#endif // RECORDINGINFO_H
