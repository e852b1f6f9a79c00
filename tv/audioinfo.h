#ifndef AUDIOINFO_H
#define AUDIOINFO_H

// One audio configuration as the libav decoder describes it to the
// player's audio output: a change of any field sets the output up anew.

#include <QString>

#include "audio/audiooutputsettings.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC AudioInfo
{
  public:
    AudioInfo(void) = default;
    // The sample size follows from the format and the channel count.
    AudioInfo(int codecId, AudioFormat format, int sampleRate, int channels,
              bool passthru, int originalChannels, int codecProfile = 0);

    bool operator==(const AudioInfo &o) const;
    bool operator!=(const AudioInfo &o) const { return !(*this == o); }

    // "id(%1) %2Hz %3ch %4bps %5 (profile %6)"
    QString toString(void) const;

    int         m_codecId {0};
    AudioFormat m_format {kFormatNone};
    int         m_sampleSize {-2};      // bytes of one sample frame
    int         m_sampleRate {-1};
    int         m_channels {-1};
    int         m_codecProfile {0};     // DTS only
    bool        m_doPassthru {false};
    int         m_originalChannels {-1};
};

#endif // AUDIOINFO_H
