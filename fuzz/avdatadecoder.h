#ifndef AVDATADECODER_H
#define AVDATADECODER_H

// The libav decoder's walkers of broadcast data, reached by the fuzz
// targets: a decoder with a container made in memory (a bridge with a PMT
// copy and one stream of the given data codec), its player and the
// player's interactive-TV object; one of each per input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <QCoreApplication>

#include "avformatdecoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "interactivetv.h"
#include "logging/zorvlogging.h"
#include "mediaformatbridge.h"
#include "programinfo.h"
#include "zorvplayer.h"

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/)
{
    static int argc = 1;
    static char name[] = "fuzz_avdata";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    GetZorvDB()->IgnoreDatabase(true);
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    // Corrupt input logs at every step; the text is not under test.
    verboseMask = 0;
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

class DataFuzzDecoder : public AvFormatDecoder
{
  public:
    using AvFormatDecoder::AvFormatDecoder;
    using AvFormatDecoder::DecodeCaptionBlocks;
    using AvFormatDecoder::ProcessCarouselPacket;
    using AvFormatDecoder::ProcessDVBDataPacket;
    using AvFormatDecoder::ProcessVBIDataPacket;
    using AvFormatDecoder::ScanCarouselBootInfo;
    using AvFormatDecoder::m_ccd608;
    using AvFormatDecoder::m_ccd708;

    // The container the walkers look things up in, with one data stream.
    AVStream *MakeStream(uint32_t dataCodec, const std::vector<uint8_t> &pmt = {})
    {
        m_ic = avformat_alloc_context();
        MediaFormatBridge *bridge = MediaFormatAttachBridge(m_ic);
        bridge->m_pmt = pmt;
        AVStream *st = avformat_new_stream(m_ic, nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        MediaFormatStreamInfo &info = bridge->StreamInfoRef(st);
        info.dataCodecId = dataCodec;
        info.componentTag = 1;
        info.carouselId = 2;
        info.dataBroadcastId = 0x0106;
        return st;
    }
};

// A player whose interactive-TV object lives as long as it does.
struct FuzzPlayer
{
    FuzzPlayer(void) : itv(&player) { player.SetInteractiveTV(&itv); }
    ~FuzzPlayer() { player.SetInteractiveTV(nullptr); }
    ZorvPlayer    player;
    InteractiveTV itv;
};

// A packet over a copy of the input, with the padding the library expects.
struct FuzzPacket
{
    FuzzPacket(const uint8_t *data, size_t size)
    {
        pkt = av_packet_alloc();
        if (size > 0 && av_new_packet(pkt, static_cast<int>(size)) == 0)
            memcpy(pkt->data, data, size);
    }
    ~FuzzPacket() { av_packet_free(&pkt); }
    AVPacket *pkt {nullptr};
};

#endif // AVDATADECODER_H
