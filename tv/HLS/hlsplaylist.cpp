#include "HLS/hlsplaylist.h"

#include <QList>

namespace
{
// Seconds as the playlists write them ("10", "9.009"), in milliseconds;
// anything unreadable or absurd counts as 0.
int64_t SecondsToMs(const QByteArray &text)
{
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !(seconds >= 0.0) || seconds > 86400.0)
        return 0;
    return static_cast<int64_t>(seconds * 1000.0 + 0.5);
}

QUrl Resolve(const QUrl &base, const QByteArray &line)
{
    return base.resolved(QUrl(QString::fromUtf8(line.trimmed())));
}
} // namespace

bool HLSPlaylist::Parse(const QByteArray &text, const QUrl &base)
{
    *this = HLSPlaylist();

    QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || !lines.first().trimmed().startsWith("#EXTM3U"))
        return false;

    int64_t pendingDuration = -1;
    bool pendingVariant = false;
    QList<QPair<QUrl, int64_t>> media;

    for (int i = 1; i < lines.size(); ++i)
    {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;

        if (line.startsWith('#'))
        {
            if (line.startsWith("#EXTINF:"))
            {
                pendingDuration = SecondsToMs(line.mid(8).split(',').first());
            }
            else if (line.startsWith("#EXT-X-TARGETDURATION:"))
            {
                m_targetDurationMs = SecondsToMs(line.mid(22));
            }
            else if (line.startsWith("#EXT-X-MEDIA-SEQUENCE:"))
            {
                bool ok = false;
                const qlonglong seq = line.mid(22).trimmed().toLongLong(&ok);
                // Capped so that numbering the segments cannot overflow.
                m_mediaSequence = (ok && seq >= 0) ? qMin<qlonglong>(seq, 1LL << 60) : 0;
            }
            else if (line.startsWith("#EXT-X-ENDLIST"))
            {
                m_endList = true;
            }
            else if (line.startsWith("#EXT-X-KEY"))
            {
                // METHOD=NONE announces clear segments after encrypted ones.
                if (!line.contains("METHOD=NONE"))
                    m_encrypted = true;
            }
            else if (line.startsWith("#EXT-X-STREAM-INF"))
            {
                pendingVariant = true;
            }
            continue;
        }

        // A URI line.
        if (pendingVariant)
        {
            m_variants << Resolve(base, line);
            pendingVariant = false;
        }
        else if (pendingDuration >= 0)
        {
            media << qMakePair(Resolve(base, line), pendingDuration);
            pendingDuration = -1;
        }
    }

    for (int i = 0; i < media.size(); ++i)
    {
        Segment segment;
        segment.url = media[i].first;
        segment.durationMs = media[i].second;
        segment.sequence = m_mediaSequence + i;
        m_segments << segment;
    }
    return true;
}
