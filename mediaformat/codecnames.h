#ifndef CODECNAMES_H
#define CODECNAMES_H

// Names of codec ids and media types as the decoders log them: the codec
// name in upper case ("MPEG2VIDEO", "H264"), our own data codec ids by
// their system names ("DVB_VBI"), and the media type as the library calls
// it ("video", "audio").

#include <cstdint>
#include <string>

#include "zorvmediaformatexp.h"

// The upper-case name of a library codec id or of one of our data codec
// ids; "NONE" for no codec, "UNKNOWN_CODEC" for an id nobody knows.
ZMF_PUBLIC std::string ff_codec_id_string(uint32_t codecId);

// The name of a media type (AVMediaType value); "unknown" for a value the
// library has no name for.
ZMF_PUBLIC std::string ff_codec_type_string(int mediaType);

#endif // CODECNAMES_H
