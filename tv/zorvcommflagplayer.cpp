#include "zorvcommflagplayer.h"

#include <QMutex>

#include "logging/zorvlogging.h"

#define LOC QString("CommFlagPlayer: ")

namespace
{
QMutex                          s_hookLock;
ZorvCommFlagPlayer::RebuildHook s_hook;
} // namespace

void ZorvCommFlagPlayer::SetRebuildHook(const RebuildHook &hook)
{
    QMutexLocker locker(&s_hookLock);
    s_hook = hook;
}

bool ZorvCommFlagPlayer::RebuildSeekTable(bool showPercentage,
                                          StatusCallback /*callback*/,
                                          void * /*callbackData*/)
{
    RebuildHook hook;
    {
        QMutexLocker locker(&s_hookLock);
        hook = s_hook;
    }
    if (!hook)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Rebuilding a seek table is not available in this build");
        return false;
    }
    return hook(*this, showPercentage);
}
