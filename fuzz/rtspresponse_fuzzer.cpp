// Reads arbitrary bytes as the response of an RTSP server: status line,
// header lines, CSeq and Content-Length, then the content; and the parts
// of a response the client acts on (the methods offered, the session).
#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "recorders/cetonrtsp.h"
#include "fuzzcommon.h"

namespace {

class FuzzRTSP : public CetonRTSP
{
  public:
    FuzzRTSP(void) : CetonRTSP(QUrl("rtsp://127.0.0.1:1/fuzz")) {}
    bool Read(QIODevice &device) { return ReadResponse(device, 0); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    FuzzRTSP rtsp;
    rtsp.Read(device);
    return 0;
}
