#include "storagegroupurl.h"

#include "storage/storagegroup.h"
#include "core/zorvcorecontext.h"

QString MakeStorageGroupURL(const QString &storageGroup, const QString &host,
                            const QString &path)
{
    QString ip = gCoreContext->GetBackendServerIP(host);
    bool ok = false;
    uint port = gCoreContext->GetSettingOnHost("BackendServerPort", host, "")
                    .toUInt(&ok);
    if (!ok)
        port = 0;
    QString group = StorageGroup::GetGroupToUse(host, storageGroup);
    return ZorvCoreContext::GenZorvURL(ip, static_cast<int>(port), path,
                                       group);
}
