// The transport-stream recorder on arbitrary broadcast bytes: through the
// table demultiplexer to its packet, key-frame and table handlers, or as a
// program stream to its byte-stream key-frame finder. The first byte
// chooses: bit 0 program stream, bit 1 write from the start rather than
// from the first key frame, bit 2 a timestamp pair read from the next
// bytes. The recorder writes to /dev/null.
#include <cstddef>
#include <cstdint>

#include <QCoreApplication>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "mpeg/mpegstreamdata.h"
#include "recorders/dtvrecorder.h"
#include "ringbuffer.h"
#include "fuzzcommon.h"

namespace {

class FuzzRecorder : public DTVRecorder
{
  public:
    FuzzRecorder() : DTVRecorder(nullptr) {}
    void run(void) override {}
    using DTVRecorder::FindPSKeyFrames;
    using DTVRecorder::HandleTimestamps;
};

struct Setup
{
    Setup()
    {
        static int argc = 1;
        static char name[] = "fuzz_dtvrecorder";
        static char *argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        GetZorvDB()->IgnoreDatabase(true);
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
        sink = RingBuffer::Create("/dev/null", true, false);
    }

    QCoreApplication *app {nullptr};
    RingBuffer       *sink {nullptr};
};

int64_t Timestamp(const uint8_t *p)
{
    int64_t v = 0;
    for (int i = 0; i < 5; ++i)
        v = (v << 8) | p[i];
    return (v & 0x3ffffffffLL) - 0x100000000LL;  // negatives too
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup s_setup;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    FuzzRecorder rec;
    rec.SetRingBuffer(s_setup.sink);
    rec.SetOption("wait_for_seqstart", (mode & 2) ? 0 : 1);

    if ((mode & 4) && size >= 11)
    {
        rec.HandleTimestamps(0xE0 | (data[0] & 0xf), Timestamp(data + 1),
                             Timestamp(data + 6));
        data += 11;
        size -= 11;
    }

    if (mode & 1)
    {
        // In pieces, so that state carried between calls is exercised.
        size_t pos = 0;
        while (pos < size)
        {
            const size_t n = std::min<size_t>(size - pos, 1 + data[pos] * 8U);
            rec.FindPSKeyFrames(data + pos, uint(n));
            pos += n;
        }
        return 0;
    }

    auto *sd = new MPEGStreamData(1, 1, true);
    sd->SetRecordingType("all");
    rec.SetStreamData(sd);
    sd->AddAVListener(&rec);
    sd->AddWritingListener(&rec);
    sd->ProcessData(data, int(size));
    return 0;
}
