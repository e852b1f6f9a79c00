#include "subtitlereader.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

bool SubtitleReader::AddAVSubtitle(AVSubtitle &subtitle, bool fix_position,
                                   bool allow_forced)
{
    bool forced = false;
    for (unsigned i = 0; i < subtitle.num_rects; ++i)
        forced |= subtitle.rects[i] &&
                  (subtitle.rects[i]->flags & AV_SUBTITLE_FLAG_FORCED);
    m_log.Record(QString("AddAVSubtitle(%1 rects, %2, %3, forced=%4)")
                     .arg(subtitle.num_rects).arg(int(fix_position))
                     .arg(int(allow_forced)).arg(int(forced)));
    // The subtitle is the reader's now; with no queue to keep it in, it
    // goes at once.
    avsubtitle_free(&subtitle);
    return !m_avEnabled && forced && allow_forced;
}

void SubtitleReader::AddRawTextLines(const QStringList &list,
                                     uint64_t duration)
{
    m_log.Record(QString("AddRawTextLines(%1, %2)")
                     .arg(list.join("|")).arg(duration));
}
