#ifndef AVFORMATDECODER_P_H
#define AVFORMATDECODER_P_H

// What the files of the libav decoder share: the log prefix and the texts
// its messages name codecs and pointers with.

#include <QString>

#include <cstdint>

#include "codecnames.h"

#define LOC QString("AFD: ")

// The decoded audio of one pass: the size of the decoder's sample buffer.
constexpr int kAudioSamplesSize = 768000;

namespace afd
{
inline QString IdString(int codecId)
{
    return QString::fromStdString(ff_codec_id_string(static_cast<uint32_t>(codecId)));
}

inline QString TypeString(int type)
{
    return QString::fromStdString(ff_codec_type_string(type));
}

inline QString Hex(const void *p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}
} // namespace afd

#endif // AVFORMATDECODER_P_H
