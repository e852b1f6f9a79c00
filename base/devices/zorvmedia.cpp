#include "devices/zorvmedia.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/zorvlogging.h"
#include "system/zorvmiscutil.h"
#include "system/zorvsystemlegacy.h"

#define LOC QString("ZorvMediaDevice:")

const char *ZorvMediaDevice::MediaStatusStrings[] =
{
    "MEDIASTAT_ERROR",
    "MEDIASTAT_UNKNOWN",
    "MEDIASTAT_UNPLUGGED",
    "MEDIASTAT_OPEN",
    "MEDIASTAT_NODISK",
    "MEDIASTAT_UNFORMATTED",
    "MEDIASTAT_USEABLE",
    "MEDIASTAT_NOTMOUNTED",
    "MEDIASTAT_MOUNTED"
};

const char *ZorvMediaDevice::MediaErrorStrings[] =
{
    "MEDIAERR_OK",
    "MEDIAERR_FAILED",
    "MEDIAERR_UNSUPPORTED"
};

QString ZorvMediaDevice::s_pmountPath { "/usr/bin/pmount" };
QString ZorvMediaDevice::s_pumountPath { "/usr/bin/pumount" };
QString ZorvMediaDevice::s_mountPath { "/bin/mount" };
QString ZorvMediaDevice::s_umountPath { "/bin/umount" };
QString ZorvMediaDevice::s_mountTablePath { "/proc/mounts" };

QEvent::Type ZorvMediaEvent::kEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());

ZorvMediaEvent::~ZorvMediaEvent() = default;

ZorvMediaDevice::ZorvMediaDevice(QObject *par, const char *DevicePath,
                                 bool SuperMount, bool AllowEject)
    : QObject(par),
      m_devicePath(QString::fromLocal8Bit(DevicePath)),
      m_allowEject(AllowEject),
      m_superMount(SuperMount)
{
    m_realDevice = getSymlinkTarget(m_devicePath, nullptr, 255);
}

ZorvMediaDevice::~ZorvMediaDevice()
{
    // A descriptor left open would outlive the object.
    if (isDeviceOpen())
        closeDevice();
}

bool ZorvMediaDevice::openDevice(void)
{
    if (isDeviceOpen())
        return true;

    QByteArray dev = m_devicePath.toLocal8Bit();
    m_deviceHandle = ::open(dev.constData(), O_RDONLY | O_CLOEXEC);
    return isDeviceOpen();
}

bool ZorvMediaDevice::closeDevice(void)
{
    if (!isDeviceOpen())
        return true;

    int ret = ::close(m_deviceHandle);
    m_deviceHandle = -1;
    return ret != -1;
}

bool ZorvMediaDevice::isSameDevice(const QString &path)
{
    return path == m_devicePath;
}

void ZorvMediaDevice::setSpeed(int speed)
{
    setDeviceSpeed(m_devicePath.toLocal8Bit().constData(), speed);
}

ZorvMediaError ZorvMediaDevice::eject(bool open_close)
{
    (void)open_close;
    return MEDIAERR_UNSUPPORTED;
}

ZorvMediaError ZorvMediaDevice::lock(void)
{
    if (openDevice())
    {
        m_locked = true;
        return MEDIAERR_OK;
    }
    m_locked = false;
    return MEDIAERR_FAILED;
}

ZorvMediaError ZorvMediaDevice::unlock(void)
{
    m_locked = false;
    return MEDIAERR_OK;
}

bool ZorvMediaDevice::isMounted(bool bVerify)
{
    if (bVerify)
        return findMountPath();
    return m_status == MEDIASTAT_MOUNTED;
}

void ZorvMediaDevice::onDeviceMounted(void)
{
    ZorvMediaType type = DetectMediaType();
    if (type != MEDIATYPE_UNKNOWN)
        m_mediaType = type;
}

bool ZorvMediaDevice::performMountCmd(bool DoMount)
{
    if (DoMount && isMounted(true))
    {
        LOG(VB_MEDIA, LOG_ERR, "ZorvMediaDevice::performMountCmd(true)"
            " - Logic Error? Device already mounted.");
        return true;
    }

    if (isDeviceOpen())
        closeDevice();

    if (m_superMount)
    {
        LOG(VB_MEDIA, LOG_INFO, "Disk inserted on a supermount device");
        if (DoMount)
        {
            onDeviceMounted();
            LOG(VB_GENERAL, LOG_INFO,
                QString("Detected MediaType ") + MediaTypeString());
        }
        else
        {
            onDeviceUnmounted();
        }
        return true;
    }

    QString program;
    if (QFile::exists(s_pmountPath) && QFile::exists(s_pumountPath))
        program = DoMount ? s_pmountPath : s_pumountPath;
    else
        program = DoMount ? s_mountPath : s_umountPath;

    // The device path goes to the program as one argument, whatever it
    // holds: no shell ever sees it.
    LOG(VB_MEDIA, LOG_INFO,
        QString("Executing '%1 %2'").arg(program, m_devicePath));

    ZorvSystemLegacy runner(program, QStringList(m_devicePath),
                            kSysFlagKeepInputDevs);
    runner.Run(0);
    uint status = runner.Wait(0);

    if (status != 0)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Failed to mount %1.").arg(m_devicePath));
        return false;
    }

    if (DoMount)
    {
        if (!findMountPath())
        {
            LOG(VB_MEDIA, LOG_ERR, "performMountCmd() attempted to"
                " find mounted media, but failed?");
            return false;
        }
        m_status = MEDIASTAT_MOUNTED;
        onDeviceMounted();
        LOG(VB_GENERAL, LOG_INFO,
            QString("Detected MediaType ") + MediaTypeString());
        return true;
    }

    onDeviceUnmounted();
    return true;
}

bool ZorvMediaDevice::findMountPath(void)
{
    if (m_devicePath.isEmpty())
    {
        LOG(VB_MEDIA, LOG_ERR, "findMountPath() - logic error, no device path");
        return false;
    }

    QFile mountFile(s_mountTablePath);
    if (!mountFile.open(QIODevice::ReadOnly))
        return false;

    const bool wantTable = VERBOSE_LEVEL_CHECK(VB_MEDIA, LOG_DEBUG);
    QString debug;

    // The table is a pseudo-file without a size: read until nothing comes.
    while (true)
    {
        QByteArray line = mountFile.readLine();
        if (line.isEmpty())
            break;

        QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2 || words[0].isEmpty())
            continue;

        QString deviceName = QString::fromLocal8Bit(words[0]);
        if (!deviceName.startsWith("/dev/"))
            continue;

        QStringList deviceNames;
        getSymlinkTarget(deviceName, &deviceNames, 255);

        // The table writes a blank in a mount point as an octal escape.
        QString mountPoint = QString::fromLocal8Bit(words[1]);
        mountPoint.replace("\\040", " ");

        if (deviceNames.contains(m_devicePath) ||
            deviceNames.contains(m_realDevice))
        {
            m_mountPath = mountPoint;
            mountFile.close();
            return true;
        }

        if (wantTable)
        {
            debug += QString("                 %1 | %2\n")
                .arg(deviceName, 16).arg(mountPoint);
        }
    }

    mountFile.close();

    if (wantTable)
    {
        const QString indent(17, ' ');
        debug = LOC + ":findMountPath() - mount of '" + m_devicePath +
                "' not found.\n" +
                indent + "Device name/type | Current mountpoint\n" +
                indent + QString(17, '-') + '+' + QString(30, '-') + '\n' +
                debug +
                indent + QString(17, '=') + '+' + QString(30, '=') + '\n';
        LOG(VB_MEDIA, LOG_DEBUG, debug);
    }

    return false;
}

ZorvMediaStatus ZorvMediaDevice::setStatus(ZorvMediaStatus NewStatus,
                                           bool CloseIt)
{
    ZorvMediaStatus OldStatus = m_status;
    m_status = NewStatus;

    if (NewStatus != OldStatus)
    {
        switch (NewStatus)
        {
            case MEDIASTAT_ERROR:
            case MEDIASTAT_OPEN:
            case MEDIASTAT_NODISK:
            case MEDIASTAT_NOTMOUNTED:
                if (isMounted(true))
                    unmount();
                break;
            default:
                break;
        }

        // Leaving or reaching the unknown state is not news to listeners.
        if (NewStatus != MEDIASTAT_UNKNOWN && OldStatus != MEDIASTAT_UNKNOWN)
            emit statusChanged(OldStatus, this);
    }

    if (CloseIt)
        closeDevice();

    return m_status;
}

void ZorvMediaDevice::clearData(void)
{
    m_volumeId = QString();
    m_keyId = QString();
    m_mediaType = MEDIATYPE_UNKNOWN;
}

ZorvMediaType ZorvMediaDevice::DetectMediaType(void)
{
    ExtensionCounts counts;
    if (!ScanMediaType(m_mountPath, counts))
    {
        LOG(VB_MEDIA, LOG_NOTICE,
            QString("No files with extensions found in '%1'").arg(m_mountPath));
        return MEDIATYPE_UNKNOWN;
    }

    // Totals per registered bit set first, then each set split into bits.
    QMap<uint, uint> setTotals;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    {
        auto found = m_extensionMap.constFind(it.key());
        if (found != m_extensionMap.constEnd())
            setTotals[*found] += *it;
    }

    QMap<uint, uint> bitTotals;
    for (auto it = setTotals.cbegin(); it != setTotals.cend(); ++it)
    {
        for (uint bit = MEDIATYPE_UNKNOWN; bit <= MEDIATYPE_END; bit <<= 1)
        {
            if (it.key() & bit)
                bitTotals[bit] += *it;
        }
    }

    // Ascending bits and a strictly greater count: ties go to the smaller.
    ZorvMediaType mediaType = MEDIATYPE_UNKNOWN;
    uint highest = 0;
    for (auto it = bitTotals.cbegin(); it != bitTotals.cend(); ++it)
    {
        if (*it > highest)
        {
            highest = *it;
            mediaType = static_cast<ZorvMediaType>(it.key());
        }
    }

    return mediaType;
}

bool ZorvMediaDevice::ScanMediaType(const QString &directory,
                                    ExtensionCounts &counts)
{
    if (directory.isEmpty() || !QDir(directory).exists())
        return false;

    // Directories still to read wait in a list of our own: no depth limit
    // and no stack of open directories however deep the medium is.
    QList<QByteArray> pending;
    pending.append(QFile::encodeName(directory));

    while (!pending.isEmpty())
    {
        const QByteArray dirPath = pending.takeLast();
        DIR *dir = ::opendir(dirPath.constData());
        if (!dir)
            continue;

        while (struct dirent *entry = ::readdir(dir))
        {
            const char *name = entry->d_name;
            // Hidden entries, and with them "." and "..".
            if (name[0] == '.')
                continue;

            unsigned char type = entry->d_type;
            QByteArray path;
            if (type == DT_UNKNOWN)
            {
                path = dirPath + '/' + name;
                struct stat st {};
                if (::lstat(path.constData(), &st) != 0)
                    continue;
                if (S_ISDIR(st.st_mode))
                    type = DT_DIR;
                else if (S_ISREG(st.st_mode))
                    type = DT_REG;
                else
                    continue;
            }

            if (type == DT_DIR)
            {
                if (path.isEmpty())
                    path = dirPath + '/' + name;
                pending.append(path);
                continue;
            }

            // Links (to files or directories), devices, pipes and sockets.
            if (type != DT_REG)
                continue;

            const char *dot = ::strrchr(name, '.');
            if (!dot || dot[1] == '\0')
                continue;
            QString ext = QFile::decodeName(QByteArray(dot + 1)).toLower();
            counts[ext] += 1;
        }
        ::closedir(dir);
    }

    return !counts.isEmpty();
}

void ZorvMediaDevice::RegisterMediaExtensions(uint mediatype,
                                              const QString &extensions)
{
    const QStringList list = extensions.split(",");
    for (const QString &ext : list)
        m_extensionMap[ext] |= mediatype;
}

const char *ZorvMediaDevice::MediaTypeString(ZorvMediaType type)
{
    if (type == MEDIATYPE_UNKNOWN)
        return "MEDIATYPE_UNKNOWN";

    // Blu-ray before VCD: a medium may carry both bits.
    struct Name { uint bit; const char *name; };
    static const Name kNames[] =
    {
        { MEDIATYPE_DATA,     "MEDIATYPE_DATA" },
        { MEDIATYPE_MIXED,    "MEDIATYPE_MIXED" },
        { MEDIATYPE_AUDIO,    "MEDIATYPE_AUDIO" },
        { MEDIATYPE_DVD,      "MEDIATYPE_DVD" },
        { MEDIATYPE_BD,       "MEDIATYPE_BD" },
        { MEDIATYPE_VCD,      "MEDIATYPE_VCD" },
        { MEDIATYPE_MMUSIC,   "MEDIATYPE_MMUSIC" },
        { MEDIATYPE_MVIDEO,   "MEDIATYPE_MVIDEO" },
        { MEDIATYPE_MGALLERY, "MEDIATYPE_MGALLERY" },
    };
    for (const Name &entry : kNames)
    {
        if (type & entry.bit)
            return entry.name;
    }
    return "MEDIATYPE_UNKNOWN";
}
