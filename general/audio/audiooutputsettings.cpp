#include "audio/audiooutputsettings.h"

int AudioOutputSettings::SampleSize(AudioFormat format)
{
    switch (format)
    {
        case FORMAT_U8:
            return 1;
        case FORMAT_S16:
            return 2;
        case FORMAT_S24LSB:
        case FORMAT_S24:
        case FORMAT_S32:
        case FORMAT_FLT:
            return 4;
        case FORMAT_NONE:
        default:
            return 0;
    }
}

AudioFormat AudioOutputSettings::AVSampleFormatToFormat(AVSampleFormat format,
                                                        int bits)
{
    switch (av_get_packed_sample_fmt(format))
    {
        case AV_SAMPLE_FMT_U8:
            return FORMAT_U8;
        case AV_SAMPLE_FMT_S16:
            return FORMAT_S16;
        case AV_SAMPLE_FMT_FLT:
            return FORMAT_FLT;
        case AV_SAMPLE_FMT_S32:
            if (bits == 0 || bits == 32)
                return FORMAT_S32;
            if (bits == 24)
                return FORMAT_S24;
            return FORMAT_NONE;
        default:
            return FORMAT_NONE;
    }
}
