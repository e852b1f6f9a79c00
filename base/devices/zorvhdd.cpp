#include "devices/zorvhdd.h"

#include "logging/zorvlogging.h"

ZorvHDD *ZorvHDD::Get(QObject *par, const char *devicePath, bool SuperMount,
                      bool AllowEject)
{
    return new ZorvHDD(par, devicePath, SuperMount, AllowEject);
}

ZorvHDD::ZorvHDD(QObject *par, const char *DevicePath, bool SuperMount,
                 bool AllowEject)
    : ZorvMediaDevice(par, DevicePath, SuperMount, AllowEject)
{
    LOG(VB_MEDIA, LOG_INFO, "ZorvHDD::ZorvHDD " + m_devicePath);
    m_status = MEDIASTAT_NOTMOUNTED;
    m_mediaType = MEDIATYPE_DATA;
}

ZorvMediaStatus ZorvHDD::checkMedia(void)
{
    if (m_status == MEDIASTAT_ERROR)
        return m_status;

    if (isMounted(true))
    {
        // Listeners hear "not mounted -> mounted" whatever the status was,
        // unplugged included: that is the change they act upon.
        m_volumeId = m_mountPath;
        if (m_status != MEDIASTAT_MOUNTED)
            m_status = MEDIASTAT_NOTMOUNTED;
        return setStatus(MEDIASTAT_MOUNTED);
    }

    if (m_status == MEDIASTAT_NOTMOUNTED)
    {
        // Just plugged in.
        LOG(VB_MEDIA, LOG_INFO, "ZorvHDD::checkMedia try mounting " +
            m_devicePath);
        if (!mount())
            return setStatus(MEDIASTAT_ERROR);
        // The mount itself marks the device mounted without a word;
        // listeners must still hear that the new disk is there.
        m_status = MEDIASTAT_NOTMOUNTED;
        return setStatus(MEDIASTAT_MOUNTED);
    }

    if (m_status == MEDIASTAT_MOUNTED)
    {
        // Unmounted by someone else.
        return setStatus(MEDIASTAT_NOTMOUNTED);
    }

    return m_status;
}

ZorvMediaError ZorvHDD::eject(bool open_close)
{
    (void)open_close;
    setStatus(MEDIASTAT_UNPLUGGED);
    return MEDIAERR_UNSUPPORTED;
}
