#include "recordingquality.h"

#include <algorithm>

#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "recordinginfo.h"
#include "system/zorvmiscutil.h"

namespace
{
QString IsoText(const QDateTime &dt)
{
    return dt.toString(Qt::ISODate);
}
} // namespace

QString RecordingGap::toString(void) const
{
    return QString("<<%1 to %2>>").arg(IsoText(m_start), IsoText(m_end));
}

RecordingQuality::RecordingQuality(const RecordingInfo *ri,
                                   const RecordingGaps &rg,
                                   const QDateTime &firstData,
                                   const QDateTime &latestData)
    : m_recordingGaps(rg)
{
    if (!ri)
        return;

    m_programKey = ri->MakeUniqueKey();

    // The window the user asked for: a recording started late or stopped
    // early by choice is not judged for what it was never meant to hold.
    QDateTime start = ri->GetScheduledStartTime();
    const QDateTime desiredStart = ri->GetDesiredStartTime();
    if (desiredStart.isValid())
        start = std::max(start, desiredStart);
    QDateTime end = ri->GetScheduledEndTime();
    const QDateTime desiredEnd = ri->GetDesiredEndTime();
    if (desiredEnd.isValid())
        end = std::min(end, desiredEnd);

    // The list arrives in time order, so only its ends can reach outside
    // the window.
    while (!m_recordingGaps.empty() &&
           m_recordingGaps.first().GetStart() < start)
    {
        const RecordingGap first = m_recordingGaps.first();
        if (start < first.GetEnd())
            m_recordingGaps.first() = RecordingGap(start, first.GetEnd());
        else
            m_recordingGaps.pop_front();
    }
    while (!m_recordingGaps.empty() && m_recordingGaps.last().GetEnd() > end)
    {
        const RecordingGap last = m_recordingGaps.last();
        if (last.GetStart() < end)
            m_recordingGaps.last() = RecordingGap(last.GetStart(), end);
        else
            m_recordingGaps.pop_back();
    }

    // A few seconds of tuning at either end are no fault of the recording.
    if (firstData.isValid() && start.secsTo(firstData) > 15)
        m_recordingGaps.push_front(RecordingGap(start, firstData));
    if (latestData.isValid() && latestData.secsTo(end) > 15)
        m_recordingGaps.push_back(RecordingGap(latestData, end));

    std::stable_sort(m_recordingGaps.begin(), m_recordingGaps.end());

    for (int i = 0; i + 1 < m_recordingGaps.size();)
    {
        const RecordingGap &cur = m_recordingGaps[i];
        const RecordingGap &next = m_recordingGaps[i + 1];
        if (!(cur.GetEnd() < next.GetStart()))
        {
            m_recordingGaps[i] = RecordingGap(
                cur.GetStart(), std::max(cur.GetEnd(), next.GetEnd()));
            m_recordingGaps.removeAt(i + 1);
        }
        else
        {
            ++i;
        }
    }

    m_overallScore = ScoreGaps(m_recordingGaps, start, end);

    LOG(VB_RECORD, LOG_INFO,
        QString("RecordingQuality() start(%1) end(%2) score(%3)")
            .arg(ZorvDate::toString(start, ZorvDate::kFormatISO),
                 ZorvDate::toString(end, ZorvDate::kFormatISO))
            .arg(m_overallScore, 0, 'g', 6));
}

// A gap costs its share of the programme, more near the end (where the
// outcome usually is), somewhat more near the start, and much more when it
// is long enough that the viewer has missed a scene rather than a glitch.
double RecordingQuality::ScoreGaps(const RecordingGaps &gaps,
                                   const QDateTime &start,
                                   const QDateTime &end)
{
    if (gaps.empty())
        return 1.0;

    const double length = start.secsTo(end);
    if (length < 1.0)
        return 0.0;

    double score = 1.0;
    for (const RecordingGap &gap : gaps)
    {
        const double s = start.secsTo(gap.GetStart());
        const double e = start.secsTo(gap.GetEnd());
        const double d = e - s;
        const double sf = s / length;
        const double ef = e / length;
        const double centre = (sf + ef) * 0.5;
        double penalty = ef - sf;
        if (centre >= 0.9 || ef >= 0.95)
            penalty *= 4;
        if (centre < 0.1)
            penalty *= 2;
        if (d > 5)
            penalty *= 1.5;
        if (d > 120)
            penalty *= 5;
        score -= penalty;
    }
    return (score > 0.0) ? score : 0.0;
}

void RecordingQuality::AddTSStatistics(int continuity_error_count,
                                       int packet_count)
{
    m_continuityErrorCount = continuity_error_count;
    m_packetCount = packet_count;
    if (!m_packetCount)
        return;

    const double rate = double(m_continuityErrorCount) / double(m_packetCount);
    if (rate >= 0.01)
        m_overallScore = std::max(m_overallScore * 0.6, 0.0);
    else if (rate >= 0.001)
        m_overallScore = std::max(m_overallScore * 0.8, 0.0);

    if (rate >= 0.01)
        m_overallScore = std::min(m_overallScore, 0.5);
}

void RecordingQuality::AddLostBytes(uint64_t bytes)
{
    m_lostBytes = bytes;
    if (m_lostBytes)
        m_overallScore = std::min(m_overallScore, 0.5);
}

bool RecordingQuality::IsDamaged(void) const
{
    if (m_lostBytes)
        return true;
    const int minimum = gCoreContext->GetNumSetting("MinimumRecordingQuality", 95);
    return (m_overallScore * 100) < minimum;
}

QString RecordingQuality::toStringXML(void) const
{
    QString str = QString("<RecordingQuality overall_score=\"%1\" key=\"%2\"")
                      .arg(m_overallScore, 0, 'g', 6).arg(m_programKey);

    if (m_packetCount)
    {
        // The attribute's spelling is what readers of these logs match on.
        str += QString(" countinuity_error_count=\"%1\" packet_count=\"%2\"")
                   .arg(m_continuityErrorCount).arg(m_packetCount);
    }
    if (m_lostBytes)
        str += QString(" lost_bytes=\"%1\"").arg(m_lostBytes);

    if (m_recordingGaps.empty())
        return str + " />";

    str += ">\n";
    for (const RecordingGap &gap : m_recordingGaps)
    {
        str += xml_indent(1) +
               QString("<Gap start=\"%1\" end=\"%2\" duration=\"%3\" />\n")
                   .arg(IsoText(gap.GetStart()), IsoText(gap.GetEnd()))
                   .arg(gap.GetStart().secsTo(gap.GetEnd()));
    }
    return str + "</RecordingQuality>";
}
