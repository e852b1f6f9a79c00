// Optical drives: the disc kind told apart after a mount, on temporary
// directories that play the discs, through the stand-in mount programs.
#include <gtest/gtest.h>

#include <QObject>

#include <memory>

#include "mediatestfixture.h"
#include "devices/zorvcdrom.h"

namespace
{
// Records the locking calls the classification makes.
class RecordingCDROM : public ZorvCDROM
{
  public:
    RecordingCDROM(const QString &path, bool allowEject)
        : ZorvCDROM(nullptr, path.toLocal8Bit().constData(), false, allowEject) {}

    ZorvMediaError lock(void) override
    {
        m_lockCalls << "lock";
        return ZorvCDROM::lock();
    }
    ZorvMediaError unlock(void) override
    {
        m_lockCalls << "unlock";
        return ZorvCDROM::unlock();
    }

    QStringList m_lockCalls;
};

class CDROMTest : public MediaTest
{
  protected:
    // Mounts a drive whose disc is the directory disc (or a path that
    // does not exist) and returns the log of the mount.
    QByteArray MountDisc(RecordingCDROM &drive, const QString &disc)
    {
        QString escaped = disc;
        escaped.replace(" ", "\\040");
        Configure(0, "/dev/null " + escaped + " iso9660 ro 0 0");
        WriteTable("");
        QFile::remove(m_calls);
        QByteArray log = LoggedDuring([&] { EXPECT_TRUE(drive.mount()); });
        return log;
    }
};
}

TEST_F(CDROMTest, ClassifiesTheDisc)
{
    struct Case
    {
        const char     *name;
        QStringList     dirs;
        QStringList     files;
        ZorvMediaType   type;
        ZorvMediaStatus status;
        bool            unmounted;  // with ejecting allowed
        const char     *logged;
    };
    const Case cases[] = {
        {"DVD before Blu-ray", {"VIDEO_TS", "BDMV"}, {}, MEDIATYPE_DVD,
         MEDIASTAT_USEABLE, true, "Probable DVD detected."},
        {"Blu-ray before audio", {"BDMV"}, {".TOC.plist"}, MEDIATYPE_BD,
         MEDIASTAT_USEABLE, false, "Probable Blu-ray detected."},
        {"audio", {}, {".TOC.plist"}, MEDIATYPE_AUDIO, MEDIASTAT_USEABLE, false,
         "Probable Audio CD detected."},
        {"super video CD", {"svcd"}, {}, MEDIATYPE_VCD, MEDIASTAT_USEABLE, true,
         "Probable VCD/SVCD detected."},
        {"video CD", {"vcd"}, {"README"}, MEDIATYPE_VCD, MEDIASTAT_USEABLE, true,
         "Probable VCD/SVCD detected."},
        {"DVD as ISO9660", {"video_ts"}, {"video_ts/x.vob"}, MEDIATYPE_DATA,
         MEDIASTAT_MOUNTED, false,
         "DVD incorrectly mounted? (ISO9660 instead of UDF)"},
        {"data", {"docs"}, {"docs/a.txt"}, MEDIATYPE_DATA, MEDIASTAT_MOUNTED,
         false, "\t\t\t/VIDEO_TS, /.TOC.plist, /vcd or /svcd"},
        {"music by its files", {}, {"a.mp3", "b.mp3", "c.jpg"}, MEDIATYPE_MMUSIC,
         MEDIASTAT_MOUNTED, false, "Searching CD statistically - file by file!"},
    };

    for (const Case &c : cases)
    {
        TempDir disc;
        for (const QString &dir : c.dirs)
            QDir().mkpath(disc.FilePath(dir));
        for (const QString &file : c.files)
            disc.WriteFile(file, "x");

        RecordingCDROM drive(NullDevice(QString("cdrom-%1").arg(&c - cases)), true);
        drive.RegisterMediaExtensions(MEDIATYPE_MMUSIC, "mp3");
        drive.RegisterMediaExtensions(MEDIATYPE_MGALLERY, "jpg");
        QByteArray log = MountDisc(drive, disc.Path());

        EXPECT_EQ(drive.getMediaType(), c.type) << c.name;
        EXPECT_EQ(drive.getStatus(), c.status) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name << log.constData();
        EXPECT_EQ(drive.m_lockCalls, QStringList{"unlock"}) << c.name;
        QStringList expected {"mount", drive.getDevicePath(), "--"};
        if (c.unmounted)
            expected << "umount" << drive.getDevicePath() << "--";
        EXPECT_EQ(ReadLines(m_calls), expected) << c.name;
    }
}

TEST_F(CDROMTest, UnknownDiscAndFixedDrives)
{
    // The whole message names the place and what was looked for.
    TempDir plain;
    plain.WriteFile("notes", "x");
    RecordingCDROM data(NullDevice("cdrom-data"), false);
    QByteArray log = MountDisc(data, plain.Path());
    EXPECT_TRUE(log.contains(QString("CD/DVD '%1' contained none of\n")
                                 .arg(plain.Path()).toLocal8Bit())) << log.constData();

    // A drive that may not eject keeps its DVD mounted and locked.
    TempDir dvd;
    QDir().mkpath(dvd.FilePath("VIDEO_TS"));
    RecordingCDROM fixed(NullDevice("cdrom-fixed"), false);
    MountDisc(fixed, dvd.Path());
    EXPECT_EQ(fixed.getMediaType(), MEDIATYPE_DVD);
    EXPECT_TRUE(fixed.m_lockCalls.isEmpty());
    EXPECT_EQ(ReadLines(m_calls), (QStringList{"mount", fixed.getDevicePath(), "--"}));

    // A mount point that is not there.
    RecordingCDROM lost(NullDevice("cdrom-lost"), true);
    const QString missing = m_tmp.FilePath("no-such-mountpoint");
    log = MountDisc(lost, missing);
    EXPECT_EQ(lost.getMediaType(), MEDIATYPE_UNKNOWN);
    EXPECT_EQ(lost.getStatus(), MEDIASTAT_ERROR);
    EXPECT_TRUE(log.contains(QString("Mountpoint '%1' doesn't exist")
                                 .arg(missing).toLocal8Bit())) << log.constData();
    EXPECT_TRUE(lost.m_lockCalls.isEmpty());
}

TEST_F(CDROMTest, DriveQueriesAreNotAvailable)
{
    QObject parent;
    ZorvCDROM *drive = ZorvCDROM::get(&parent,
                                      NullDevice("cdrom").toLocal8Bit().constData(),
                                      false, true);
    EXPECT_EQ(drive->parent(), &parent);
    EXPECT_EQ(drive->getStatus(), MEDIASTAT_UNKNOWN);
    EXPECT_EQ(drive->getMediaType(), MEDIATYPE_UNKNOWN);
    EXPECT_EQ(drive->checkMedia(), MEDIASTAT_UNKNOWN);
    EXPECT_FALSE(drive->mediaChanged());
    EXPECT_TRUE(drive->checkOK());

    // A classified disc keeps its status across checks.
    drive->setStatus(MEDIASTAT_USEABLE);
    EXPECT_EQ(drive->checkMedia(), MEDIASTAT_UNKNOWN);
    EXPECT_EQ(drive->getStatus(), MEDIASTAT_USEABLE);

    QByteArray log = LoggedDuring([&] { drive->setSpeed(8); });
    EXPECT_TRUE(log.contains(QString("SetDeviceSpeed(%1,8) - not implemented "
                                     "on this OS.")
                                 .arg(drive->getDevicePath()).toLocal8Bit()))
        << log.constData();
}
