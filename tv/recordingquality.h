#ifndef RECORDINGQUALITY_H
#define RECORDINGQUALITY_H

// The verdict on one recording file: the stretches of the programme
// without data, the transport-stream error rate, lost writes, one score
// from all of them and whether the file counts as damaged.

#include <cstdint>

#include <QDateTime>
#include <QList>
#include <QString>

#include "zorvtvexp.h"

class RecordingInfo;

class ZTV_PUBLIC RecordingGap
{
  public:
    RecordingGap(const QDateTime &start, const QDateTime &end)
        : m_start(start), m_end(end) {}

    QDateTime GetStart(void) const { return m_start; }
    QDateTime GetEnd(void) const { return m_end; }
    QString toString(void) const;

    // Gaps sort by their start alone.
    bool operator<(const RecordingGap &o) const { return m_start < o.m_start; }

  private:
    QDateTime m_start;
    QDateTime m_end;
};
using RecordingGaps = QList<RecordingGap>;

class ZTV_PUBLIC RecordingQuality
{
  public:
    // Without a recording the verdict is neutral: score 1, no key, the
    // gaps kept as given and not scored.
    RecordingQuality(const RecordingInfo *ri, const RecordingGaps &rg,
                     const QDateTime &firstData, const QDateTime &latestData);

    void AddTSStatistics(int continuity_error_count, int packet_count);
    // Bytes the file should hold but that never reached the disk. Any at
    // all make the file damaged whatever the threshold says.
    void AddLostBytes(uint64_t bytes);

    bool IsDamaged(void) const;
    QString toStringXML(void) const;

    double GetOverallScore(void) const { return m_overallScore; }
    RecordingGaps GetRecordingGaps(void) const { return m_recordingGaps; }
    uint64_t GetLostBytes(void) const { return m_lostBytes; }

  private:
    static double ScoreGaps(const RecordingGaps &gaps,
                            const QDateTime &start, const QDateTime &end);

    int           m_continuityErrorCount {0};
    int           m_packetCount {0};
    uint64_t      m_lostBytes {0};
    QString       m_programKey;
    double        m_overallScore {1.0};
    RecordingGaps m_recordingGaps;
};

#endif // RECORDINGQUALITY_H
