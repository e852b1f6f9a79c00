#ifndef ZORV_TEST_MEDIAMAKER_H
#define ZORV_TEST_MEDIAMAKER_H

// Short media files for the decoder tests, encoded and muxed with the
// media libraries: a moving picture, a tone, languages, chapters and a
// display matrix as a test asks for them.

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

namespace mediatest
{
struct StreamSpec
{
    bool        video {true};
    std::string encoder;          // "mpeg2video", "mpeg4", "libx264", "mp2" ...
    int         width {64};
    int         height {48};
    int         fpsNum {25};
    int         fpsDen {1};
    int         bitRate {0};      // 0: the encoder's default
    std::string language;         // the "language" tag, empty for none
    // A subtitle stream ("dvbsub", "xsub" or "subrip"): one caption a
    // second.
    bool        subtitle {false};
    int         maxBFrames {0};   // B-frames between reference pictures
    std::string pixFmt {};        // "yuv422p" ...; empty: planar 4:2:0
    int         gop {12};
    // Video: every picture carries A/53 caption triples (see A53Triples).
    bool        a53Captions {false};
    // Audio: channel count (the library's default layout), sample rate,
    // and the tone on the first channel only, the others silent.
    int         channels {2};
    int         sampleRate {48000};
    bool        firstChannelOnly {false};
    // AV_DISPOSITION_* bits of the stream.
    int         disposition {0};
};

// The A/53 caption triples of picture n of a stream made with a53Captions:
// an EIA-608 pair for field 0 with good parity, then a CEA-708 packet
// start (type 3) and one continuation (type 2).
std::vector<uint8_t> A53Triples(int64_t n);
// The EIA-608 word (second byte times 256 plus the first) of picture n.
uint16_t A53Word608(int64_t n);

struct MediaSpec
{
    std::string             format;     // muxer name: "mpegts", "matroska" ...
    std::vector<StreamSpec> streams;
    double                  seconds {2.0};
    std::vector<double>     chapters;   // start times in seconds
    bool                    rotate180 {false};
};

// Writes the file; the empty text on success, else what failed.
std::string MakeMedia(const QString &path, const MediaSpec &spec);

// Whether the libraries of this machine have an encoder of that name.
bool HaveEncoder(const char *name);
} // namespace mediatest

#endif // ZORV_TEST_MEDIAMAKER_H
