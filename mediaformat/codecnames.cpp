#include "codecnames.h"

#include <cctype>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

#include "mediaformatbridge.h"

std::string ff_codec_id_string(uint32_t codecId)
{
    if (const char *data = MediaFormatDataCodecName(codecId))
        return data;
    // The library names ids it does not know "unknown_codec"; an id far
    // outside its enumeration must not reach its table look-up as a
    // negative value.
    if (codecId > 0x7fffffffU)
        return "UNKNOWN_CODEC";
    std::string name = avcodec_get_name(static_cast<AVCodecID>(codecId));
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string ff_codec_type_string(int mediaType)
{
    const char *name = av_get_media_type_string(static_cast<AVMediaType>(mediaType));
    return name ? name : "unknown";
}
