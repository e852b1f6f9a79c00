// Opening a recording whose position map is stored: the decoder takes the
// map instead of the library's seeking, and says how much of it it has.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <functional>
#include <memory>

#include "avformatdecoder.h"
#include "decodertesthelpers.h"
#include "fileringbuffer.h"
#include "mediaformatbridge.h"
#include "mediamaker.h"
#include "schemadb.h"
#include "tempdir.h"

namespace
{
class AvFormatDecoderDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_path = m_dir.FilePath("1051_20130420183000.ts");
        const mediatest::MediaSpec spec {
            "mpegts", {{true, "mpeg2video", 64, 48, 25, 1, 0, ""},
                       {false, "mp2", 0, 0, 0, 0, 0, "eng"}}, 2.0, {}, false};
        const std::string err = mediatest::MakeMedia(m_path, spec);
        ASSERT_TRUE(err.empty()) << err;
        // A finished recording: the ring buffer does not wait for growth.
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                      QFileDevice::FileModificationTime);

        ASSERT_TRUE(dectest::StoreMapsRecording(m_rec, m_path));
    }

    // Opens the recording; prepare may change the decoder first.
    int Open(QByteArray &log, const std::function<void(AvFormatDecoder &)> &prepare = nullptr)
    {
        QFile f(m_path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray probe = f.read(32768);
        m_dec.reset();
        const int timeout = RingBuffer::kDefaultOpenTimeout;
        m_rb = std::make_unique<FileRingBuffer>(m_path, false, false, timeout);
        m_dec = std::make_unique<AvFormatDecoder>(&m_player, m_rec, kNoFlags);
        if (prepare)
            prepare(*m_dec);
        dectest::PlaybackLogCapture capture;
        const int ret = m_dec->OpenFile(m_rb.get(), false, probe.data(), probe.size());
        log = capture.Collect();
        return ret;
    }

    TempDir                          m_dir;
    QString                          m_path;
    ProgramInfo                      m_rec;
    dectest::RecordingPlayer         m_player;
    std::unique_ptr<FileRingBuffer>  m_rb;
    std::unique_ptr<AvFormatDecoder> m_dec;
};

TEST_F(AvFormatDecoderDB, StoredMapIsUsed)
{
    frm_offset_map_t map {{0, 0}, {12, 9212}, {24, 18424}, {36, 27636}};
    m_rec.SavePositionMap(map, MARK_GOP_BYFRAME);

    QByteArray log;
    EXPECT_EQ(1, Open(log));
    EXPECT_TRUE(log.contains("Position map found")) << log.constData();
    EXPECT_FALSE(log.contains("Partial position map found"));
    EXPECT_FALSE(log.contains("Recording has no position -- using libavformat seeking."));
    EXPECT_FALSE(m_dec->GetDoNotSync());
    EXPECT_EQ(0, MediaFormatGetBridge(m_dec->GetFormatContext())->m_buildIndex);

    // While the recording is still being made the map is partial.
    m_player.m_encoderMaps = [](uint64_t, frm_offset_map_t &pos, frm_offset_map_t &) {
        pos = {{0, 0}, {12, 9212}};
        return true;
    };
    EXPECT_EQ(1, Open(log, [](AvFormatDecoder &d) { d.SetWatchingRecording(true); }));
    EXPECT_TRUE(log.contains("Partial position map found")) << log.constData();
}

TEST_F(AvFormatDecoderDB, WithoutStoredMapTheLibrarySeeks)
{
    QByteArray log;
    EXPECT_EQ(0, Open(log));
    EXPECT_FALSE(log.contains("osition map found")) << log.constData();
    EXPECT_TRUE(log.contains("Recording has no position -- using libavformat seeking."));
    EXPECT_TRUE(m_dec->GetDoNotSync());
    EXPECT_EQ(15, m_dec->GetKeyframeDistance());
    EXPECT_EQ(1, MediaFormatGetBridge(m_dec->GetFormatContext())->m_buildIndex);
}
} // namespace
