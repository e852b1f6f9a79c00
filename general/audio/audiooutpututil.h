#ifndef AUDIOOUTPUTUTIL_H
#define AUDIOOUTPUTUTIL_H

#include <cstdint>

#include "audio/audiooutputsettings.h"
#include "zorvexp.h"

struct AVCodecContext;
struct AVPacket;

// Tools on raw sample buffers: conversion (forwarded to AudioConvert),
// volume, channel mute, pink-noise test frames and packet decoding.
class ZORV_PUBLIC AudioOutputUtil
{
  public:
    // Whether the vector paths of the conversions and of the volume are
    // available on this processor.
    static bool has_hardware_fpu();

    static int toFloat(AudioFormat format, void *out, const void *in,
                       int bytes);
    static int fromFloat(AudioFormat format, void *out, const void *in,
                         int bytes);
    static void MonoToStereo(void *dst, const void *src, int samples);
    static void DeinterleaveSamples(AudioFormat format, int channels,
                                    uint8_t *output, const uint8_t *input,
                                    int data_size);
    static void InterleaveSamples(AudioFormat format, int channels,
                                  uint8_t *output, const uint8_t *const *input,
                                  int data_size);
    static void InterleaveSamples(AudioFormat format, int channels,
                                  uint8_t *output, const uint8_t *input,
                                  int data_size);

    // Scales float samples by (volume / 100) squared, louder while
    // upmixing and softer for music.
    static void AdjustVolume(void *buffer, int len, int volume, bool music,
                             bool upmix);
    // Gives the channel to silence (0 or 1) the other one's sample.
    static void MuteChannel(int obits, int channels, int ch, void *buffer,
                            int bytes);
    // Pink noise on one channel, silence on the others.
    static char *GeneratePinkFrames(char *frames, int channels, int channel,
                                    int count, int bits = 16);
    // Decodes one packet into interleaved samples in buffer. data_size
    // holds the buffer's capacity on entry and the bytes decoded on return.
    // Returns the packet's size or a negative error.
    static int DecodeAudio(AVCodecContext *ctx, uint8_t *buffer,
                           int &data_size, const AVPacket *pkt);
};

#endif // AUDIOOUTPUTUTIL_H
