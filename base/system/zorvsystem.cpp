#include "system/zorvsystem.h"

#include <QBuffer>
#include <QRegularExpression>

#include "logging/zorvlogging.h"
#include "system/zorvsystemlegacy.h"

ZorvSystem::~ZorvSystem() = default;

ZorvSystem *ZorvSystem::Create(const QString &args, uint flags,
                               const QString &startPath,
                               Priority cpuPriority, Priority diskPriority)
{
    // Blanks around the line would otherwise become empty program names.
    return Create(args.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts),
                  flags, startPath, cpuPriority, diskPriority);
}

ZorvSystem *ZorvSystem::Create(const QStringList &args, uint flags,
                               const QString &startPath,
                               Priority /*cpuPriority*/,
                               Priority /*diskPriority*/)
{
    if (args.empty())
        return nullptr;

    // The list goes to the runner as a list, so an argument with a blank
    // stays one argument.
    auto *legacy = new ZorvSystemLegacy(args.first(), args.mid(1), flags);
    if (!startPath.isEmpty())
        legacy->SetDirectory(startPath);

    if ((flags & kSysFlagBackground) && (flags & kSysFlagAutoCleanup))
    {
        if (legacy->GetStatus() != kStatusReady)
        {
            delete legacy;
            return nullptr;
        }
        // Once started, the runner belongs to its manager, which frees it
        // when the child ends; only a failed start leaves it with us.
        if (legacy->Start(0) != kStatusRunning)
            delete legacy;
        return nullptr;
    }

    return new ZorvSystemLegacyWrapper(legacy, flags);
}

ZorvSystemLegacyWrapper::ZorvSystemLegacyWrapper(ZorvSystemLegacy *legacy,
                                                 uint flags)
    : m_legacy(legacy), m_flags(flags)
{
    m_legacy->Run(0);
}

ZorvSystemLegacyWrapper::~ZorvSystemLegacyWrapper()
{
    m_legacy->Wait(0);
    delete m_legacy;
    m_legacy = nullptr;
}

QString ZorvSystemLegacyWrapper::GetStartingPath(void) const
{
    return m_legacy->GetDirectory();
}

bool ZorvSystemLegacyWrapper::Wait(uint timeout_ms)
{
    // The runner counts in whole seconds; round up so we never wait less.
    time_t timeout = (timeout_ms == 0) ? 0 : time_t((timeout_ms + 999) / 1000);
    return m_legacy->Wait(timeout) != kStatusRunning;
}

QIODevice *ZorvSystemLegacyWrapper::GetStandardInputStream(void)
{
    return m_legacy->GetBuffer(0);
}

QIODevice *ZorvSystemLegacyWrapper::GetStandardOutputStream(void)
{
    return m_legacy->GetBuffer(1);
}

QIODevice *ZorvSystemLegacyWrapper::GetStandardErrorStream(void)
{
    return m_legacy->GetBuffer(2);
}

void ZorvSystemLegacyWrapper::Signal(ZorvSignal sig)
{
    m_legacy->Signal(sig);
}

int ZorvSystemLegacyWrapper::GetExitCode(void) const
{
    return int(m_legacy->GetStatus());
}
