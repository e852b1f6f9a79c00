// Removable media devices: type detection over temporary trees, status
// changes, the mount table and the mount programs (a stand-in program
// that records its arguments; no real mount ever runs).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>
#include <vector>

#include "devicetesthelpers.h"
#include "mediatestfixture.h"
#include "sockettesthelpers.h"
#include "tempdir.h"
#include "devices/zorvmedia.h"

namespace
{
// The base class with the drive check a subclass would supply.
class TestDevice : public ZorvMediaDevice
{
  public:
    explicit TestDevice(const QString &path, bool superMount = false)
        : ZorvMediaDevice(nullptr, path.toLocal8Bit().constData(),
                          superMount, true) {}
    ZorvMediaStatus checkMedia(void) override { return m_status; }
};

struct Registration
{
    uint    bits;
    QString extensions;
};

struct DetectCase
{
    const char                *name;
    std::vector<Registration>  registrations;
    QStringList                files;           // relative to the medium
    ZorvMediaType              expected;
};

QStringList Repeat(const QString &pattern, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << pattern.arg(i);
    return names;
}
}

TEST_F(MediaTest, DetectMediaTypeCountsRegisteredExtensions)
{
    const uint music = MEDIATYPE_MMUSIC;
    const uint gallery = MEDIATYPE_MGALLERY;
    const uint video = MEDIATYPE_MVIDEO;
    const std::vector<DetectCase> cases = {
        {"music wins", {{music, "mp3"}, {gallery, "jpg,png"}},
         Repeat("song%1.mp3", 10) + Repeat("pic%1.jpg", 3), MEDIATYPE_MMUSIC},
        {"tie goes to the smaller bit", {{music, "mp3"}, {gallery, "jpg"}},
         Repeat("song%1.mp3", 3) + Repeat("pic%1.jpg", 3), MEDIATYPE_MMUSIC},
        {"one extension for two bits", {{music | video, "ogg"}, {video, "avi"},
                                        {gallery, "jpg"}},
         Repeat("a%1.ogg", 4) + Repeat("b%1.avi", 1) + Repeat("c%1.jpg", 4),
         MEDIATYPE_MVIDEO},
        {"two registrations of one extension", {{music, "ogg"}, {video, "ogg"},
                                                {gallery, "jpg"}},
         Repeat("a%1.ogg", 4) + Repeat("c%1.jpg", 3), MEDIATYPE_MMUSIC},
        {"upper-case names count", {{music, "mp3"}, {gallery, "jpg"}},
         QStringList{"X.MP3", "Y.Mp3"} + Repeat("c%1.jpg", 1), MEDIATYPE_MMUSIC},
        {"upper-case registrations never match", {{music, "mp3"}, {gallery, "JPG"}},
         QStringList{"a.mp3"} + Repeat("c%1.jpg", 5), MEDIATYPE_MMUSIC},
        {"every depth counts", {{music, "mp3"}, {gallery, "jpg"}},
         Repeat("a/b/c/d/e/f/song%1.mp3", 4) + Repeat("pic%1.jpg", 3),
         MEDIATYPE_MMUSIC},
        {"only unregistered extensions", {{music, "mp3"}},
         QStringList{"a.txt", "b.doc"}, MEDIATYPE_UNKNOWN},
    };

    for (const DetectCase &c : cases)
    {
        TempDir medium;
        for (const QString &file : c.files)
            ASSERT_FALSE(medium.WriteFile(file, "x").isEmpty());
        TestDevice dev(m_tmp.FilePath("dev"));
        dev.setMountPath(medium.Path().toLocal8Bit().constData());
        for (const Registration &r : c.registrations)
            dev.RegisterMediaExtensions(r.bits, r.extensions);
        EXPECT_EQ(dev.DetectMediaType(), c.expected) << c.name;
    }
}

TEST_F(MediaTest, ScanSkipsLinksAndHiddenEntries)
{
    TempDir medium;
    TempDir outside;
    medium.WriteFile("deep/a/b/c/d/song.mp3", "x");
    medium.WriteFile("top.MP3", "x");
    medium.WriteFile(".hidden.jpg", "x");
    medium.WriteFile(".hiddendir/pic.jpg", "x");
    medium.WriteFile("noext", "x");
    medium.WriteFile("trailingdot.", "x");
    for (int i = 0; i < 10; ++i)
        outside.WriteFile(QString("pic%1.jpg").arg(i), "x");
    ASSERT_TRUE(QFile::link(outside.Path(), medium.FilePath("linkeddir")));
    ASSERT_TRUE(QFile::link(outside.FilePath("pic0.jpg"),
                            medium.FilePath("linked.jpg")));

    TestDevice dev(m_tmp.FilePath("dev"));
    ExtensionCounts counts;
    ASSERT_TRUE(dev.ScanMediaType(medium.Path(), counts));
    EXPECT_EQ(counts, (ExtensionCounts{{"mp3", 2}}));

    dev.RegisterMediaExtensions(MEDIATYPE_MMUSIC, "mp3");
    dev.RegisterMediaExtensions(MEDIATYPE_MGALLERY, "jpg");
    dev.setMountPath(medium.Path().toLocal8Bit().constData());
    EXPECT_EQ(dev.DetectMediaType(), MEDIATYPE_MMUSIC);

    // Counts the caller brings along make a scan of nothing successful.
    ExtensionCounts carried {{"iso", 1}};
    TempDir empty;
    EXPECT_TRUE(dev.ScanMediaType(empty.Path(), carried));
    ExtensionCounts none;
    EXPECT_FALSE(dev.ScanMediaType(m_tmp.FilePath("missing"), none));

    // No mount path is no medium, not the working directory.
    TempDir cwdMedium;
    cwdMedium.WriteFile("song.mp3", "x");
    const QString savedCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwdMedium.Path()));
    TestDevice unmounted(m_tmp.FilePath("dev2"));
    unmounted.RegisterMediaExtensions(MEDIATYPE_MMUSIC, "mp3");
    EXPECT_FALSE(unmounted.ScanMediaType(QString(), none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(unmounted.DetectMediaType(), MEDIATYPE_UNKNOWN);
    QDir::setCurrent(savedCwd);
}

TEST_F(MediaTest, DetectWithoutExtensionsLogsAndIsUnknown)
{
    TempDir medium;
    medium.WriteFile("README", "x");
    medium.WriteFile("sub/Makefile", "x");
    TestDevice dev(m_tmp.FilePath("dev"));
    dev.RegisterMediaExtensions(MEDIATYPE_MMUSIC, "mp3");
    dev.setMountPath(medium.Path().toLocal8Bit().constData());

    ZorvMediaType type = MEDIATYPE_DATA;
    QByteArray log = LoggedDuring([&] { type = dev.DetectMediaType(); });
    EXPECT_EQ(type, MEDIATYPE_UNKNOWN);
    EXPECT_TRUE(log.contains(QString("No files with extensions found in '%1'")
                                 .arg(medium.Path()).toLocal8Bit()))
        << log.constData();
}

TEST_F(MediaTest, MediaTypeStringNamesTheFirstBit)
{
    struct Case { uint type; const char *name; };
    const Case cases[] = {
        {MEDIATYPE_BD | MEDIATYPE_VCD, "MEDIATYPE_BD"},
        {0, "MEDIATYPE_UNKNOWN"},
        {MEDIATYPE_UNKNOWN, "MEDIATYPE_UNKNOWN"},
        {MEDIATYPE_DATA, "MEDIATYPE_DATA"},
        {MEDIATYPE_DVD | MEDIATYPE_BD, "MEDIATYPE_DVD"},
        {MEDIATYPE_MMUSIC | MEDIATYPE_MGALLERY, "MEDIATYPE_MMUSIC"},
        {MEDIATYPE_MGALLERY, "MEDIATYPE_MGALLERY"},
        {MEDIATYPE_END, "MEDIATYPE_UNKNOWN"},
    };
    for (const Case &c : cases)
    {
        EXPECT_STREQ(ZorvMediaDevice::MediaTypeString(
                         static_cast<ZorvMediaType>(c.type)), c.name)
            << c.type;
    }
    TestDevice dev(m_tmp.FilePath("dev"));
    EXPECT_STREQ(dev.MediaTypeString(), "MEDIATYPE_UNKNOWN");
}

TEST_F(MediaTest, SetStatusSignalsRealChangesOnly)
{
    TestDevice dev(NullDevice("cdrom"));
    std::vector<std::pair<ZorvMediaStatus, ZorvMediaDevice *>> seen;
    QObject::connect(&dev, &ZorvMediaDevice::statusChanged,
                     [&seen](ZorvMediaStatus old, ZorvMediaDevice *d)
                     { seen.emplace_back(old, d); });

    EXPECT_EQ(dev.setStatus(MEDIASTAT_USEABLE), MEDIASTAT_USEABLE);
    EXPECT_TRUE(seen.empty());

    EXPECT_EQ(dev.setStatus(MEDIASTAT_NODISK), MEDIASTAT_NODISK);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].first, MEDIASTAT_USEABLE);
    EXPECT_EQ(seen[0].second, &dev);

    dev.setStatus(MEDIASTAT_NODISK);
    EXPECT_EQ(seen.size(), 1U);
    dev.setStatus(MEDIASTAT_UNKNOWN);
    EXPECT_EQ(seen.size(), 1U);
    // Nothing was mounted: no program ran.
    EXPECT_FALSE(QFile::exists(m_calls));

    // Losing the disc while it is mounted unmounts it first.
    WriteTable("/dev/null /media/cdrom iso9660 ro 0 0\n");
    dev.setStatus(MEDIASTAT_USEABLE);
    dev.setStatus(MEDIASTAT_NODISK);
    EXPECT_EQ(ReadLines(m_calls),
              (QStringList{"umount", dev.getDevicePath(), "--"}));
    EXPECT_EQ(dev.getStatus(), MEDIASTAT_NODISK);
}

TEST_F(MediaTest, FindMountPathReadsTheTable)
{
    const QString plainFile = m_tmp.WriteFile("plainfile", "x");
    QByteArray table =
        "sysfs /sys sysfs rw,nosuid 0 0\n"
        "\n" +
        plainFile.toLocal8Bit() + " /media/outside ext4 rw 0 0\n"
        "/dev/null /media/my\\040usb\\040disk vfat rw 0 0\n";
    const QString fdTarget = QFileInfo("/dev/fd").symLinkTarget();
    if (!fdTarget.isEmpty())
        table += "/dev/fd /media/by-link ext4 rw 0 0\n";
    WriteTable(table);

    // A mount point with escaped blanks, found through the real device.
    TestDevice usb(NullDevice("usbdisk"));
    EXPECT_TRUE(usb.findMountPath());
    EXPECT_EQ(usb.getMountPath(), "/media/my usb disk");
    EXPECT_TRUE(usb.isMounted(true));
    EXPECT_FALSE(usb.isMounted(false));

    // A /dev name whose chain of links leads to the device path.
    if (!fdTarget.isEmpty())
    {
        TestDevice byLink(fdTarget);
        EXPECT_TRUE(byLink.findMountPath());
        EXPECT_EQ(byLink.getMountPath(), "/media/by-link");
    }

    // Names outside /dev are never examined, even an exact match.
    TestDevice outside(plainFile);
    EXPECT_FALSE(outside.findMountPath());
    EXPECT_TRUE(outside.getMountPath().isEmpty());

    TestDevice noPath("");
    bool found = true;
    QByteArray log = LoggedDuring([&] { found = noPath.findMountPath(); });
    EXPECT_FALSE(found);
    EXPECT_TRUE(log.contains("findMountPath() - logic error, no device path"))
        << log.constData();

    ZorvMediaDevice::s_mountTablePath = m_tmp.FilePath("no-such-table");
    EXPECT_FALSE(usb.findMountPath());
}

TEST_F(MediaTest, MountRunsTheProgramWithOneArgument)
{
    TempDir medium;
    for (int i = 0; i < 3; ++i)
        medium.WriteFile(QString("track%1.mp3").arg(i), "x");
    QString mountPoint = medium.Path();
    QString escaped = mountPoint;
    escaped.replace(" ", "\\040");
    Configure(0, "/dev/null " + escaped + " vfat rw 0 0");

    // Blanks and shell syntax in the path reach the program untouched.
    TestDevice dev(NullDevice("usb disk; touch pwned"));
    dev.RegisterMediaExtensions(MEDIATYPE_MMUSIC, "mp3");
    dev.setStatus(MEDIASTAT_USEABLE);

    ASSERT_TRUE(dev.mount());
    EXPECT_EQ(ReadLines(m_calls),
              (QStringList{"mount", dev.getDevicePath(), "--"}));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    EXPECT_EQ(dev.getStatus(), MEDIASTAT_MOUNTED);
    EXPECT_EQ(dev.getMountPath(), mountPoint);
    EXPECT_EQ(dev.getMediaType(), MEDIATYPE_MMUSIC);

    // Mounted already: nothing runs.
    QFile::remove(m_calls);
    bool result = false;
    QByteArray log = LoggedDuring([&] { result = dev.performMountCmd(true); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(log.contains("ZorvMediaDevice::performMountCmd(true) - "
                             "Logic Error? Device already mounted."))
        << log.constData();
    EXPECT_FALSE(QFile::exists(m_calls));

    // Unmounting runs the other program and leaves the status alone.
    ASSERT_TRUE(dev.unmount());
    EXPECT_EQ(ReadLines(m_calls),
              (QStringList{"umount", dev.getDevicePath(), "--"}));
    EXPECT_EQ(dev.getStatus(), MEDIASTAT_MOUNTED);
}

TEST_F(MediaTest, MountFailures)
{
    TestDevice dev(NullDevice("usbdisk"));
    dev.setStatus(MEDIASTAT_NOTMOUNTED);

    {
        Configure(1, QString());
        bool result = true;
        QByteArray log = LoggedDuring([&] { result = dev.mount(); });
        EXPECT_FALSE(result);
        EXPECT_TRUE(log.contains(QString("Failed to mount %1.")
                                     .arg(dev.getDevicePath()).toLocal8Bit()))
            << log.constData();
        EXPECT_EQ(dev.getStatus(), MEDIASTAT_NOTMOUNTED);
    }

    // The program succeeds but the table never shows the device.
    {
        Configure(0, QString());
        bool result = true;
        QByteArray log = LoggedDuring([&] { result = dev.mount(); });
        EXPECT_FALSE(result);
        EXPECT_TRUE(log.contains("performMountCmd() attempted to find mounted "
                                 "media, but failed?")) << log.constData();
        EXPECT_EQ(dev.getStatus(), MEDIASTAT_NOTMOUNTED);
    }

    // A missing program is a failed mount too.
    ZorvMediaDevice::s_mountPath = m_tmp.FilePath("no-such-mount");
    EXPECT_FALSE(dev.mount());
}

TEST_F(MediaTest, PmountOnlyWhenBothProgramsExist)
{
    Configure(1, QString());
    TestDevice dev(NullDevice("usbdisk"));

    ASSERT_TRUE(MakeSymlink(TEST_FAKEMOUNT_PATH, m_bin + "/pmount"));
    dev.mount();
    EXPECT_EQ(ReadLines(m_calls).value(0), "mount");

    QFile::remove(m_calls);
    ASSERT_TRUE(MakeSymlink(TEST_FAKEMOUNT_PATH, m_bin + "/pumount"));
    dev.mount();
    dev.unmount();
    EXPECT_EQ(ReadLines(m_calls),
              (QStringList{"pmount", dev.getDevicePath(), "--",
                           "pumount", dev.getDevicePath(), "--"}));
}

TEST_F(MediaTest, SuperMountRunsNothing)
{
    TempDir medium;
    medium.WriteFile("a.jpg", "x");
    TestDevice dev(NullDevice("floppy"), true);
    dev.RegisterMediaExtensions(MEDIATYPE_MGALLERY, "jpg");
    dev.setMountPath(medium.Path().toLocal8Bit().constData());

    EXPECT_TRUE(dev.mount());
    EXPECT_EQ(dev.getMediaType(), MEDIATYPE_MGALLERY);
    EXPECT_TRUE(dev.unmount());
    EXPECT_FALSE(QFile::exists(m_calls));
}

TEST_F(MediaTest, LockOpensTheDevice)
{
    TestDevice missing(m_tmp.FilePath("no-such-device"));
    EXPECT_EQ(missing.lock(), MEDIAERR_FAILED);
    EXPECT_FALSE(missing.getLocked());
    EXPECT_FALSE(missing.isDeviceOpen());

    TestDevice readable(m_tmp.WriteFile("image.iso", "data"));
    EXPECT_EQ(readable.lock(), MEDIAERR_OK);
    EXPECT_TRUE(readable.getLocked());
    EXPECT_TRUE(readable.isDeviceOpen());
    EXPECT_EQ(readable.unlock(), MEDIAERR_OK);
    EXPECT_FALSE(readable.getLocked());
    EXPECT_TRUE(readable.closeDevice());
    EXPECT_FALSE(readable.isDeviceOpen());
    EXPECT_TRUE(readable.closeDevice());

    EXPECT_TRUE(readable.isSameDevice(readable.getDevicePath()));
    EXPECT_FALSE(readable.isSameDevice(readable.getDevicePath().toUpper()));
    EXPECT_EQ(readable.eject(), MEDIAERR_UNSUPPORTED);
    EXPECT_EQ(readable.testMedia(), MEDIAERR_UNSUPPORTED);
}

TEST_F(MediaTest, IdentityAndUsability)
{
    TestDevice dev(NullDevice("dvd"));
    EXPECT_EQ(dev.getRealDevice(), "/dev/null");
    TestDevice plain(m_tmp.FilePath("plain"));
    EXPECT_EQ(plain.getRealDevice(), plain.getDevicePath());

    struct Case { ZorvMediaStatus status; bool usable; };
    const Case cases[] = {
        {MEDIASTAT_ERROR, false}, {MEDIASTAT_UNKNOWN, false},
        {MEDIASTAT_UNPLUGGED, false}, {MEDIASTAT_OPEN, false},
        {MEDIASTAT_NODISK, false}, {MEDIASTAT_UNFORMATTED, false},
        {MEDIASTAT_USEABLE, true}, {MEDIASTAT_NOTMOUNTED, true},
        {MEDIASTAT_MOUNTED, true},
    };
    for (const Case &c : cases)
    {
        plain.setStatus(c.status);
        EXPECT_EQ(plain.isUsable(), c.usable)
            << ZorvMediaDevice::MediaStatusStrings[c.status];
    }

    plain.setVolumeID("VOL");
    plain.clearData();
    EXPECT_TRUE(plain.getVolumeID().isNull());
    EXPECT_TRUE(plain.getKeyID().isNull());
    EXPECT_EQ(plain.getMediaType(), MEDIATYPE_UNKNOWN);
    EXPECT_NE(ZorvMediaEvent::kEventType, QEvent::None);
    EXPECT_GE(int(ZorvMediaEvent::kEventType), int(QEvent::User));
}
