#include "platformlibrary.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace
{
struct Registry
{
    QMutex                                              lock;
    QHash<QString, QHash<QString, PlatformLibrary::Entry>> libraries;
};

Registry &registry(void)
{
    static Registry s_registry;
    return s_registry;
}
} // namespace

void PlatformLibrary::Register(const QString &library, const QString &symbol,
                               Entry entry)
{
    Registry &reg = registry();
    QMutexLocker locker(&reg.lock);
    reg.libraries[library.toLower()].insert(symbol, entry);
}

void PlatformLibrary::Unregister(const QString &library)
{
    Registry &reg = registry();
    QMutexLocker locker(&reg.lock);
    reg.libraries.remove(library.toLower());
}

PlatformLibrary::Entry PlatformLibrary::Resolve(const QString &library,
                                                const QString &symbol)
{
    Registry &reg = registry();
    QMutexLocker locker(&reg.lock);
    auto lib = reg.libraries.constFind(library.toLower());
    if (lib == reg.libraries.constEnd())
        return nullptr;
    return lib->value(symbol, nullptr);
}

void RequestExecutionState(uint32_t flags)
{
    auto entry = reinterpret_cast<SetThreadExecutionStateProc>(
        PlatformLibrary::Resolve("KERNEL32", "SetThreadExecutionState"));
    if (entry)
        entry(flags);
}
