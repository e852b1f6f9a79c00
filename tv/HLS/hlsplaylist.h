#ifndef HLSPLAYLIST_H
#define HLSPLAYLIST_H

// One HTTP Live Streaming playlist as the HLS reader needs it: either a
// master playlist (its variant streams) or a media playlist (its segments,
// their durations and numbering, whether it is finished or encrypted).
// URIs come out resolved against the playlist's own URL.

#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QUrl>

#include "zorvtvexp.h"

class ZTV_PUBLIC HLSPlaylist
{
  public:
    struct Segment
    {
        QUrl    url;
        int64_t durationMs {0};
        int64_t sequence {0};
    };

    // False for text that is not an extended M3U playlist at all.
    bool Parse(const QByteArray &text, const QUrl &base);

    bool IsMaster(void) const { return !m_variants.isEmpty(); }
    const QList<QUrl> &Variants(void) const { return m_variants; }
    const QList<Segment> &Segments(void) const { return m_segments; }
    int64_t TargetDurationMs(void) const { return m_targetDurationMs; }
    int64_t MediaSequence(void) const { return m_mediaSequence; }
    bool IsFinished(void) const { return m_endList; }
    bool IsEncrypted(void) const { return m_encrypted; }

  private:
    QList<QUrl>    m_variants;
    QList<Segment> m_segments;
    int64_t        m_targetDurationMs {0};
    int64_t        m_mediaSequence {0};
    bool           m_endList {false};
    bool           m_encrypted {false};
};

#endif // HLSPLAYLIST_H
