// The import recorder with files made here and the recording's rows in a
// real database: which files it takes, how the file gets to the recording
// path, and what the finished recording keeps.
#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include "corecontexttesthelpers.h"
#include "database/msqlquery.h"
#include "playercontext.h"
#include "programinfo.h"
#include "recorders/importrecorder.h"
#include "recorders/iptvtestutil.h"
#include "recordertestutil.h"
#include "recordinginfo.h"
#include "recordingprofile.h"
#include "ringbuffer.h"
#include "schemadb.h"
#include "tempdir.h"
#include "threads/mthread.h"
#include "zorvcommflagplayer.h"

using iptvtest::RecordLog;

namespace {

const QDateTime kStart = QDateTime::fromString("2026-06-01T18:00:00Z", Qt::ISODate);

class TestImportRecorder : public ImportRecorder
{
  public:
    using ImportRecorder::ImportRecorder;
    QString Device(void) const { return m_videodevice; }
};

class ImportRecorderDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        for (const char *table : {"recorded", "recordedmarkup", "recordedseek"})
            Exec(QString("DELETE FROM %1").arg(table));
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO recorded (chanid, starttime, endtime, title, basename) "
                  "VALUES (1061, :START, :END, 'Imported', 'imp.ts')");
        q.bindValue(":START", kStart);
        q.bindValue(":END", kStart.addSecs(1800));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        m_rec.SetChanID(1061);
        m_rec.SetTitle("Imported");
        m_rec.SetRecordingStartTime(kStart);
        m_rec.SetScheduledStartTime(kStart);
        m_rec.SetScheduledEndTime(kStart.addSecs(1800));
        m_rec.SetPathname(m_dir.FilePath("imp.ts"));
        m_ready = true;
    }
    void TearDown(void) override
    {
        ZorvCommFlagPlayer::SetRebuildHook({});
    }

    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
    }
    static QString Value(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        if (!q.exec(statement) || !q.next())
            return "none";
        return q.value(0).toString();
    }
    QString MakeFile(const QString &name, int size)
    {
        const QString path = m_dir.FilePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    }

    RecordingInfo m_rec;
    TempDir       m_dir;
    bool          m_ready {false};
};

TEST_F(ImportRecorderDB, TakesOnlyReadableFilesLargerThanTheMinimum)
{
    const QString small = MakeFile("small.ts", 1560);
    const QString big = MakeFile("big.ts", 1561);
    struct Case
    {
        QString device;
        QString expected;
    };
    const Case cases[] = {
        {big, big},
        {"file:" + big, big},
        {"FiLe:" + big, big},
        {small, "unknown file"},
        {"file:" + small, "unknown file"},
        {m_dir.Path(), "unknown file"},
        {m_dir.FilePath("missing.ts"), "unknown file"},
    };
    RecordingProfile profile;
    for (const Case &c : cases)
    {
        RecordLog log;
        TestImportRecorder rec(nullptr);
        rec.ApplyProfileOptions(&profile, c.device, "", "");
        EXPECT_EQ(rec.Device(), c.expected) << c.device.toStdString();
        EXPECT_TRUE(log.Collect().contains("SetOption(vbiformat,"));
    }
}

TEST_F(ImportRecorderDB, LinksTheSourceIntoPlace)
{
    const QString source = MakeFile("source.ts", 4000);
    const QString target = m_rec.GetPathname();
    RecordingProfile profile;

    // Nothing at the recording path, then the empty file a writing ring
    // buffer leaves: both become a link to the source.
    for (bool emptyFirst : {false, true})
    {
        QFile::remove(target);
        if (emptyFirst)
            MakeFile("imp.ts", 0);
        TestImportRecorder rec(nullptr);
        rec.ApplyProfileOptions(&profile, source, "", "");
        rec.SetRecording(&m_rec);
        ASSERT_TRUE(rec.Open());
        EXPECT_TRUE(QFileInfo(target).isSymLink());
        EXPECT_EQ(QFileInfo(target).symLinkTarget(), source);
        EXPECT_TRUE(rec.Open());   // already open
        rec.Close();
    }

    // A file with content is used as it is.
    QFile::remove(target);
    MakeFile("imp.ts", 2000);
    TestImportRecorder rec(nullptr);
    rec.ApplyProfileOptions(&profile, source, "", "");
    rec.SetRecording(&m_rec);
    ASSERT_TRUE(rec.Open());
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(QFileInfo(target).size(), 2000);

    TestImportRecorder none(nullptr);
    EXPECT_FALSE(none.Open());   // no recording
}

TEST_F(ImportRecorderDB, ARemotePathIsRefusedUntilStopped)
{
    m_rec.SetPathname("ZORV://backend/imp.ts");
    RecordLog log;
    TestImportRecorder rec(nullptr);
    rec.SetRecording(&m_rec);
    MThread thread("RecThread", &rec);
    thread.start();
    ASSERT_TRUE(iptvtest::WaitUntil([&]() {
        return log.Peek().count("Malformed recording ProgramInfo.") >= 2;
    }));
    rec.StopRecording();
    thread.wait();
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_TRUE(log.Collect().contains("run -- end"));
}

TEST_F(ImportRecorderDB, TheRebuiltTotalsSurviveTheFinish)
{
    const QString source = MakeFile("source.ts", 6000);
    QString seenFile;
    ZorvCommFlagPlayer::SetRebuildHook(
        [&](ZorvCommFlagPlayer &player, bool showPercentage) {
            EXPECT_FALSE(showPercentage);
            PlayerContext *ctx = player.GetPlayerContext();
            if (!ctx || !ctx->GetPlayingInfo() || !ctx->GetRingBuffer())
                return false;
            seenFile = ctx->GetRingBuffer()->GetFilename();
            EXPECT_EQ(ctx->GetRecUsage(), QString(kImportRecorderInUseID));
            ProgramInfo playing(*ctx->GetPlayingInfo());
            playing.SaveTotalDuration(int64_t(90) * 1000000);
            playing.SaveTotalFrames(2250);
            return true;
        });

    // As the controller does for "DEMO": a buffer opened for writing.
    std::unique_ptr<RingBuffer> rb(RingBuffer::Create(m_rec.GetPathname(), true));
    rectest::TVRecDouble tvrec(9401);
    TestImportRecorder rec(&tvrec);
    RecordingProfile profile;
    rec.ApplyProfileOptions(&profile, "file:" + source, "", "");
    rec.SetRingBuffer(rb.get());
    rec.SetRecording(&m_rec);

    MThread thread("RecThread", &rec);
    thread.start();
    ASSERT_TRUE(thread.wait(30000));
    EXPECT_FALSE(rec.IsRecording());
    rec.StopRecording();   // returns at once

    EXPECT_EQ(seenFile, m_rec.GetPathname());
    EXPECT_EQ(QFileInfo(source).size(), 6000);
    EXPECT_EQ(rb->GetRealFileSize(), 6000);
    const QString where = "WHERE chanid = 1061 AND type = %1";
    EXPECT_EQ(Value("SELECT data FROM recordedmarkup " + where.arg(33)), "90000");
    EXPECT_EQ(Value("SELECT data FROM recordedmarkup " + where.arg(34)), "2250");
    EXPECT_EQ(Value("SELECT filesize FROM recorded WHERE chanid = 1061"), "6000");
}

} // namespace
