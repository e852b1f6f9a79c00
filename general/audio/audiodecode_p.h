#ifndef AUDIODECODE_P_H
#define AUDIODECODE_P_H

#include <cstdint>

#include <QString>

struct AVCodecContext;
struct AVPacket;
class AudioOutput;

namespace AudioDecode
{
// Sends the packet and appends every frame it yields to buffer, whose
// capacity comes in through data_size. With an output the samples are
// converted to a format it processes (16-bit when it does not take the
// decoded one). Returns the packet's size or a negative error; data_size
// is 0 after any error.
int Decode(AVCodecContext *ctx, uint8_t *buffer, int &data_size,
           const AVPacket *pkt, const QString &loc, const AudioOutput *output);
} // namespace AudioDecode

#endif // AUDIODECODE_P_H
