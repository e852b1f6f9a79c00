#ifndef ZORVCDROM_H
#define ZORVCDROM_H

#include "zorvbaseexp.h"
#include "devices/zorvmedia.h"

// An optical drive. Its medium is found by mounting; after each mount the
// disc is told apart (video DVD, Blu-ray, audio CD, video CD or data) by
// the well-known names on it. The drive cannot be asked for its state
// here: checkMedia always answers MEDIASTAT_UNKNOWN.
class ZBASE_PUBLIC ZorvCDROM : public ZorvMediaDevice
{
    Q_OBJECT

  public:
    ZorvCDROM(QObject *par, const char *DevicePath, bool SuperMount,
              bool AllowEject);

    // Owned by the caller (a child of par when one is given).
    static ZorvCDROM *get(QObject *par, const char *devicePath,
                          bool SuperMount, bool AllowEject);

    void setDeviceSpeed(const char *devicePath, int speed) override;
    ZorvMediaStatus checkMedia(void) override;

    virtual bool mediaChanged(void) { return false; }
    virtual bool checkOK(void) { return true; }

  protected:
    void onDeviceMounted(void) override;
};

#endif // ZORVCDROM_H
