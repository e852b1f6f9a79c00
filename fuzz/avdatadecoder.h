#ifndef AVDATADECODER_H
#define AVDATADECODER_H

// The libav decoder's walkers of broadcast data, reached by the fuzz
// targets: a decoder with a container made in memory (a bridge with a PMT
// copy and one stream of the given data codec), its player and the
// player's interactive-TV object, made once and cleared after each input.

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
#include "cc608decoder.h"
#include "cc708decoder.h"
#include "interactivetv.h"
#include "logging/zorvlogging.h"
#include "mediaformatbridge.h"
#include "programinfo.h"
#include "teletextdecoder.h"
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
    AVStream *MakeStream(uint32_t dataCodec)
    {
        m_ic = avformat_alloc_context();
        MediaFormatBridge *bridge = MediaFormatAttachBridge(m_ic);
        AVStream *st = avformat_new_stream(m_ic, nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        MediaFormatStreamInfo &info = bridge->StreamInfoRef(st);
        info.dataCodecId = dataCodec;
        info.componentTag = 1;
        info.carouselId = 2;
        info.dataBroadcastId = 0x0106;
        return st;
    }

    void SetPmt(const std::vector<uint8_t> &pmt) { MediaFormatGetBridge(m_ic)->m_pmt = pmt; }

    // What one input left behind, so that the next starts as this one did:
    // caption state, track lists and the stand-ins' notes.
    void Forget(void)
    {
        m_ignoreScte = false;
        m_invertScteField = 0;
        m_lastScteField = 0;
        m_lastCcPtsu = 0;
        m_ccX08InPmt.fill(false);
        m_ccX08InTracks.fill(false);
        m_pmtTracks.clear();
        m_pmtTrackTypes.clear();
        m_streamTracks.clear();
        m_streamTrackTypes.clear();
        for (DecoderStreamList &tracks : m_tracks)
            tracks.clear();
        m_ccd608->Log().Clear();
        m_ccd708->Log().Clear();
        m_ttd->Log().Clear();
    }
};

// One player, interactive-TV object and decoder for the whole run: making
// them costs far more than any walk.
struct FuzzSetup
{
    explicit FuzzSetup(uint32_t dataCodec)
        : itv(&player), dec(&player, ProgramInfo(), kNoFlags)
    {
        player.SetInteractiveTV(&itv);
        stream = dec.MakeStream(dataCodec);
    }
    ~FuzzSetup() { player.SetInteractiveTV(nullptr); }

    void Forget(void)
    {
        dec.Forget();
        itv.Log().Clear();
    }

    ZorvPlayer      player;
    InteractiveTV   itv;
    DataFuzzDecoder dec;
    AVStream       *stream {nullptr};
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
