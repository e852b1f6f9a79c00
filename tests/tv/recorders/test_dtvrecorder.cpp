// The transport-stream recorder on streams built here, fed through the
// real stream data into file ring buffers, with the recording's rows in a
// real database.
#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QSqlError>
#include <QSqlRecord>

#include "corecontexttesthelpers.h"
#include "database/msqlquery.h"
#include "fuzzseed.h"
#include "logcapture.h"
#include "mpeg/mpegstreamdata.h"
#include "mpeg/mpegtables.h"
#include "mpeg2builder.h"
#include "recordertestutil.h"
#include "schemadb.h"
#include "tempdir.h"
#include "tsbuilder.h"

using namespace rectest;
using mpegtest::Bytes;
using tsbuild::TsWriter;

namespace {

constexpr int kPmtPid = 0x100;
constexpr int kVideoPid = 0x101;
constexpr int kAudioPid = 0x102;
constexpr int kDataPid = 0x103;
const QDateTime kStart = QDateTime::fromString("2026-05-04T20:00:00Z", Qt::ISODate);

// An MPEG-2 programme: video with a picture per PES and audio after each.
class Mpeg2Stream
{
  public:
    TsWriter w;
    mpeg2build::Picture pic;

    void Tables(void)
    {
        tsbuild::WriteTables(w, kVideoPid, kAudioPid, kPmtPid);
    }
    // A picture: a key frame with sequence and GOP headers, or not.
    void Picture(int n, bool key, bool withSequence = true)
    {
        mpeg2build::Picture p = pic;
        p.sequence = key && withSequence;
        p.gop = key;
        p.codingType = key ? 1 : 2;
        const int64_t pts = 90000 + int64_t(n) * 3600;
        w.Pes(kVideoPid, 0xE0, mpeg2build::MakePicture(p, uint(n % 12)), pts,
              pts - 3600, false);
        w.Pes(kAudioPid, 0xC0, tsbuild::Pattern(300, uint8_t(n)), pts);
    }
    Bytes Take(void)
    {
        Bytes out;
        out.swap(w.m_out);
        return out;
    }
};

// Offsets of the packets of a PID in a file that start a unit.
std::vector<qint64> UnitStarts(const QByteArray &file, int pid)
{
    std::vector<qint64> starts;
    for (int off = 0; off + 188 <= file.size(); off += 188)
    {
        const auto *p = reinterpret_cast<const uint8_t *>(file.constData() + off);
        if (p[0] == 0x47 && (p[1] & 0x40) && (((p[1] & 0x1f) << 8) | p[2]) == pid)
            starts.push_back(off);
    }
    return starts;
}

bool PacketHolds(const QByteArray &file, qint64 off, const QByteArray &needle)
{
    return file.mid(int(off), 188).contains(needle);
}

const QByteArray kGop("\x00\x00\x01\xB8", 4);

class DTVRecorderDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        for (const char *table : { "recorded", "recordedmarkup", "recordedseek" })
            Exec(QString("DELETE FROM %1").arg(table));
        m_rec = MakeRecording(1051, kStart);
        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        gCoreContext->addListener(&m_events);
        m_mask = verboseMask;
        verboseMask |= VB_RECORD;
        m_ready = true;
    }
    void TearDown(void) override
    {
        if (!m_ready)
            return;
        verboseMask = m_mask;
        gCoreContext->removeListener(&m_events);
        gCoreContext->SetBackend(m_wasBackend);
        for (const char *key : { "SavePositionMapToDB", "MinimumRecordingQuality" })
            GetZorvDB()->ClearOverrideSettingForSession(key);
    }

    static RecordingInfo MakeRecording(uint chanid, const QDateTime &start)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO recorded (chanid, starttime, endtime, title, basename) "
                  "VALUES (:CHANID, :START, :END, 'News', 'x.ts')");
        q.bindValue(":CHANID", chanid);
        q.bindValue(":START", start);
        q.bindValue(":END", start.addSecs(3600));
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();

        RecordingInfo ri;
        ri.SetChanID(chanid);
        ri.SetTitle("News");
        ri.SetRecordingStartTime(start);
        ri.SetScheduledStartTime(start);
        ri.SetScheduledEndTime(start.addSecs(3600));
        return ri;
    }
    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
    }
    static QString Rows(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        if (!q.exec(statement))
            return "error";
        QStringList rows;
        while (q.next())
        {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? "NULL" : q.value(i).toString());
            rows << cols.join(":");
        }
        return rows.join(" ");
    }
    static int Count(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        if (!q.exec(statement) || !q.next())
            return -1;
        return q.value(0).toInt();
    }
    int StartedWriting(void)
    {
        int n = 0;
        for (const QString &m : m_events.Messages())
            n += m.startsWith("SYSTEM_EVENT REC_STARTED_WRITING ") ? 1 : 0;
        return n;
    }

    // The recorder as the controller sets it up, on a stream data of its
    // own that carries program 1.
    void Attach(TestRecorder &rec, RingBuffer *rb, const RecordingInfo *ri)
    {
        rec.SetRingBuffer(rb);
        auto *sd = new MPEGStreamData(1, 7, true);
        sd->SetRecordingType("all");
        rec.SetStreamData(sd);
        sd->AddAVListener(&rec);
        sd->AddWritingListener(&rec);
        rec.SetRecording(ri);
    }
    static void Feed(TestRecorder &rec, const Bytes &bytes)
    {
        WriteSeed("fuzz_dtvrecorder", QByteArray(1, '\0') + mpegtest::ToByteArray(bytes));
        rec.GetStreamData()->ProcessData(bytes.data(), int(bytes.size()));
    }

    RecordingInfo m_rec;
    EventRecorder m_events;
    bool          m_wasBackend {false};
    uint64_t      m_mask {0};
    bool          m_ready {false};
    TempDir       m_dir;
};

TEST_F(DTVRecorderDB, WritesFromTheFirstKeyframeAndMapsEveryGop)
{
    Mpeg2Stream s;
    s.Tables();
    for (int n = 0; n < 6; ++n)              // joined in the middle of a GOP
        s.Picture(n, false);
    for (int n = 6; n < 42; ++n)
    {
        if ((n - 6) % 12 == 0)
            s.Tables();
        s.Picture(n, (n - 6) % 12 == 0);
    }

    const QString path = m_dir.FilePath("rec.ts");
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true));
    TestRecorder rec;
    Attach(rec, rb.get(), &m_rec);
    Feed(rec, s.Take());
    rb->WriterFlush();

    const QByteArray file = ReadFile(path);
    const std::vector<qint64> video = UnitStarts(file, kVideoPid);
    ASSERT_EQ(video.size(), 36u);
    EXPECT_TRUE(PacketHolds(file, video[0], kGop));   // nothing before it

    // The first key frame takes the held packets' place, 0; the later ones
    // the place of their picture's first packet.
    const RecorderPosMap positions = rec.PositionMap();
    EXPECT_EQ(positions.keys(), QList<uint64_t>({ 0, 12, 24 }));
    EXPECT_EQ(positions.value(0), 0u);
    EXPECT_EQ(positions.value(12), uint64_t(video[12]));
    EXPECT_EQ(positions.value(24), uint64_t(video[24]));
    EXPECT_TRUE(PacketHolds(file, video[12], kGop));
    EXPECT_EQ(rec.DurationMap().value(24), 24u * 40);

    EXPECT_EQ(rec.GetFramesWritten(), 36);
    EXPECT_DOUBLE_EQ(rec.GetFrameRate(), 25.0);
    EXPECT_EQ(StartedWriting(), 1);
    EXPECT_TRUE(m_events.Messages().contains(
        QString("SYSTEM_EVENT REC_STARTED_WRITING CARDID 0 CHANID 1051 "
                "STARTTIME 2026-05-04T20:00:00Z RECSTATUS %1 SENDER %2")
            .arg(int(m_rec.GetRecordingStatus())).arg(gCoreContext->GetHostName())));

    // The single-program PAT of the input is in the file from the one that
    // was held with the first key frame on.
    EXPECT_EQ(UnitStarts(file, 0).size(), 3u);
}

TEST_F(DTVRecorderDB, NextRecordingStartsAtAKeyframe)
{
    TVRecDouble tvrec(9201);
    Mpeg2Stream s;
    s.Tables();
    for (int n = 0; n < 24; ++n)
        s.Picture(n, n % 12 == 0);

    const QString path1 = m_dir.FilePath("one.ts");
    const QString path2 = m_dir.FilePath("two.ts");
    std::unique_ptr<RingBuffer> rb1(RingBuffer::Create(path1, true));
    RingBuffer *rb2 = RingBuffer::Create(path2, true);
    const RecordingInfo next = MakeRecording(1052, kStart.addSecs(3600));

    TestRecorder rec(&tvrec);
    Attach(rec, rb1.get(), &m_rec);
    Feed(rec, s.Take());
    ASSERT_EQ(rec.GetFramesWritten(), 24);

    rec.SetNextRecording(&next, rb2);
    // A P picture does not switch; a GOP without a sequence header does.
    s.Picture(24, false);
    Feed(rec, s.Take());
    EXPECT_TRUE(tvrec.m_switches.empty());
    s.Picture(25, true, false);
    Feed(rec, s.Take());

    ASSERT_EQ(tvrec.m_switches.size(), 1u);
    EXPECT_EQ(tvrec.m_switches[0].ringBuffer, rb2);
    EXPECT_EQ(tvrec.m_switches[0].key, next.MakeUniqueKey());
    EXPECT_TRUE(tvrec.m_switches[0].xml.contains(m_rec.MakeUniqueKey()));
    EXPECT_EQ(rec.GetRingBuffer(), rb2);
    EXPECT_EQ(rec.CurrentRecording()->GetChanID(), 1052u);

    // The old file is finished: size, frames, duration.
    rb1->WriterFlush();
    EXPECT_EQ(Rows("SELECT filesize FROM recorded WHERE chanid = 1051"),
              QString::number(QFile(path1).size()));
    EXPECT_EQ(Rows("SELECT type, data FROM recordedmarkup WHERE chanid = 1051 "
                   "AND type IN (33, 34) ORDER BY type"),
              "33:1000 34:25");

    // The key frame is frame 0 of the new file, whose rate is not known
    // until a sequence header says it.
    EXPECT_EQ(rec.PositionMap(), RecorderPosMap({ { 0, 0 } }));
    EXPECT_EQ(rec.GetFramesWritten(), 1);
    EXPECT_EQ(rec.GetFrameRate(), 0.0);
    s.Picture(26, true);
    Feed(rec, s.Take());
    EXPECT_DOUBLE_EQ(rec.GetFrameRate(), 25.0);

    EXPECT_EQ(StartedWriting(), 2);
    // File-size notices come from the updater's own thread and may land
    // after the event, so the last event is found by its kind.
    QString lastWriting;
    for (const QString &m : m_events.Messages())
        if (m.startsWith("SYSTEM_EVENT REC_STARTED_WRITING "))
            lastWriting = m;
    EXPECT_TRUE(lastWriting.contains("CHANID 1052")) << lastWriting.toStdString();
    rec.SetRingBuffer(nullptr);
    delete rb2;
}

TEST_F(DTVRecorderDB, PositionMapIsSavedInBatches)
{
    ScopedTestClock clock;
    const QString path = m_dir.FilePath("seek.ts");
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true));
    TestRecorder rec;
    rec.SetRingBuffer(rb.get());
    rec.SetRecording(&m_rec);
    const QString seeks = "SELECT COUNT(*) FROM recordedseek WHERE chanid = 1051 "
                          "AND type = %1";

    rec.AddPositions(0, 5);
    rec.SavePositionMap(false);         // never saved: at once
    EXPECT_EQ(Count(seeks.arg(9)), 5);
    EXPECT_EQ(Count(seeks.arg(33)), 5);

    rec.AddPositions(5, 5);
    clock.Advance(1000);
    rec.SavePositionMap(false);         // a young map waits 1.5 s
    EXPECT_EQ(Count(seeks.arg(9)), 5);
    clock.Advance(500);
    rec.SavePositionMap(false);
    EXPECT_EQ(Count(seeks.arg(9)), 10);

    rec.AddPositions(10, 30);           // 40 entries: every 10 s
    clock.Advance(1500);
    rec.SavePositionMap(false);
    EXPECT_EQ(Count(seeks.arg(9)), 10);
    clock.Advance(8500);
    rec.SavePositionMap(false);
    EXPECT_EQ(Count(seeks.arg(9)), 40);
    EXPECT_EQ(Count(seeks.arg(33)), 40);

    // Forced without new entries: the file size alone.
    const char packet[188] = { 0x47 };
    rb->Write(packet, sizeof(packet));
    rec.SavePositionMap(true);
    EXPECT_EQ(Rows("SELECT filesize FROM recorded WHERE chanid = 1051"), "188");
    EXPECT_EQ(Count(seeks.arg(9)), 40);
}

TEST_F(DTVRecorderDB, SavingCanBeTurnedOff)
{
    GetZorvDB()->OverrideSettingForSession("SavePositionMapToDB", "0");
    const QString path = m_dir.FilePath("off.ts");
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true));
    TestRecorder rec;
    rec.SetRingBuffer(rb.get());
    rec.SetRecording(&m_rec);
    rec.AddPositions(0, 5);
    rec.SavePositionMap(true);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM recordedseek"), 0);
    EXPECT_EQ(Rows("SELECT filesize FROM recorded WHERE chanid = 1051"), "0");
}

TEST_F(DTVRecorderDB, FinishStoresTotalsAndResetClearsStoredMaps)
{
    Mpeg2Stream s;
    s.Tables();
    for (int n = 0; n < 10; ++n)
        s.Picture(n, n == 0);
    const QString path = m_dir.FilePath("fin.ts");
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true));
    TestRecorder rec;
    Attach(rec, rb.get(), &m_rec);
    Feed(rec, s.Take());

    QThread *thread = QThread::create([&rec] { rec.run(); });
    thread->start();
    for (int i = 0; i < 2000 && !rec.IsRecording(); ++i)
        QThread::msleep(5);
    rec.StopRecording();            // the loop finishes the file
    thread->wait();
    delete thread;

    EXPECT_EQ(Rows("SELECT type, data FROM recordedmarkup WHERE chanid = 1051 "
                   "AND type IN (33, 34) ORDER BY type"),
              "33:400 34:10");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM recordedseek WHERE type = 9"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM recordedseek WHERE type = 33"), 1);

    rec.ResetForNewFile();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM recordedseek"), 2);
    EXPECT_TRUE(rec.PositionMap().empty());
    rec.Reset();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM recordedseek"), 0);
}

TEST_F(DTVRecorderDB, AspectSizeAndRateMarks)
{
    TestRecorder rec;
    rec.SetRecording(&m_rec);
    rec.AspectChange(1, 10);            // square samples, size unknown
    rec.SetVideoSize(720, 576);
    rec.AspectChange(1, 20);
    rec.AspectChange(0x20, 30);
    rec.AspectChange(3, 40);
    EXPECT_EQ(Rows("SELECT mark, type, data FROM recordedmarkup ORDER BY mark"),
              "10:11:NULL 20:14:1250000 30:14:32 40:12:NULL");

    Exec("DELETE FROM recordedmarkup");
    Mpeg2Stream s;
    s.pic.rateCode = 4;
    s.pic.width = 1920;
    s.pic.height = 1080;
    s.pic.aspect = 3;
    s.Tables();
    s.Picture(0, true);
    s.Picture(1, false);
    s.pic.rateCode = 1;
    s.Picture(2, true);
    const QString path = m_dir.FilePath("marks.ts");
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(path, true));
    TestRecorder fed;
    Attach(fed, rb.get(), &m_rec);
    Feed(fed, s.Take());
    EXPECT_EQ(Rows("SELECT mark, type, data FROM recordedmarkup ORDER BY mark, type"),
              "1:12:NULL 1:30:1920 1:31:1080 1:32:29970 3:32:23976");
}

} // namespace
