#include "devices/zorvcdrom.h"

#include <QDir>
#include <QFile>

#include "logging/zorvlogging.h"

ZorvCDROM *ZorvCDROM::get(QObject *par, const char *devicePath,
                          bool SuperMount, bool AllowEject)
{
    return new ZorvCDROM(par, devicePath, SuperMount, AllowEject);
}

ZorvCDROM::ZorvCDROM(QObject *par, const char *DevicePath, bool SuperMount,
                     bool AllowEject)
    : ZorvMediaDevice(par, DevicePath, SuperMount, AllowEject)
{
}

void ZorvCDROM::setDeviceSpeed(const char *devicePath, int speed)
{
    LOG(VB_MEDIA, LOG_INFO,
        QString("SetDeviceSpeed(%1,%2) - not implemented on this OS.")
            .arg(QString::fromLocal8Bit(devicePath)).arg(speed));
}

// The drive cannot be asked here; the status stays what the last mount
// made it.
ZorvMediaStatus ZorvCDROM::checkMedia(void)
{
    return MEDIASTAT_UNKNOWN;
}

void ZorvCDROM::onDeviceMounted(void)
{
    if (!QDir(m_mountPath).exists())
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Mountpoint '%1' doesn't exist").arg(m_mountPath));
        m_mediaType = MEDIATYPE_UNKNOWN;
        m_status = MEDIASTAT_ERROR;
        return;
    }

    // Assigned directly: the mount that brought us here reports the change.
    m_mediaType = MEDIATYPE_DATA;
    m_status = MEDIASTAT_MOUNTED;

    auto isDir = [this](const char *name)
    {
        return QDir(m_mountPath + name).exists();
    };

    if (isDir("/VIDEO_TS"))
    {
        LOG(VB_MEDIA, LOG_INFO, "Probable DVD detected.");
        m_mediaType = MEDIATYPE_DVD;
        m_status = MEDIASTAT_USEABLE;
    }
    else if (isDir("/BDMV"))
    {
        LOG(VB_MEDIA, LOG_INFO, "Probable Blu-ray detected.");
        m_mediaType = MEDIATYPE_BD;
        m_status = MEDIASTAT_USEABLE;
    }
    else if (QFile::exists(m_mountPath + "/.TOC.plist"))
    {
        LOG(VB_MEDIA, LOG_INFO, "Probable Audio CD detected.");
        m_mediaType = MEDIATYPE_AUDIO;
        m_status = MEDIASTAT_USEABLE;
    }
    else if (isDir("/vcd") || isDir("/svcd"))
    {
        LOG(VB_MEDIA, LOG_INFO, "Probable VCD/SVCD detected.");
        m_mediaType = MEDIATYPE_VCD;
        m_status = MEDIASTAT_USEABLE;
    }
    else if (isDir("/video_ts"))
    {
        LOG(VB_GENERAL, LOG_ERR,
            "DVD incorrectly mounted? (ISO9660 instead of UDF)");
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("CD/DVD '%1' contained none of\n").arg(m_mountPath) +
            QString("\t\t\t%1, %2, %3 or %4")
                .arg("/VIDEO_TS", "/.TOC.plist", "/vcd", "/svcd"));
        LOG(VB_GENERAL, LOG_INFO, "Searching CD statistically - file by file!");
    }

    // Nothing well known: the extensions on the disc may still tell.
    if (m_mediaType == MEDIATYPE_DATA)
        ZorvMediaDevice::onDeviceMounted();

    // Ejecting is allowed: let the tray open, and let go of video discs,
    // which the players open by the device.
    if (m_allowEject)
    {
        unlock();
        if (m_mediaType == MEDIATYPE_DVD || m_mediaType == MEDIATYPE_VCD)
            unmount();
    }
}
