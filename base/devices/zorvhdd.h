#ifndef ZORVHDD_H
#define ZORVHDD_H

#include "zorvbaseexp.h"
#include "devices/zorvmedia.h"

// A removable hard disk or memory stick: mounts itself when plugged in and
// reports when it is found unmounted. A failed mount leaves it in error.
class ZBASE_PUBLIC ZorvHDD : public ZorvMediaDevice
{
    Q_OBJECT

  public:
    ZorvHDD(QObject *par, const char *DevicePath, bool SuperMount,
            bool AllowEject);

    // Owned by the caller (a child of par when one is given).
    static ZorvHDD *Get(QObject *par, const char *devicePath, bool SuperMount,
                        bool AllowEject);

    ZorvMediaStatus checkMedia(void) override;
    // Nothing is ejected: the medium is reported gone all the same.
    ZorvMediaError eject(bool open_close = true) override;
};

#endif // ZORVHDD_H
