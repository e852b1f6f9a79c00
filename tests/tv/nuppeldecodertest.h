#ifndef ZORV_TEST_NUPPELDECODERTEST_H
#define ZORV_TEST_NUPPELDECODERTEST_H

// The decoder of old recordings on files the tests write: a player that
// notes what it is told, a file ring buffer, and the decoder's state in
// reach.

#include <gtest/gtest.h>

#include <memory>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "decodertesthelpers.h"
#include "fileringbuffer.h"
#include "fuzzseed.h"
#include "nuppeldecoder.h"
#include "nuppeltesthelpers.h"
#include "tempdir.h"

namespace nuvtest
{
class TestNuppelDecoder : public NuppelDecoder
{
  public:
    using NuppelDecoder::NuppelDecoder;
    using DecoderBase::m_bitrate;
    using DecoderBase::m_currentAspect;
    using DecoderBase::m_framesPlayed;
    using DecoderBase::m_hasFullPositionMap;
    using DecoderBase::m_keyframeDist;
    using DecoderBase::m_lastKey;
    using DecoderBase::m_positionMap;
    using DecoderBase::m_frameToDurMap;
    using NuppelDecoder::StoreRawFrame;

    // A file without a seek table asks for the map kept elsewhere; these
    // files have none.
    bool SyncPositionMap(void) override
    {
        ++m_syncs;
        return false;
    }
    int m_syncs {0};
};

class NuppelDecoderTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        // The position map of a file without a seek table would come from
        // the database, which has no rows for these files.
        m_wasIgnored = gCoreContext->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
    }
    void TearDown(void) override
    {
        m_dec.reset();
        m_rb.reset();
        m_player.reset();
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }

    // Writes the file and opens it with a new player, ring buffer and
    // decoder; what OpenFile returned.
    int Open(const QByteArray &file, int videoFrames = 4)
    {
        m_dec.reset();
        m_rb.reset();
        m_player = std::make_unique<dectest::RecordingPlayer>();
        m_player->CreateVideoFrames(uint(videoFrames));
        m_path = WriteRecording(m_dir, QString("rec%1.nuv").arg(++m_files), file);
        if (file.size() < 65536)
            WriteSeed("nuppeldecoder", file);
        m_rb = std::make_unique<FileRingBuffer>(m_path, false, false,
                                                RingBuffer::kDefaultOpenTimeout);
        m_dec = std::make_unique<TestNuppelDecoder>(m_player.get(), ProgramInfo());
        return m_dec->OpenFile(m_rb.get(), false, nullptr, 0);
    }

    // The luma value at (x, y) of a frame.
    static int Luma(const VideoFrame *f, int x, int y)
    {
        return f->buf[f->offsets[0] + y * f->pitches[0] + x];
    }
    static int Cb(const VideoFrame *f, int x, int y)
    {
        return f->buf[f->offsets[1] + y * f->pitches[1] + x];
    }
    static int Cr(const VideoFrame *f, int x, int y)
    {
        return f->buf[f->offsets[2] + y * f->pitches[2] + x];
    }

    QList<VideoFrame *> Decoded(void) const { return m_player->GetDecodedVideoFrames(); }

    TempDir m_dir;
    QString m_path;
    int     m_files {0};
    bool    m_wasIgnored {false};
    std::unique_ptr<dectest::RecordingPlayer> m_player;
    std::unique_ptr<FileRingBuffer>           m_rb;
    std::unique_ptr<TestNuppelDecoder>        m_dec;
};

// The usual start of a file: header and first-frame data.
inline QByteArray Start(const HeaderSpec &h = HeaderSpec())
{
    return FileHeader(h) + Frame('D', 'R', 0, QByteArray(16, '\0'));
}

// A file with extended data and the two tables behind the stream.
inline QByteArray WithTables(const QByteArray &stream, const QByteArray &seek,
                             const QByteArray &adjust, ExtSpec ext = ExtSpec(),
                             const HeaderSpec &h = HeaderSpec(),
                             int64_t seekLength = -1)
{
    const QByteArray head = Start(h);
    const int64_t q = head.size() + 12 + 516 + stream.size();
    const QByteArray qFrame = Frame('Q', 0, 0, seek, seekLength);
    ext.seekTable = q;
    ext.adjustTable = adjust.isNull() ? 0 : q + qFrame.size();
    return head + Frame('X', 0, 0, ExtendedData(ext)) + stream + qFrame +
           (adjust.isNull() ? QByteArray() : Frame('K', 0, 0, adjust));
}
} // namespace nuvtest

#endif // ZORV_TEST_NUPPELDECODERTEST_H
