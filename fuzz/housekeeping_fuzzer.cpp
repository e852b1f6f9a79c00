// Announcements of housekeeping runs as another program may send them,
// and the public-identifier file the profile script leaves behind. The
// first line of the input is the announcement, the rest the file.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "database/zorvdb.h"
#include "events/zorvevent.h"
#include "housekeeping/hardwareprofile.h"
#include "housekeeping/housekeeper.h"
#include "system/zorvdirs.h"
#include "fuzzcommon.h"

namespace
{
class FuzzTask : public HouseKeeperTask
{
  public:
    FuzzTask(const QString &tag, HouseKeeperScope scope)
        : HouseKeeperTask(tag, scope) {}
};

struct Setup
{
    Setup()
    {
        static int argc = 1;
        static char name[] = "fuzz_housekeeping";
        static char *argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        qputenv("ZORVCONFDIR", QFile::encodeName(tmp.path()));
        InitializeZorvDirs();
        QDir().mkpath(GetConfDir() + "/HardwareProfile");
        GetZorvDB()->IgnoreDatabase(true);
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
        gCoreContext->SetLocalHostname("fuzzhost");
        gCoreContext->OverrideSettingForSession("HardwareProfileUUID", "id-1");
        keeper = new HouseKeeper();
        keeper->RegisterTask(new FuzzTask("Global", kScopeGlobal));
        keeper->RegisterTask(new FuzzTask("Host", kScopeHost));
        periodic = new PeriodicHouseKeeperTask("Periodic", 3600, 0.5F, 1.5F,
                                               kScopeHost);
        daily = new DailyHouseKeeperTask("Daily", 2, 5, kScopeGlobal);
        periodic->IncrRef();
        daily->IncrRef();
        keeper->RegisterTask(periodic);
        keeper->RegisterTask(daily);
    }

    QCoreApplication *app {nullptr};
    QTemporaryDir     tmp {QDir::tempPath() + "/zorvfuzz-hk-XXXXXX"};
    HouseKeeper      *keeper {nullptr};
    PeriodicHouseKeeperTask *periodic {nullptr};
    DailyHouseKeeperTask    *daily {nullptr};
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    static Setup *s_setup = new Setup();

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int newline = bytes.indexOf('\n');
    const QByteArray message = newline < 0 ? bytes : bytes.left(newline);
    const QByteArray file = newline < 0 ? QByteArray() : bytes.mid(newline + 1);

    ZorvEvent event(QString::fromUtf8(message));
    QCoreApplication::sendEvent(s_setup->keeper, &event);
    ZorvEvent prefixed("HOUSE_KEEPER_RUNNING " + QString::fromUtf8(message));
    QCoreApplication::sendEvent(s_setup->keeper, &prefixed);
    // Whatever time was taken, the checks must cope with it.
    const QDateTime now = ZorvDate::current();
    for (PeriodicHouseKeeperTask *task : {s_setup->periodic,
                                          static_cast<PeriodicHouseKeeperTask *>(s_setup->daily)})
    {
        (void)task->DoCheckRun(now);
        (void)task->InWindow(now);
        (void)task->PastWindow(now);
    }

    {
        QFile cfg(GetConfDir() + "/HardwareProfile/uuiddb.cfg");
        if (!cfg.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        cfg.write(file);
    }
    HardwareProfile profile;
    (void)profile.GetPublicUUIDFromFile();
    return 0;
}
