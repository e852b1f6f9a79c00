#ifndef AUDIOOUTPUTSETTINGS_H
#define AUDIOOUTPUTSETTINGS_H

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "zorvexp.h"

// The audio output's sample formats.
enum AudioFormat
{
    FORMAT_NONE = 0,
    FORMAT_U8,
    FORMAT_S16,
    FORMAT_S24LSB,
    FORMAT_S24,
    FORMAT_S32,
    FORMAT_FLT,
};

class ZORV_PUBLIC AudioOutputSettings
{
  public:
    // Bytes per sample; 0 for none.
    static int SampleSize(AudioFormat format);
    // The audio output's format of a media-format library sample format,
    // planar and packed alike; 32-bit integers are told apart by depth.
    static AudioFormat AVSampleFormatToFormat(AVSampleFormat format,
                                              int bits = 0);
};

#endif // AUDIOOUTPUTSETTINGS_H
