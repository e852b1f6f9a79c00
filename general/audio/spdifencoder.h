#ifndef SPDIFENCODER_H
#define SPDIFENCODER_H

#include <QString>

#include "zorvexp.h"

struct AVFormatContext;
struct AVStream;

// Wraps compressed audio frames into IEC 61937 bursts through the media
// library's "spdif" muxer, so that a PCM device can carry them to an
// external decoder. The bursts collect in a buffer of our own until the
// caller takes them out.
class ZORV_PUBLIC SPDIFEncoder
{
  public:
    static constexpr int kBufferSize = 192000;

    SPDIFEncoder(const QString &muxer, int codecId);
    ~SPDIFEncoder();
    SPDIFEncoder(const SPDIFEncoder &) = delete;
    SPDIFEncoder &operator=(const SPDIFEncoder &) = delete;

    void WriteFrame(unsigned char *data, int size);
    // Copies the bursts out and empties the buffer; -1 (size untouched)
    // when there is nothing.
    int GetData(unsigned char *buffer, int &size);
    int GetProcessedSize() const { return m_size; }
    unsigned char *GetProcessedBuffer() { return m_buffer; }
    void Reset() { m_size = 0; }
    // The IEC rate for whole DTS-HD frames; 0 strips them to their core.
    bool SetMaxHDRate(int rate);
    bool Succeeded() const { return m_complete; }
    void Destroy();

  private:
    static int funcIO(void *opaque, unsigned char *buf, int size);

    bool             m_complete {false};
    AVFormatContext *m_oc {nullptr};
    AVStream        *m_stream {nullptr};
    unsigned char    m_buffer[kBufferSize];
    int              m_size {0};
};

#endif // SPDIFENCODER_H
