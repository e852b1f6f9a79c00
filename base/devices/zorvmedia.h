#ifndef ZORVMEDIA_H
#define ZORVMEDIA_H

#include <QEvent>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include "zorvbaseexp.h"

enum ZorvMediaStatus
{
    MEDIASTAT_ERROR,        // an error occurred while checking the device
    MEDIASTAT_UNKNOWN,
    MEDIASTAT_UNPLUGGED,
    MEDIASTAT_OPEN,         // the tray is open
    MEDIASTAT_NODISK,
    MEDIASTAT_UNFORMATTED,
    MEDIASTAT_USEABLE,
    MEDIASTAT_NOTMOUNTED,
    MEDIASTAT_MOUNTED
};

enum ZorvMediaError
{
    MEDIAERR_OK,
    MEDIAERR_FAILED,
    MEDIAERR_UNSUPPORTED
};

// One bit per kind of medium; an extension may stand for several kinds.
enum ZorvMediaType
{
    MEDIATYPE_UNKNOWN  = 0x0001,
    MEDIATYPE_DATA     = 0x0002,
    MEDIATYPE_MIXED    = 0x0004,
    MEDIATYPE_AUDIO    = 0x0008,
    MEDIATYPE_DVD      = 0x0010,
    MEDIATYPE_VCD      = 0x0020,
    MEDIATYPE_MMUSIC   = 0x0040,
    MEDIATYPE_MVIDEO   = 0x0080,
    MEDIATYPE_MGALLERY = 0x0100,
    MEDIATYPE_BD       = 0x0200,
    MEDIATYPE_END      = 0x0400
};

// Lower-case file extension to a count of files (scanning) or to the
// media-type bits registered for it.
using ExtensionCounts = QMap<QString, uint>;

// A drive that holds removable media. Subclasses look at their hardware in
// checkMedia and report through setStatus.
class ZBASE_PUBLIC ZorvMediaDevice : public QObject
{
    Q_OBJECT

  public:
    ZorvMediaDevice(QObject *par, const char *DevicePath, bool SuperMount,
                    bool AllowEject);
    ~ZorvMediaDevice() override;

    ZorvMediaDevice(const ZorvMediaDevice &) = delete;
    ZorvMediaDevice &operator=(const ZorvMediaDevice &) = delete;

    virtual ZorvMediaError testMedia(void) { return MEDIAERR_UNSUPPORTED; }
    virtual bool openDevice(void);
    virtual bool closeDevice(void);
    virtual bool isSameDevice(const QString &path);
    virtual void setSpeed(int speed);
    virtual void setDeviceSpeed(const char *device, int speed)
    {
        (void)device;
        (void)speed;
    }
    virtual ZorvMediaStatus checkMedia(void) = 0;
    virtual ZorvMediaError eject(bool open_close = true);
    virtual ZorvMediaError lock(void);
    virtual ZorvMediaError unlock(void);
    virtual bool performMountCmd(bool DoMount);

    bool mount(void) { return performMountCmd(true); }
    bool unmount(void) { return performMountCmd(false); }

    bool isDeviceOpen(void) const { return m_deviceHandle >= 0; }
    // With verify the mount table decides, else the last known status.
    bool isMounted(bool bVerify = true);
    bool findMountPath(void);

    ZorvMediaStatus setStatus(ZorvMediaStatus newStat, bool CloseIt = false);
    void clearData(void);

    void setVolumeID(const char *vol)
    {
        m_volumeId = QString::fromLocal8Bit(vol);
    }
    void setMountPath(const char *path)
    {
        m_mountPath = QString::fromLocal8Bit(path);
    }
    void setDeviceModel(const char *model)
    {
        m_deviceModel = QString::fromLocal8Bit(model);
    }

    const QString &getDevicePath(void) const { return m_devicePath; }
    const QString &getMountPath(void) const { return m_mountPath; }
    const QString &getVolumeID(void) const { return m_volumeId; }
    const QString &getKeyID(void) const { return m_keyId; }
    const QString &getDeviceModel(void) const { return m_deviceModel; }
    QString getRealDevice(void) const
    {
        return m_realDevice.isEmpty() ? m_devicePath : m_realDevice;
    }
    ZorvMediaStatus getStatus(void) const { return m_status; }
    ZorvMediaType getMediaType(void) const { return m_mediaType; }
    bool getAllowEject(void) const { return m_allowEject; }
    bool getLocked(void) const { return m_locked; }
    bool isSuperMount(void) const { return m_superMount; }
    bool isUsable(void) const
    {
        return m_status == MEDIASTAT_USEABLE ||
               m_status == MEDIASTAT_MOUNTED ||
               m_status == MEDIASTAT_NOTMOUNTED;
    }

    // Guesses the kind of medium from the extensions of the files on it.
    ZorvMediaType DetectMediaType(void);
    // Counts the lower-case extensions of the files below directory into
    // counts; false when nothing at all has been counted.
    bool ScanMediaType(const QString &directory, ExtensionCounts &counts);
    // extensions: comma-separated, matched exactly (register lower case).
    void RegisterMediaExtensions(uint mediatype, const QString &extensions);

    static const char *MediaTypeString(ZorvMediaType type);
    const char *MediaTypeString(void) { return MediaTypeString(m_mediaType); }

    static const char *MediaStatusStrings[];
    static const char *MediaErrorStrings[];

    // Where the mount programs and the mount table are; tests replace them.
    static QString s_pmountPath;
    static QString s_pumountPath;
    static QString s_mountPath;
    static QString s_umountPath;
    static QString s_mountTablePath;

  signals:
    void statusChanged(ZorvMediaStatus oldStatus, ZorvMediaDevice *pMedia);

  protected:
    virtual void onDeviceMounted(void);
    virtual void onDeviceUnmounted(void) {}

    QString          m_deviceModel;
    QString          m_devicePath;
    QString          m_keyId;
    QString          m_mountPath;
    QString          m_realDevice;
    QString          m_volumeId;
    ZorvMediaStatus  m_status {MEDIASTAT_UNKNOWN};
    ZorvMediaType    m_mediaType {MEDIATYPE_UNKNOWN};
    bool             m_allowEject {false};
    bool             m_locked {false};
    bool             m_superMount {false};
    int              m_deviceHandle {-1};
    ExtensionCounts  m_extensionMap;
};

// Tells a listener that a device changed its status. The device may be
// gone by the time the event is read: getDevice() is null then.
class ZBASE_PUBLIC ZorvMediaEvent : public QEvent
{
  public:
    ZorvMediaEvent(ZorvMediaStatus oldStatus, ZorvMediaDevice *pDevice)
        : QEvent(kEventType), m_oldStatus(oldStatus), m_device(pDevice) {}
    ~ZorvMediaEvent() override;

    ZorvMediaStatus getOldStatus(void) const { return m_oldStatus; }
    ZorvMediaDevice *getDevice(void) const { return m_device; }

    static Type kEventType;

  private:
    ZorvMediaStatus           m_oldStatus;
    QPointer<ZorvMediaDevice> m_device;
};

#endif // ZORVMEDIA_H
