#ifndef SUBTITLEREADER_H
#define SUBTITLEREADER_H

// The player's store of bitmap and text subtitles. Until the subtitle
// subsystem lands it notes what it is handed and keeps nothing.

#include <QStringList>

#include <cstdint>

#include "calllog.h"
#include "zorvtvexp.h"

struct AVSubtitle;

class ZTV_PUBLIC SubtitleReader
{
  public:
    SubtitleReader(void) = default;

    SubtitleReader(const SubtitleReader &) = delete;
    SubtitleReader &operator=(const SubtitleReader &) = delete;

    void EnableAVSubtitles(bool enable) { m_avEnabled = enable; }
    void EnableTextSubtitles(bool enable) { m_textEnabled = enable; }
    void EnableRawTextSubtitles(bool enable) { m_rawTextEnabled = enable; }

    // True when a forced subtitle was let through.
    bool AddAVSubtitle(AVSubtitle &subtitle, bool fix_position,
                       bool allow_forced);
    void AddRawTextLines(const QStringList &list, uint64_t duration);

    CallLog &Log(void) { return m_log; }

  private:
    bool    m_avEnabled {false};
    bool    m_textEnabled {false};
    bool    m_rawTextEnabled {false};
    CallLog m_log;
};

#endif // SUBTITLEREADER_H
