// Removable hard disks over the stand-in mount programs and a mount table
// of the test's own, and the status event that outlives its device.
#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <utility>
#include <vector>

#include "mediatestfixture.h"
#include "devices/zorvhdd.h"

namespace
{
using Change = std::pair<ZorvMediaStatus, ZorvMediaStatus>;

// The changes a device announces, as (old, new) pairs.
class ChangeLog
{
  public:
    explicit ChangeLog(ZorvMediaDevice *dev)
    {
        QObject::connect(dev, &ZorvMediaDevice::statusChanged,
                         [this](ZorvMediaStatus old, ZorvMediaDevice *d)
                         { m_changes.emplace_back(old, d->getStatus()); });
    }
    std::vector<Change> Take(void) { return std::exchange(m_changes, {}); }

  private:
    std::vector<Change> m_changes;
};

class HDDTest : public MediaTest {};
}

TEST_F(HDDTest, FollowsTheMountTable)
{
    ZorvHDD *hdd = nullptr;
    QByteArray log = LoggedDuring([&] {
        hdd = ZorvHDD::Get(nullptr, NullDevice("usbdisk").toLocal8Bit().constData(),
                           false, true);
    });
    std::unique_ptr<ZorvHDD> owner(hdd);
    EXPECT_TRUE(log.contains("ZorvHDD::ZorvHDD " + hdd->getDevicePath().toLocal8Bit()))
        << log.constData();
    EXPECT_EQ(hdd->getStatus(), MEDIASTAT_NOTMOUNTED);
    EXPECT_EQ(hdd->getMediaType(), MEDIATYPE_DATA);

    hdd->setStatus(MEDIASTAT_UNPLUGGED);
    ChangeLog changes(hdd);

    // Found mounted while unplugged: announced as not mounted -> mounted.
    WriteTable("/dev/null /media/usb vfat rw 0 0\n");
    EXPECT_EQ(hdd->checkMedia(), MEDIASTAT_MOUNTED);
    EXPECT_EQ(changes.Take(), (std::vector<Change>{{MEDIASTAT_NOTMOUNTED,
                                                    MEDIASTAT_MOUNTED}}));
    EXPECT_EQ(hdd->getVolumeID(), "/media/usb");
    EXPECT_EQ(hdd->checkMedia(), MEDIASTAT_MOUNTED);
    EXPECT_TRUE(changes.Take().empty());

    // Unmounted by someone else.
    WriteTable("");
    EXPECT_EQ(hdd->checkMedia(), MEDIASTAT_NOTMOUNTED);
    EXPECT_EQ(changes.Take(), (std::vector<Change>{{MEDIASTAT_MOUNTED,
                                                    MEDIASTAT_NOTMOUNTED}}));
    EXPECT_FALSE(QFile::exists(m_calls));

    // Not mounted: the next check mounts it.
    Configure(0, "/dev/null /media/usb2 vfat rw 0 0");
    EXPECT_EQ(hdd->checkMedia(), MEDIASTAT_MOUNTED);
    EXPECT_EQ(ReadLines(m_calls), (QStringList{"mount", hdd->getDevicePath(), "--"}));
    EXPECT_EQ(changes.Take(), (std::vector<Change>{{MEDIASTAT_NOTMOUNTED,
                                                    MEDIASTAT_MOUNTED}}));
    EXPECT_EQ(hdd->getMountPath(), "/media/usb2");

    // Ejecting is not possible; the disk counts as gone all the same.
    EXPECT_EQ(hdd->eject(), MEDIAERR_UNSUPPORTED);
    EXPECT_EQ(hdd->getStatus(), MEDIASTAT_UNPLUGGED);
}

TEST_F(HDDTest, FailedMountStaysInError)
{
    QObject parent;
    ZorvHDD *hdd = ZorvHDD::Get(&parent,
                                NullDevice("usbdisk").toLocal8Bit().constData(),
                                false, false);
    EXPECT_EQ(hdd->parent(), &parent);
    ChangeLog changes(hdd);

    Configure(1, QString());
    QByteArray log = LoggedDuring([&] {
        EXPECT_EQ(hdd->checkMedia(), MEDIASTAT_ERROR);
    });
    EXPECT_TRUE(log.contains("ZorvHDD::checkMedia try mounting " +
                             hdd->getDevicePath().toLocal8Bit())) << log.constData();
    EXPECT_EQ(changes.Take(), (std::vector<Change>{{MEDIASTAT_NOTMOUNTED,
                                                    MEDIASTAT_ERROR}}));

    // Nothing more is tried, even once the disk shows up mounted.
    QFile::remove(m_calls);
    Configure(0, QString());
    WriteTable("/dev/null /media/usb vfat rw 0 0\n");
    EXPECT_EQ(hdd->checkMedia(), MEDIASTAT_ERROR);
    EXPECT_FALSE(QFile::exists(m_calls));
    EXPECT_TRUE(changes.Take().empty());
}

TEST_F(HDDTest, EventForgetsADeletedDevice)
{
    auto *hdd = new ZorvHDD(nullptr, m_tmp.FilePath("sdz1").toLocal8Bit().constData(),
                            false, false);
    // No link: the device path is the real device.
    EXPECT_EQ(hdd->getRealDevice(), hdd->getDevicePath());

    ZorvMediaEvent event(MEDIASTAT_NOTMOUNTED, hdd);
    EXPECT_EQ(event.type(), ZorvMediaEvent::kEventType);
    EXPECT_EQ(event.getOldStatus(), MEDIASTAT_NOTMOUNTED);
    EXPECT_EQ(event.getDevice(), hdd);
    delete hdd;
    EXPECT_EQ(event.getDevice(), nullptr);
    EXPECT_EQ(event.getOldStatus(), MEDIASTAT_NOTMOUNTED);
}
